#pragma once
// The console table plus a summary after it: the reporter keeps each case's time per iteration
// (one step) by name, so that a program can print ratios between its cases.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class StepReporter : public benchmark::ConsoleReporter {
public:
    using Summary = std::function<void(const StepReporter&)>;
    explicit StepReporter(Summary summary) : summary_(std::move(summary)) {}

    // Time per iteration of the first case whose name starts with `prefix` (0: none ran).
    double Find(const std::string& prefix) const {
        for (const auto& [name, t] : perStep_)
            if (name.rfind(prefix, 0) == 0) return t;
        return 0;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) perStep_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (summary_) summary_(*this);
    }

private:
    Summary summary_;
    std::map<std::string, double> perStep_;
};

// main() of a benchmark program with a summary.
inline int RunWithSummary(int argc, char** argv, StepReporter::Summary summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    StepReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
