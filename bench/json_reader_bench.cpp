// How the shared JSON reader was chosen: a 10,000-record flattened catalogue (110,000 string
// members, about 1.6 MB) read into a name index by the reader the game uses (simdjson's DOM
// parser), by rapidjson 1.1.0's iterative in-place DOM parse, and by simdjson's On-Demand
// walk, each keeping the same index of members. Text in memory; no process start or disk.
// Figures (medians, one core of a 15-core machine under a load of ~35): parse alone 2.7 ms
// (simdjson DOM) against 4.6 ms (rapidjson); with the index 15-45 ms for each, in an order that
// changes with the load. rapidjson's parse is not clean under UBSan (null-pointer arithmetic in
// its parse stack) and has no nesting limit: that decided for simdjson's DOM parser.
//   build/bench/json_reader_bench
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Common/JsonReader.h"
#include "bench/BenchmarkMain.h"

namespace {

constexpr int kRecords = 10000;

const std::string& catalogueText() {
    static const std::string text = [] {
        std::string out = "{";
        const char* fields[] = {"hdr_zip", "hd_zip",  "sd_zip", "hdr_btn", "hd_btn",     "sd_btn",
                                "orderno", "version", "l_num",  "status",  "categorynum"};
        for (int i = 1; i <= kRecords; ++i) {
            for (const char* field : fields) {
                if (out.size() > 1)
                    out += ",";
                const std::string value =
                    std::string(field).find("_") != std::string::npos && field[0] != 'l'
                        ? "http://127.0.0.1:8765/levels/HDR/W1/Level_" + std::to_string(i) + ".zip"
                        : std::to_string(i % 97);
                out += "\"" + std::string(field) + "_" + std::to_string(i) + "\":\"" + value + "\"";
            }
        }
        return out + "}";
    }();
    return text;
}

void BM_SharedReader(benchmark::State& state) {
    const std::string& text = catalogueText();
    for (auto _ : state) {
        JsonReader json(text);
        benchmark::DoNotOptimize(json.find("l_num_5000"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SharedReader)->Unit(benchmark::kMillisecond);

void BM_RapidjsonIterative(benchmark::State& state) {
    const std::string& text = catalogueText();
    for (auto _ : state) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        rapidjson::Document document;
        document.ParseInsitu<rapidjson::kParseIterativeFlag>(buffer.data());
        std::unordered_map<std::string_view, const rapidjson::Value*> index;
        index.reserve(document.MemberCount());
        for (const auto& member : document.GetObject())
            index.emplace(std::string_view(member.name.GetString(), member.name.GetStringLength()),
                          &member.value);
        benchmark::DoNotOptimize(index.find("l_num_5000"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidjsonIterative)->Unit(benchmark::kMillisecond);

void BM_SimdjsonOnDemand(benchmark::State& state) {
    const std::string& text = catalogueText();
    for (auto _ : state) {
        simdjson::ondemand::parser parser;
        const simdjson::padded_string padded(text);
        simdjson::ondemand::document document;
        simdjson::ondemand::object object;
        if (parser.iterate(padded).get(document) || document.get_object().get(object)) {
            state.SkipWithError("parse failed");
            return;
        }
        std::string strings;
        strings.reserve(text.size());
        std::unordered_map<std::string_view, std::string_view> index;
        for (auto field : object) {
            std::string_view key, value;
            if (field.unescaped_key().get(key) || field.value().get_string().get(value))
                continue;
            index.emplace(key, value);
        }
        benchmark::DoNotOptimize(index.find("l_num_5000"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(std::string("kernel ") +
                   std::string(simdjson::builtin_implementation()->name()));
}
BENCHMARK(BM_SimdjsonOnDemand)->Unit(benchmark::kMillisecond);

// Where the time goes: the parse alone, and simdjson's tree indexed without owning copies.
void BM_SimdDomIndexOnly(benchmark::State& state) {
    const std::string& text = catalogueText();
    for (auto _ : state) {
        simdjson::dom::parser parser;
        if (parser.allocate(text.size(), 64))
            return;
        simdjson::dom::element root;
        if (parser.parse(text).get(root))
            return;
        simdjson::dom::object object;
        if (root.get_object().get(object))
            return;
        std::unordered_map<std::string_view, simdjson::dom::element> index;
        index.reserve(object.size());
        for (auto field : object)
            index.emplace(field.key, field.value);
        benchmark::DoNotOptimize(index.find("l_num_5000"));
    }
}
BENCHMARK(BM_SimdDomIndexOnly)->Unit(benchmark::kMillisecond);

void BM_SimdDomParseOnly(benchmark::State& state) {
    const std::string& text = catalogueText();
    for (auto _ : state) {
        simdjson::dom::parser parser;
        if (parser.allocate(text.size(), 64))
            return;
        simdjson::dom::element root;
        if (parser.parse(text).get(root))
            return;
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_SimdDomParseOnly)->Unit(benchmark::kMillisecond);

void BM_RapidjsonParseOnly(benchmark::State& state) {
    const std::string& text = catalogueText();
    for (auto _ : state) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        rapidjson::Document document;
        document.ParseInsitu<rapidjson::kParseIterativeFlag>(buffer.data());
        benchmark::DoNotOptimize(document.MemberCount());
    }
}
BENCHMARK(BM_RapidjsonParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

TANDORIX_BENCHMARK_MAIN()
