#pragma once

// What the in-process benchmarks do around their runs: the heap kept between iterations,
// the Qt application, the program started on prepared folders, then the runs.

#include "support/ProgramHarness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// prepare fills the program's temporary root. Start-up then gets a second and a half: the
// program-update check runs a second after start and, without a network, says so; what start-up
// said is forgotten, and the runs check their own messages.
inline int runProgramBenchmarks(int argc, char** argv, const std::function<bool(const QTemporaryDir&)>& prepare,
                                std::vector<std::string>& messages)
{
    // Left to itself, glibc hands large blocks back to the kernel between iterations, so each
    // run pays fresh page faults by chance; on a virtual machine those swamp the measure.
    if (!std::getenv("LUNAVELT_BENCH_SYSTEM_MALLOC")) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir root;
    if (!root.isValid() || !prepare(root)) {
        std::fprintf(stderr, "cannot prepare the program's folders\n");
        return 1;
    }
    harness::start();
    harness::pumpFor(1500); // the start-up checks land before the measures
    messages.clear();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harness::stop();
    return 0;
}
