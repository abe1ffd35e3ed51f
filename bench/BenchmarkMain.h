// The main of the Google Benchmark programs: the cases run inside one started engine, and a
// case that needs a fresh one restarts it (restartEngine).
#pragma once

#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"

inline void restartEngine() {
    engine::Engine::stop();
    engine::Engine::start();
}

#define TANDORIX_BENCHMARK_MAIN()                               \
    int main(int argc, char** argv) {                           \
        engine::Engine::start();                                \
        benchmark::Initialize(&argc, argv);                     \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) \
            return 1;                                           \
        benchmark::RunSpecifiedBenchmarks();                    \
        benchmark::Shutdown();                                  \
        engine::Engine::stop();                                 \
        return 0;                                               \
    }
