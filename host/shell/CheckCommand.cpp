#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string_view>

#include "base/Console.h"
#include "base/FloatText.h"
#include "base/NumberText.h"
#include "base/TextOutput.h"
#include "scene/WeightAudit.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"
#include "shell/ListedText.h"
#include "shell/ReportText.h"

namespace host {

namespace {

// Members in the order written, as docs/check-format.md shows them.
using json = nlohmann::ordered_json;

constexpr const char* kUsage = "check [CLUSTER...] [-max-influences N] [-tolerance T] [-json|-csv]";
// How many vertices or influences of each finding are named; the rest are counted.
constexpr std::size_t kNamed = 10;

enum class Report { Text, Json, Csv };

struct CheckRequest {
    std::vector<std::string> clusterNames;
    WeightRules rules;
    Report report = Report::Text;
};

Status chooseReport(CheckRequest& request, Report report) {
    if (request.report != Report::Text && request.report != report)
        return fail(std::string("check: -json and -csv: give one of them (") + kUsage + ")");
    request.report = report;
    return {};
}

Result<CheckRequest> readRequest(const Args& args) {
    CheckRequest request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "-max-influences" || arg == "-tolerance";
        if (takesValue && i + 1 == args.size()) return fail("check: " + arg + " needs a value (" + kUsage + ")");
        if (arg == "-max-influences") {
            const auto value = parseDigits(args[++i]);
            if (!value || *value < 1 || *value > static_cast<unsigned long long>(INT_MAX))
                return fail("check: -max-influences takes a whole number of 1 or more, not '" + args[i] + "'");
            request.rules.maxInfluences = static_cast<int>(*value);
        } else if (arg == "-tolerance") {
            const auto value = parseFiniteDouble(args[++i]);
            if (!value || !(*value >= 0.0))
                return fail("check: -tolerance takes a number of 0 or more, not '" + args[i] + "'");
            request.rules.tolerance = *value;
        } else if (arg == "-json" || arg == "-csv") {
            if (Status chosen = chooseReport(request, arg == "-json" ? Report::Json : Report::Csv); !chosen)
                return chosen.error();
        } else if (!arg.empty() && arg.front() == '-') {
            return fail("check: unknown flag '" + arg + "' (" + kUsage + ")");
        } else {
            request.clusterNames.push_back(arg);
        }
    }
    return request;
}

std::string meshName(const SkinCluster& cluster) {
    return cluster.geometry() ? cluster.geometry()->fullPathName() : std::string();
}

// What a finding measures on each of its vertices, if anything.
enum class Measure { None, Sum, InfluenceCount, LowestWeight, HighestWeight };

// A finding of the audit, in the order the reports give them.
struct Finding {
    const char* key;  // in -json and -csv
    WeightRule rule;
    Measure measure;
    VertexFinding WeightAudit::*of;
};

constexpr Finding kFindings[] = {
    {"sumNotOne", kSumNotOne, Measure::Sum, &WeightAudit::sumNotOne},
    {"tooManyInfluences", kTooManyInfluences, Measure::InfluenceCount, &WeightAudit::tooManyInfluences},
    {"negative", kNegative, Measure::LowestWeight, &WeightAudit::negative},
    {"aboveOne", kAboveOne, Measure::HighestWeight, &WeightAudit::aboveOne},
    {"unweighted", kUnweighted, Measure::None, &WeightAudit::unweighted},
    {"notFinite", kNotFinite, Measure::None, &WeightAudit::notFinite},
};

// The rule a finding's vertices break, as the text says it.
std::string ruleText(WeightRule rule, const WeightRules& rules) {
    switch (rule) {
        case kSumNotOne: return "weights not summing to 1 (within " + numberText(rules.tolerance) + ")";
        case kTooManyInfluences: return "more than " + counted(rules.maxInfluences, "influence", "influences");
        case kNegative: return "negative weights";
        case kAboveOne: return "weights above 1";
        case kUnweighted: return "no weight at all";
        case kNotFinite: return "weights not finite";
    }
    return {};
}

// A sum or a weight as the text shows it: as the float it nearly is.
std::string weightText(double value) { return floatText(static_cast<float>(value)); }

// What broke the rule, for the text: "sums 0.5 to 1.25", "up to 6 influences".
std::string measureText(Measure measure, const VertexFinding& finding) {
    switch (measure) {
        case Measure::Sum: {
            const std::string smallest = weightText(finding.smallest), largest = weightText(finding.largest);
            return smallest == largest ? "sum " + smallest : "sums " + smallest + " to " + largest;
        }
        case Measure::InfluenceCount:
            return (finding.smallest == finding.largest ? "" : "up to ") +
                   counted(static_cast<std::size_t>(finding.largest), "influence", "influences");
        case Measure::LowestWeight: return "lowest " + weightText(finding.smallest);
        case Measure::HighestWeight: return "highest " + weightText(finding.largest);
        case Measure::None: break;
    }
    return {};
}

std::vector<int> firstOf(const std::vector<int>& all) {
    return std::vector<int>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), kNamed)));
}

// What check prints of a cluster; its names as they are (printVisible shows them).
std::string clusterText(const SkinCluster& cluster, const WeightAudit& audit, const WeightRules& rules) {
    std::ostringstream out;
    const std::string mesh = meshName(cluster);
    out << cluster.name() << " (" << (mesh.empty() ? std::string("deforms nothing") : mesh) << ": "
        << counted(static_cast<std::size_t>(audit.vertexCount), "vertex", "vertices") << ", "
        << counted(static_cast<std::size_t>(audit.influenceCount), "influence", "influences") << ")";
    const std::string unused =
        listedText(firstOf(audit.unusedInfluences), audit.unusedInfluences.size(), [&](int influence) {
            return cluster.influences()[static_cast<std::size_t>(influence)]->name() + " (index " +
                   std::to_string(influence) + ")";
        });
    if (!audit.failed()) {
        out << ": clean";
        if (!unused.empty()) out << "; influences that weigh no vertex: " << unused;
        out << '\n';
        return out.str();
    }
    out << '\n';
    for (const Finding& row : kFindings) {
        const VertexFinding& finding = audit.*row.of;
        if (finding.count == 0) continue;
        const std::string measure = measureText(row.measure, finding);
        out << "  " << ruleText(row.rule, rules) << ": " << counted(finding.count, "vertex", "vertices")
            << (measure.empty() ? "" : " (" + measure + ")") << ": "
            << listedText(finding.first, finding.count, [](int v) { return std::to_string(v); }) << '\n';
    }
    if (!unused.empty()) out << "  influences that weigh no vertex (allowed): " << unused << '\n';
    return out.str();
}

json findingJson(const std::vector<json>& first, std::size_t count) {
    return {{"count", count}, {"first", first}, {"more", count - first.size()}};
}

json clusterJson(const SkinCluster& cluster, const WeightAudit& audit) {
    const std::string mesh = meshName(cluster);
    json findings = json::object();
    for (const Finding& row : kFindings) {
        const VertexFinding& found = audit.*row.of;
        json finding = findingJson(std::vector<json>(found.first.begin(), found.first.end()), found.count);
        if (row.measure != Measure::None) {
            finding["smallest"] = found.count ? json(found.smallest) : json();
            finding["largest"] = found.count ? json(found.largest) : json();
        }
        findings[row.key] = std::move(finding);
    }
    std::vector<json> unused;
    for (int influence : firstOf(audit.unusedInfluences))
        unused.push_back(
            {{"index", influence}, {"name", cluster.influences()[static_cast<std::size_t>(influence)]->name()}});
    return {{"name", cluster.name()},
            {"mesh", mesh.empty() ? json() : json(mesh)},
            {"vertexCount", audit.vertexCount},
            {"influenceCount", audit.influenceCount},
            {"passed", !audit.failed()},
            {"findings", std::move(findings)},
            {"unusedInfluences", findingJson(unused, audit.unusedInfluences.size())}};
}

// A field of a CSV row: quoted when it holds a comma, a quote or a line
// end; and a name that a spreadsheet would take for a formula (=, +, -, @)
// starts with an apostrophe, so that opening the file runs nothing.
std::string csvField(const std::string& text) {
    std::string field = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos
                            ? "'" + text
                            : text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

constexpr const char* kCsvHeader = "cluster,mesh,vertex,influences,sum,lowest,highest,breaks\n";

// One row per vertex that breaks a rule: what the rules saw of it, and the
// keys of the rules it breaks, separated by spaces.
class CsvRows {
public:
    explicit CsvRows(const SkinCluster& cluster)
        : start_(csvField(cluster.name()) + ',' + csvField(meshName(cluster)) + ',') {}

    void write(TextOutput& out, const FaultyVertex& vertex) const {
        out.write(start_);
        out.writeInteger(vertex.vertex);
        out.put(',');
        out.writeInteger(vertex.influences);
        out.put(',');
        if (vertex.hasFinite) {
            out.writeFloat(static_cast<float>(vertex.sum));
            out.put(',');
            out.writeFloat(vertex.lowest);
            out.put(',');
            out.writeFloat(vertex.highest);
        } else {
            out.write(",,");
        }
        out.put(',');
        const char* separator = "";
        for (const Finding& row : kFindings) {
            if (!(vertex.broken & row.rule)) continue;
            out.write(separator);
            out.write(row.key);
            separator = " ";
        }
        out.put('\n');
    }

private:
    std::string start_;
};

}  // namespace

// check [CLUSTER...] [-max-influences N] [-tolerance T] [-json|-csv]: where
// a skin's weights break the rules. Fails when a vertex of any cluster does.
Status checkCommand(Host& host, const Args& args) {
    auto request = readRequest(args);
    if (!request) return request.error();
    auto clusters = namedClusters(host.scene(), request->clusterNames, "check");
    if (!clusters) return clusters.error();
    const WeightRules& rules = request->rules;

    std::ostream& out = *host.console().out;
    std::size_t failed = 0;
    std::vector<json> clusterDocuments;
    StreamOutput csv(out);
    if (request->report == Report::Csv) csv.write(kCsvHeader);
    for (const SkinCluster* cluster : clusters.value()) {
        const CsvRows rows(*cluster);
        FaultyVertexVisit visit;
        if (request->report == Report::Csv) visit = [&](const FaultyVertex& vertex) { rows.write(csv, vertex); };
        const WeightAudit audit = auditWeights(cluster->weights(), rules, kNamed, visit);
        if (audit.failed()) ++failed;
        if (request->report == Report::Json)
            clusterDocuments.push_back(clusterJson(*cluster, audit));
        else if (request->report == Report::Text)
            printVisible(out, clusterText(*cluster, audit, rules));
    }
    csv.flush();
    if (request->report == Report::Json) {
        const json document = {{"version", 1},
                               {"rules", {{"maxInfluences", rules.maxInfluences}, {"tolerance", rules.tolerance}}},
                               {"passed", failed == 0},
                               {"clusters", std::move(clusterDocuments)}};
        // Names come from files: bytes that are not UTF-8 are replaced, not thrown on.
        out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
    } else if (request->report == Report::Text && clusters->empty()) {
        out << "check: no skin cluster in the scene\n";
    }
    if (failed)
        return fail(ErrorKind::Verdict, "check: the weights of " + std::to_string(failed) + " of " +
                    counted(clusters->size(), "skin cluster", "skin clusters") + " break the rules");
    return {};
}

}  // namespace host
