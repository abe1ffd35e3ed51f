// Parsing and sorting a 10,000-record level catalogue in the server's flattened format, beside
// python3's json module reading the same file and sorting the same way.
//   build/bench/catalogue_parse_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Common/JsonReader.h"
#include "Levels/CatalogueReader.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelDownloaderModel.h"
#include "engine/core/Engine.h"
#include "tests/support/ChildProcess.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kTableSize = 11;

std::string catalogueText() {
    std::ostringstream out;
    out << "{";
    for (int i = 1; i <= kRecords; ++i) {
        const std::string base = "http://127.0.0.1:8765/levels/HDR/W" + std::to_string(i % 8 + 1) +
                                 "/level" + std::to_string(i);
        // Every seventh record is unordered (orderno 0) so the sort has both kinds to place.
        const int order = i % 7 == 0 ? 0 : (kRecords - i) * 3 % 9973 + 1;
        out << (i > 1 ? "," : "") << "\"hdr_zip_" << i << "\":\"" << base << ".zip\",\"hd_zip_" << i
            << "\":\"" << base << "_hd.zip\",\"sd_zip_" << i << "\":\"" << base
            << "_sd.zip\",\"hdr_btn_" << i << "\":\"" << base << ".png\",\"hd_btn_" << i << "\":\""
            << base << "_hd.png\",\"sd_btn_" << i << "\":\"" << base << "_sd.png\",\"orderno_" << i
            << "\":\"" << order << "\",\"version_" << i << "\":\"2\","
            << "\"l_num_" << i << "\":\"" << i << "\",\"status_" << i << "\":\"1\",\"categorynum_"
            << i << "\":\"" << i % 8 + 1 << "\"";
    }
    out << "}";
    return out.str();
}

const std::filesystem::path& catalogueFile() {
    static const std::filesystem::path path = [] {
        auto file = std::filesystem::temp_directory_path() / "tandorix-catalogue-bench.json";
        std::ofstream(file, std::ios::binary) << catalogueText();
        return file;
    }();
    return path;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(std::filesystem::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

void BM_ParseAndSortCatalogue(benchmark::State& state) {
    const auto& file = catalogueFile();
    for (auto _ : state) {
        auto records = *CatalogueReader::read(readAll(file), kTableSize);
        LevelDownloaderHandler::sortRecords(records);
        benchmark::DoNotOptimize(records.data());
        if (records.size() != kRecords) {
            state.SkipWithError("wrong record count");
        }
    }
}
BENCHMARK(BM_ParseAndSortCatalogue)->Unit(benchmark::kMillisecond);

// The JSON parse alone, to see where the time goes.
void BM_ParseOnly(benchmark::State& state) {
    const std::string text = readAll(catalogueFile());
    state.SetBytesProcessed(0);
    for (auto _ : state) {
        JsonReader json;
        json.parse(text);
        benchmark::DoNotOptimize(json.memberCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The same work in python3: load, build the records, stable sort with orderno 0 last.
double pythonMillis() {
    const std::string script =
        "import json, time\n"
        "best = None\n"
        "for _ in range(5):\n"
        "    t = time.perf_counter()\n"
        "    d = json.load(open('" +
        catalogueFile().string() +
        "'))\n"
        "    n = len(d) // 11\n"
        "    f = "
        "('hdr_zip','hd_zip','sd_zip','hdr_btn','hd_btn','sd_btn','orderno','version','l_num','"
        "status',"
        "'categorynum')\n"
        "    r = [{k: d.get(k + '_' + str(i), ' ') for k in f} for i in range(1, n + 1)]\n"
        "    for x in r:\n"
        "        for k in ('orderno','version','l_num','status','categorynum'): x[k] = int(x[k])\n"
        "    r.sort(key=lambda x: (x['orderno'] == 0, x['orderno']))\n"
        "    e = (time.perf_counter() - t) * 1000\n"
        "    best = e if best is None else min(best, e)\n"
        "print(best)\n";
    const auto scriptFile = std::filesystem::temp_directory_path() / "tandorix-catalogue-bench.py";
    std::ofstream(scriptFile) << script;
    testsupport::ChildProcess::Options options;
    options.inheritError = true;
    std::string printed;
    double millis = -1;
    if (testsupport::runToExit({"python3", scriptFile.string()}, &printed, options) != 0 ||
        std::sscanf(printed.c_str(), "%lf", &millis) != 1) {
        millis = -1;
    }
    return millis;
}

// Reports the best C++ time beside python's best, as the comparison the goal is stated in.
class ComparisonReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.benchmark_name() != "BM_ParseAndSortCatalogue") {
                continue;
            }
            best = best < 0 ? run.GetAdjustedRealTime() : std::min(best, run.GetAdjustedRealTime());
        }
    }
    double best = -1;
};

}  // namespace

int main(int argc, char** argv) {
    engine::Engine::start();
    benchmark::Initialize(&argc, argv);
    ComparisonReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double python = pythonMillis();
    std::printf("catalogue of %d records: ours %.2f ms, python3 json %.2f ms, %.1fx faster\n",
                kRecords, reporter.best, python, reporter.best > 0 ? python / reporter.best : 0.0);
    std::filesystem::remove(catalogueFile());
    engine::Engine::stop();
    return 0;
}
