#ifndef ORVEL_BENCH_BENCHREPORT_H
#define ORVEL_BENCH_BENCHREPORT_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace orvel {
namespace bench {

// One figure of ours set beside the toolkit's own cost of the same job,
// both measured in the same run.
struct Comparison
{
    enum Target {
        NoTarget,
        RatioAtMost,
        FigureAtMost,
        FigureAtLeast,
        // The figure exceeds the baseline by at most the limit, in printed units.
        AboveBaselineAtMost
    };

    Comparison(std::string labelText, std::string figureName, std::string baselineName, std::string counterName,
               std::string unitName, double printScale, Target targetKind = NoTarget, double targetLimit = 0.0,
               std::string baselineCounterName = {});

    // A figure beside a reference recorded earlier (in printed units), where
    // the baseline is the program as it was rather than the toolkit.
    static Comparison againstReference(std::string label, std::string figure, std::string counter, std::string unit,
                                       double scale, double reference, Target target = NoTarget, double limit = 0.0);

    std::string label;
    std::string figure;   // benchmark name as reported, or its beginning up to a '/'
    std::string baseline; // likewise; empty when there is none
    std::string counter;  // empty: the time per iteration; else this user counter
    std::string unit;     // unit of the printed values ("us", "ms", "MiB", "%")
    double scale;         // printed value = measured value * scale (seconds or the counter)
    Target target;
    double limit;                // the ratio, or the figure in printed units
    std::string baselineCounter; // empty: the same as `counter`
    double reference = 0.0;      // with no `baseline`: the baseline, if above 0
};

// The console report, followed by a table of every comparison whose runs took place.
class BaselineReporter : public benchmark::ConsoleReporter
{
public:
    BaselineReporter(std::vector<Comparison> comparisons, OutputOptions options);

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    struct Value
    {
        double seconds = 0.0; // per iteration, wall clock (or manual time)
        std::map<std::string, double> counters;
        bool fromMedian = false;
    };

    bool lookUp(const std::string &name, const std::string &counter, double *value) const;

    std::vector<Comparison> m_comparisons;
    std::map<std::string, Value> m_values;
};

// Runs the benchmarks selected on the command line with the reporter above.
// Returns the process's exit status.
int runBenchmarks(int argc, char **argv, std::vector<Comparison> comparisons);

} // namespace bench
} // namespace orvel

#endif // ORVEL_BENCH_BENCHREPORT_H
