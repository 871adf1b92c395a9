/*
 * Collects each benchmark's time and counters as Google Benchmark hands its runs to the console
 * reporter, then prints a table after the usual console output. Each row sets one configured
 * figure beside its baseline or recorded reference and gives a verdict on its target. ReportRuns
 * fills m_values, keyed by run name. Finalize reads those values back through lookUp, so a
 * comparison whose runs did not take place gets no row. runBenchmarks wires it together: it
 * initializes the library, rejects unknown flags, runs with this reporter and shuts down.
 */
#include "BenchReport.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <ostream>
#include <utility>

namespace orvel {
namespace bench {

Comparison::Comparison(std::string labelText, std::string figureName, std::string baselineName, std::string counterName,
                       std::string unitName, double printScale, Target targetKind, double targetLimit,
                       std::string baselineCounterName)
    : label(std::move(labelText))
    , figure(std::move(figureName))
    , baseline(std::move(baselineName))
    , counter(std::move(counterName))
    , unit(std::move(unitName))
    , scale(printScale)
    , target(targetKind)
    , limit(targetLimit)
    , baselineCounter(std::move(baselineCounterName))
{
}

Comparison Comparison::againstReference(std::string label, std::string figure, std::string counter, std::string unit,
                                        double scale, double reference, Target target, double limit)
{
    // The baseline name stays empty, which is what makes Finalize use `reference` instead of
    // looking up a second benchmark.
    Comparison comparison(std::move(label), std::move(figure), std::string(), std::move(counter), std::move(unit),
                          scale, target, limit);
    comparison.reference = reference;
    return comparison;
}

BaselineReporter::BaselineReporter(std::vector<Comparison> comparisons, OutputOptions options)
    : ConsoleReporter(options)
    , m_comparisons(std::move(comparisons))
{
}

void BaselineReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // A failed run leaves no value, so its comparisons print no row.
        if (run.error_occurred)
            continue;
        // With repetitions the median stands for the figure; without, the single run.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Other aggregates, such as the mean or standard deviation, are ignored; only the median
        // or a plain run is kept.
        if (run.run_type == Run::RT_Aggregate && !median)
            continue;
        // operator[] creates the entry the first time a name is seen.
        Value &value = m_values[run.run_name.str()];
        // Once a median is stored under a name, later single repetitions of that name cannot
        // overwrite it. A median does overwrite the repetitions stored before it.
        if (value.fromMedian && !median)
            continue;
        value.fromMedian = median;
        // The adjusted time is in the run's own unit, so dividing by that unit's multiplier gives
        // seconds: 250 in microseconds over 1e6 gives 0.00025 s.
        value.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto &counter : run.counters)
            value.counters[counter.first] = counter.second.value;
    }
    // The values are taken first; the normal console lines still follow.
    ConsoleReporter::ReportRuns(runs);
}

bool BaselineReporter::lookUp(const std::string &name, const std::string &counter, double *value) const
{
    // An exact name is tried before the prefix search.
    auto it = m_values.find(name);
    if (it == m_values.end()) {
        // Google Benchmark appends the settings it was given ("/iterations:20/manual_time").
        it = m_values.lower_bound(name + '/');
        if (it == m_values.end() || it->first.compare(0, name.size() + 1, name + '/') != 0)
            return false;
    }
    // An empty counter name selects the time per iteration.
    if (counter.empty()) {
        *value = it->second.seconds;
        return true;
    }
    const auto c = it->second.counters.find(counter);
    if (c == it->second.counters.end())
        return false;
    *value = c->second;
    return true;
}

void BaselineReporter::Finalize()
{
    // The console report is finished first so that the table comes after it.
    ConsoleReporter::Finalize();

    std::ostream &out = GetOutputStream();
    // The labels' column is as wide as its longest label, so that a long one
    // does not push its figures out of line.
    int width = 68;
    // The label column is at least 68 wide and fits "label [unit]". The 3 covers " [" and "]": a
    // 70-character label with "ms" gives 75.
    for (const Comparison &comparison : m_comparisons)
        width = std::max(width, int(comparison.label.size() + comparison.unit.size() + 3));
    bool header = false;
    for (const Comparison &comparison : m_comparisons) {
        double figure = 0.0;
        // With no figure the whole row is skipped. The header is therefore printed only if at
        // least one row follows.
        if (!lookUp(comparison.figure, comparison.counter, &figure))
            continue;
        double baseline = 0.0;
        const std::string &baselineCounter = comparison.baselineCounter.empty() ? comparison.counter
                                                                                : comparison.baselineCounter;
        // If lookUp fails, `baseline` stays 0 and hasBaseline stays false.
        bool hasBaseline = !comparison.baseline.empty() && lookUp(comparison.baseline, baselineCounter, &baseline);
        // Figure and measured baseline share one scale. `reference` is applied afterwards without
        // scaling because it is already in printed units.
        figure *= comparison.scale;
        baseline *= comparison.scale;
        // A reference counts only when no baseline name is set, and only when it is above 0.
        if (comparison.baseline.empty() && comparison.reference > 0.0) {
            baseline = comparison.reference;
            hasBaseline = true;
        }

        if (!header) {
            char line[256];
            std::snprintf(line, sizeof line, "\n%-*s %12s %12s %8s  %s\n", width, "figure (beside its baseline)",
                          "ours", "baseline", "ratio", "target");
            // The rule spans the label column, the three number columns and the start of the
            // target column.
            out << line << std::string(size_t(width) + 48, '-') << '\n';
            header = true;
        }

        // A ratio of 0 means there is none: no baseline, or a baseline of 0 or below.
        const double ratio = hasBaseline && baseline > 0.0 ? figure / baseline : 0.0;
        std::string target;
        // The ratio must be above 0, so a row without a ratio reports MISSED. For example, a limit
        // of 1.5 with figure 3 and baseline 2 gives 1.5, which is reached.
        if (comparison.target == Comparison::RatioAtMost) {
            char text[64];
            std::snprintf(text, sizeof text, "ratio <= %.2g: %s", comparison.limit,
                          ratio > 0.0 && ratio <= comparison.limit ? "reached" : "MISSED");
            target = text;
        } else if (comparison.target == Comparison::FigureAtMost) {
            char text[64];
            std::snprintf(text, sizeof text, "<= %.3g %s: %s", comparison.limit, comparison.unit.c_str(),
                          figure <= comparison.limit ? "reached" : "MISSED");
            target = text;
        } else if (comparison.target == Comparison::FigureAtLeast) {
            char text[64];
            std::snprintf(text, sizeof text, ">= %.3g %s: %s", comparison.limit, comparison.unit.c_str(),
                          figure >= comparison.limit ? "reached" : "MISSED");
            target = text;
        } else if (comparison.target == Comparison::AboveBaselineAtMost) {
            char text[64];
            std::snprintf(text, sizeof text, "<= baseline + %.3g: %s", comparison.limit,
                          hasBaseline && figure <= baseline + comparison.limit ? "reached" : "MISSED");
            target = text;
        }

        char line[256];
        const std::string label = comparison.label + " [" + comparison.unit + "]";
        // There are three row shapes: with a ratio, with a baseline but no ratio, and with
        // neither.
        if (hasBaseline && ratio > 0.0) {
            std::snprintf(line, sizeof line, "%-*s %12.4g %12.4g %7.2fx  %s\n", width, label.c_str(), figure, baseline,
                          ratio, target.c_str());
        } else if (hasBaseline) {
            // A baseline of nothing measurable (an idle window's CPU over a minute) has no ratio.
            std::snprintf(line, sizeof line, "%-*s %12.4g %12.4g %8s  %s\n", width, label.c_str(), figure, baseline,
                          "-", target.c_str());
        } else {
            // Without a baseline, both the baseline and ratio columns show a dash.
            std::snprintf(line, sizeof line, "%-*s %12.4g %12s %8s  %s\n", width, label.c_str(), figure, "-", "-",
                          target.c_str());
        }
        out << line;
    }
    out.flush();
}

int runBenchmarks(int argc, char **argv, std::vector<Comparison> comparisons)
{
    // Initialize takes the flags the library knows out of argc/argv. Anything left over is
    // reported, and the process exits with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Colours only on a terminal, as Google Benchmark's own console report does by default.
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    // Only the choice of colour depends on the terminal; the tabular layout is the same either
    // way.
    BaselineReporter reporter(std::move(comparisons),
                              terminal ? BaselineReporter::OO_ColorTabular : BaselineReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
} // namespace orvel
