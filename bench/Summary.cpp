#include "Summary.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace bench {

namespace {

constexpr double kRatioLimit = 2.5;
// How much more the command's time per vertex may grow from kGrowthFrom to
// kGrowthTo than the reference loop's own: the loop pays what leaving the
// caches costs on this machine (its time per vertex grows 1.6x to 3x here),
// so the command is held to it, not to a fixed growth; the allowance is
// for the noise of two ratios of medians on a shared machine.
constexpr double kGrowthOverReference = 1.2;
constexpr double kPeakLimitMegabytes = 200.0;
constexpr int kRatioSize = 1'000'000;
// Local mode on a small mesh, where the run's fixed costs weigh most.
constexpr double kSmallRatioLimit = 2.0;
constexpr int kSmallRatioSize = 100'000;
constexpr int kGrowthFrom = 100'000;
constexpr int kGrowthTo = 4'000'000;

SummaryReporter::Figures figuresOf(const benchmark::BenchmarkReporter::Run& run) {
    SummaryReporter::Figures figures;
    figures.failed = run.error_occurred;
    figures.secondsPerRun = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    if (auto it = run.counters.find("allocs_per_run"); it != run.counters.end())
        figures.allocationsPerRun = it->second.value;
    return figures;
}

const char* modeName(CaseMode mode) { return mode == CaseMode::Global ? "global" : "local"; }
const char* jointName(CaseJoint joint) { return joint == CaseJoint::Dense ? "dense" : "sparse"; }

__attribute__((format(printf, 1, 2))) std::string printed(const char* format, ...) {
    char text[512];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    return text;
}

class Summary {
public:
    Summary(std::ostream& out, const std::map<std::string, CaseInfo>& cases, const SummaryReporter& reporter)
        : out_(out), cases_(cases), reporter_(reporter) {}

    // The case of that kind, mode and size with its figures; null when it
    // did not run or failed.
    struct Found {
        const CaseInfo* info;
        const SummaryReporter::Figures* figures;
        double nanosecondsPerItem() const { return figures->secondsPerRun * 1e9 / info->visited; }
    };
    std::optional<Found> find(CaseKind kind, CaseMode mode, int size, CaseJoint joint = CaseJoint::Sparse) const {
        for (const auto& [name, info] : cases_) {
            if (info.kind != kind || info.mode != mode || info.size != size || info.joint != joint) continue;
            const SummaryReporter::Figures* figures = reporter_.figures(name);
            if (!figures || figures->failed) return std::nullopt;
            return Found{&info, figures};
        }
        return std::nullopt;
    }

    void printTable() const {
        out_ << "\nThe command against the reference loop (wall-clock time per visited vertex, medians of the same "
                "run)\n"
             << printed("%-7s %-6s %9s %9s %12s %12s %7s %11s %13s\n", "mode", "joint", "vertices", "visited",
                        "command ns", "reference ns", "ratio", "allocs/run", "allocs/vertex");
        for (CaseJoint joint : {CaseJoint::Sparse, CaseJoint::Dense})
            for (CaseMode mode : {CaseMode::Global, CaseMode::Local})
                for (int size : kGridSizes) {
                    const auto command = find(CaseKind::Command, mode, size, joint);
                    if (!command) continue;
                    const auto reference = find(CaseKind::Reference, mode, size, joint);
                    const std::string referenceText =
                        reference ? printed("%.2f", reference->nanosecondsPerItem()) : "n/a";
                    const std::string ratioText =
                        reference ? printed("%.2fx", command->nanosecondsPerItem() / reference->nanosecondsPerItem())
                                  : "n/a";
                    const double allocations = command->figures->allocationsPerRun;
                    out_ << printed("%-7s %-6s %9d %9d %12.2f %12s %7s %11.0f %13.6f\n", modeName(mode),
                                    jointName(joint), size, command->info->visited, command->nanosecondsPerItem(),
                                    referenceText.c_str(), ratioText.c_str(), allocations,
                                    allocations / command->info->visited);
                }
        out_ << "\nSkin-cluster lookup (the command on a 4-vertex mesh whose cluster is the last node)\n";
        for (int size : kLookupSizes)
            if (const auto lookup = find(CaseKind::Lookup, CaseMode::Global, size))
                out_ << printed("  %6d nodes: %.2f ns per node, %.1f us per run, %.0f allocations per run\n", size,
                                lookup->nanosecondsPerItem(), lookup->figures->secondsPerRun * 1e6,
                                lookup->figures->allocationsPerRun);
    }

    // Each target: what was measured and whether it is met; a target whose
    // cases did not run counts as not met.
    bool printTargets(const PeakMemory& peak) const {
        out_ << "\nTargets\n";
        bool allMet = true;
        auto verdict = [&](bool met, const std::string& text) {
            allMet = allMet && met;
            out_ << "  [" << (met ? "met" : "NOT MET") << "] " << text << "\n";
        };
        for (CaseJoint joint : {CaseJoint::Sparse, CaseJoint::Dense})
            for (CaseMode mode : {CaseMode::Global, CaseMode::Local}) {
                const std::string label = std::string(modeName(mode)) + ", " + jointName(joint) + " joint";
                const char* name = label.c_str();
                auto ratioVerdict = [&](int size, const char* sizeText, double limit) {
                    const auto command = find(CaseKind::Command, mode, size, joint);
                    const auto reference = find(CaseKind::Reference, mode, size, joint);
                    if (!command || !reference) {
                        verdict(false, printed("%s: command / reference at %s vertices: not measured", name, sizeText));
                        return;
                    }
                    const double ratio = command->nanosecondsPerItem() / reference->nanosecondsPerItem();
                    verdict(ratio <= limit,
                            printed("%s: command / reference at %s vertices = %.2fx (limit %.1fx; %.2f against %.2f "
                                    "ns per vertex)",
                                    name, sizeText, ratio, limit, command->nanosecondsPerItem(),
                                    reference->nanosecondsPerItem()));
                };
                ratioVerdict(kRatioSize, "1M", kRatioLimit);
                if (mode == CaseMode::Local) ratioVerdict(kSmallRatioSize, "100k", kSmallRatioLimit);

                const auto from = find(CaseKind::Command, mode, kGrowthFrom, joint);
                const auto to = find(CaseKind::Command, mode, kGrowthTo, joint);
                const auto referenceFrom = find(CaseKind::Reference, mode, kGrowthFrom, joint);
                const auto referenceTo = find(CaseKind::Reference, mode, kGrowthTo, joint);
                if (from && to && referenceFrom && referenceTo) {
                    const double growth = to->nanosecondsPerItem() / from->nanosecondsPerItem();
                    const double referenceGrowth =
                        referenceTo->nanosecondsPerItem() / referenceFrom->nanosecondsPerItem();
                    verdict(growth <= kGrowthOverReference * referenceGrowth,
                            printed("%s: time per vertex at 4M / at 100k = %.2fx against the reference loop's %.2fx: "
                                    "%.2fx its growth (limit %.1fx)",
                                    name, growth, referenceGrowth, growth / referenceGrowth, kGrowthOverReference));
                } else {
                    verdict(false, printed("%s: time per vertex at 4M / at 100k, against the reference loop's: not "
                                           "measured",
                                           name));
                }

                // What one more visited vertex costs in allocations: the growth
                // of the per-run count from the smallest grid to the largest,
                // per extra vertex. Fixed costs (arguments, result text) do not
                // count; fewer at 4M (the lists' blocks come back from those
                // the host keeps) count as none.
                const auto smallest = find(CaseKind::Command, mode, kGridSizes[0], joint);
                if (smallest && to) {
                    const double extra = to->figures->allocationsPerRun - smallest->figures->allocationsPerRun;
                    verdict(extra <= 0.0,
                            printed("%s: heap allocations per visited vertex = %.6f (%.0f per run at %d vertices, "
                                    "%.0f at 4M)",
                                    name, std::max(0.0, extra) / (to->info->visited - smallest->info->visited),
                                    smallest->figures->allocationsPerRun, kGridSizes[0],
                                    to->figures->allocationsPerRun));
                } else {
                    verdict(false, printed("%s: heap allocations per visited vertex: not measured", name));
                }
            }
        if (peak.megabytes)
            verdict(*peak.megabytes <= kPeakLimitMegabytes,
                    printed("peak resident memory, 1M-vertex scene and the command's runs, fresh process = %.1f MB "
                            "(limit %.0f MB; %.1f MB once the scene was built)",
                            *peak.megabytes, kPeakLimitMegabytes, peak.sceneMegabytes.value_or(0.0)));
        else
            verdict(false, "peak resident memory of the 1M-vertex run: " + peak.problem);
        return allMet;
    }

private:
    std::ostream& out_;
    const std::map<std::string, CaseInfo>& cases_;
    const SummaryReporter& reporter_;
};

}  // namespace

SummaryReporter::SummaryReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        Collected& collected = collected_[run.run_name.function_name];
        if (run.run_type == Run::RT_Iteration)
            collected.runs.push_back(figuresOf(run));
        else if (run.aggregate_name == "median")
            collected.median = figuresOf(run);
    }
    ConsoleReporter::ReportRuns(runs);
}

const SummaryReporter::Figures* SummaryReporter::figures(const std::string& caseName) const {
    auto it = collected_.find(caseName);
    if (it == collected_.end()) return nullptr;
    if (it->second.median) return &*it->second.median;
    if (it->second.runs.empty()) return nullptr;
    Figures mean;
    for (const Figures& run : it->second.runs) {
        mean.secondsPerRun += run.secondsPerRun / it->second.runs.size();
        mean.allocationsPerRun += run.allocationsPerRun / it->second.runs.size();
        mean.failed = mean.failed || run.failed;
    }
    return &(settled_[caseName] = mean);
}

bool printSummary(std::ostream& out, const std::map<std::string, CaseInfo>& cases, const SummaryReporter& reporter,
                  const PeakMemory& peak) {
    const Summary summary(out, cases, reporter);
    summary.printTable();
    return summary.printTargets(peak);
}

}  // namespace bench
