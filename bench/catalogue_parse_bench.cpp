// Reading a 10,000-record level catalogue in the server's flattened format (file read, parse,
// records built, stable sort with orderno 0 last), beside python3's json module doing the same.
// Each round starts both sides as new processes, one after the other, and each times its one
// read inside itself, from its file's open to the sorted records: process start and the
// interpreter's start are not counted, a fresh heap and a cold parser are, as at the game's
// start. Nothing is written, so nothing is flushed. The figures are medians of the rounds.
// Then the same read in fresh processes phase by phase (file read, validating parse, records,
// sort) beside simdjson's DOM parse alone with a new parser and again with the same one: what
// fresh memory costs a fresh process, which no reader on simdjson's validating parse avoids.
//   taskset -c 2 build/bench/catalogue_parse_bench [ROUNDS]   (default 15)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <simdjson.h>

#include "Common/JsonReader.h"
#include "Levels/CatalogueReader.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelDownloaderModel.h"
#include "engine/core/Engine.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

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

// One read in this process; prints its milliseconds.
int oneRound(const fs::path& file) {
    engine::Engine::start();  // before the clock: the game reads catalogues on a started engine
    const auto start = std::chrono::steady_clock::now();
    // As the game reads its cached catalogue: with room for the parser's padding.
    const std::string text =
        engine::FileUtils::getInstance()->getStringFromFile(file.string(), JsonReader::kPadding);
    auto records = CatalogueReader::read(text, kTableSize, text.capacity());
    if (!records || records->size() != kRecords)
        return 1;
    LevelDownloaderHandler::sortRecords(*records);
    const double millis =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", millis);
    engine::Engine::stop();
    return 0;
}

// Where a fresh process's read goes, each phase timed alone as the process goes on: the file
// read, the validating parse alone (members handed to nobody), the whole read with its records,
// the sort, and simdjson's DOM parse of the same text by itself, first with a new parser (its
// buffers fresh mappings, as in every read of ours) and then again with the same parser (its
// pages already resident): the difference is what fresh memory costs.
struct NoVisitor : JsonReader::MemberVisitor {
    void begin(std::size_t) override {}
    void member(const JsonReader::Member&) override {}
};

constexpr const char* kPhases[] = {"file read", "parse alone",     "parse + records",
                                   "sort",      "simdjson, fresh", "simdjson, resident"};
constexpr int kPhaseCount = 6;

int breakdownRound(const fs::path& file) {
    engine::Engine::start();
    using Clock = std::chrono::steady_clock;
    auto lap = [last = Clock::now()]() mutable {
        const auto now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        return ms;
    };
    double phase[kPhaseCount];
    const std::string text =
        engine::FileUtils::getInstance()->getStringFromFile(file.string(), JsonReader::kPadding);
    phase[0] = lap();
    NoVisitor none;
    if (JsonReader::visitMembers(text, SIZE_MAX, none, text.capacity()) != JsonReader::Visit::Done)
        return 1;
    phase[1] = lap();
    auto records = CatalogueReader::read(text, kTableSize, text.capacity());
    phase[2] = lap();
    if (!records)
        return 1;
    LevelDownloaderHandler::sortRecords(*records);
    phase[3] = lap();
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    for (int pass = 4; pass < kPhaseCount; ++pass) {
        if (parser.parse(text.data(), text.size(), false).get(root) != simdjson::SUCCESS)
            return 1;
        phase[pass] = lap();
    }
    for (double ms : phase)
        std::printf("%.3f ", ms);
    std::printf("\n");
    engine::Engine::stop();
    return 0;
}

// The same work in python3: load, build the records, stable sort with orderno 0 last.
std::string pythonScript(const fs::path& file) {
    return "import json, time\n"
           "t = time.perf_counter()\n"
           "d = json.load(open('" +
           file.string() +
           "'))\n"
           "n = len(d) // 11\n"
           "f = ('hdr_zip','hd_zip','sd_zip','hdr_btn','hd_btn','sd_btn','orderno','version',"
           "'l_num','status','categorynum')\n"
           "r = [{k: d.get(k + '_' + str(i), ' ') for k in f} for i in range(1, n + 1)]\n"
           "for x in r:\n"
           "    for k in ('orderno','version','l_num','status','categorynum'): x[k] = int(x[k])\n"
           "r.sort(key=lambda x: (x['orderno'] == 0, x['orderno']))\n"
           "print((time.perf_counter() - t) * 1000)\n";
}

// The milliseconds a child printed; negative when it failed.
double timedChild(const std::vector<std::string>& command) {
    testsupport::ChildProcess::Options options;
    options.inheritError = true;
    std::string printed;
    double millis = -1;
    if (testsupport::runToExit(command, &printed, options) != 0 ||
        std::sscanf(printed.c_str(), "%lf", &millis) != 1)
        return -1;
    return millis;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--round")
        return oneRound(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--breakdown-round")
        return breakdownRound(argv[2]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path folder =
        fs::temp_directory_path() / ("tandorix-catalogue-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "catalogue.json";
    std::ofstream(file, std::ios::binary) << catalogueText();
    const fs::path script = folder / "read.py";
    std::ofstream(script) << pythonScript(file);
    const std::string self = fs::canonical("/proc/self/exe").string();

    std::vector<double> ours, python;
    for (int round = 0; round < rounds; ++round) {
        // The sides alternate which goes first, so a drift in the machine's speed hits both.
        const bool oursFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == oursFirst)
                ours.push_back(timedChild({self, "--round", file.string()}));
            else
                python.push_back(timedChild({"python3", script.string()}));
        }
    }
    // Then the phases, in fresh processes of their own (their medians, not summed rounds).
    std::vector<double> phases[kPhaseCount];
    bool phasesRead = true;
    for (int round = 0; round < rounds && phasesRead; ++round) {
        testsupport::ChildProcess::Options options;
        options.inheritError = true;
        std::string printed;
        double ms[kPhaseCount];
        phasesRead = testsupport::runToExit({self, "--breakdown-round", file.string()}, &printed,
                                            options) == 0 &&
                     std::sscanf(printed.c_str(), "%lf %lf %lf %lf %lf %lf", &ms[0], &ms[1], &ms[2],
                                 &ms[3], &ms[4], &ms[5]) == kPhaseCount;
        for (int k = 0; k < kPhaseCount && phasesRead; ++k)
            phases[k].push_back(ms[k]);
    }
    fs::remove_all(folder);
    if (std::any_of(ours.begin(), ours.end(), [](double v) { return v < 0; }) ||
        std::any_of(python.begin(), python.end(), [](double v) { return v < 0; })) {
        std::fprintf(stderr, "catalogue_parse_bench: a round failed\n");
        return 1;
    }
    const double oursMedian = median(ours);
    const double pythonMedian = median(python);
    std::printf(
        "catalogue of %d records (%d rounds, fresh processes, start not counted): ours %.2f ms "
        "(%.2f to %.2f), python3 json %.2f ms (%.2f to %.2f), %.1fx faster\n",
        kRecords, rounds, oursMedian, *std::min_element(ours.begin(), ours.end()),
        *std::max_element(ours.begin(), ours.end()), pythonMedian,
        *std::min_element(python.begin(), python.end()),
        *std::max_element(python.begin(), python.end()), pythonMedian / oursMedian);
    if (!phasesRead) {
        std::fprintf(stderr, "catalogue_parse_bench: a phase round failed\n");
        return 1;
    }
    std::printf("  phases of ours, medians of %d fresh processes:", rounds);
    for (int k = 0; k < kPhaseCount; ++k)
        std::printf("%s %s %.2f ms", k ? "," : "", kPhases[k], median(phases[k]));
    std::printf("\n");
    return 0;
}
