// Fitting FSRS weights to review logs of 10,000, 100,000 and 1,000,000 reviews drawn from the
// model itself (goal: 100,000 in under a second), and the memory the history takes.

#include "domain/fsrs_fitting.h"
#include "review_simulator.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace mnemara;

namespace {

const FsrsScheduler::Weights learner{0.8, 2.2, 5.5, 20.0, 6.4, 0.7, 1.9, 0.02, 1.8, 0.15,
                                     1.2, 1.5, 0.15, 0.35, 1.8, 0.4, 2.2, 0.45, 0.7};

// Resident memory of this process in megabytes.
double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

void fitReviews(benchmark::State &state)
{
    const double before = residentMegabytes();
    const FsrsHistory history(test::simulatedReviews(learner, state.range(0), 1));
    const double held = residentMegabytes() - before;
    FsrsFit fit;
    for (auto _ : state)
        benchmark::DoNotOptimize(fit = fitFsrsWeights(history));
    state.counters["history_MB"] = held;
    state.counters["predictions"] = double(fit.predictions);
    state.counters["log_loss"] = fit.quality ? fit.quality->logLoss : 0;
    state.counters["default_log_loss"] = fit.defaultQuality ? fit.defaultQuality->logLoss : 0;
}

} // namespace

BENCHMARK(fitReviews)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
