#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/NumberText.h"
#include "scene/WeightAudit.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"
#include "shell/ReportText.h"

namespace host {

namespace {

// Members in the order written, as docs/check-format.md shows them.
using json = nlohmann::ordered_json;

constexpr const char* kUsage = "check [CLUSTER...] [-max-influences N] [-tolerance T] [-json]";
// How many vertices or influences of each finding are named; the rest are counted.
constexpr std::size_t kNamed = 10;

struct CheckRequest {
    std::vector<std::string> clusterNames;
    WeightRules rules;
    bool json = false;
};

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
        } else if (arg == "-json") {
            request.json = true;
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

struct NamedFinding {
    const char* key;  // in -json
    std::string what;  // in text
    const VertexFinding* finding;
};

std::vector<NamedFinding> findingsOf(const WeightAudit& audit, const WeightRules& rules) {
    return {
        {"sumNotOne", "weights not summing to 1 (within " + numberText(rules.tolerance) + ")", &audit.sumNotOne},
        {"tooManyInfluences", "more than " + counted(rules.maxInfluences, "influence", "influences"),
         &audit.tooManyInfluences},
        {"negative", "negative weights", &audit.negative},
        {"aboveOne", "weights above 1", &audit.aboveOne},
        {"unweighted", "no weight at all", &audit.unweighted},
        {"notFinite", "weights not finite", &audit.notFinite},
    };
}

std::vector<int> firstOf(const std::vector<int>& all) {
    return std::vector<int>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), kNamed)));
}

void printText(std::ostream& out, const SkinCluster& cluster, const WeightAudit& audit, const WeightRules& rules) {
    const std::string mesh = meshName(cluster);
    out << cluster.name() << " (" << (mesh.empty() ? std::string("deforms nothing") : mesh) << ": "
        << counted(static_cast<std::size_t>(audit.vertexCount), "vertex", "vertices") << ", "
        << counted(static_cast<std::size_t>(audit.influenceCount), "influence", "influences") << ")";
    const std::string unused =
        listed(firstOf(audit.unusedInfluences), audit.unusedInfluences.size(), [&](int influence) {
            return cluster.influences()[static_cast<std::size_t>(influence)]->name() + " (index " +
                   std::to_string(influence) + ")";
        });
    if (!audit.failed()) {
        out << ": clean";
        if (!unused.empty()) out << "; influences that weigh no vertex: " << unused;
        out << '\n';
        return;
    }
    out << '\n';
    for (const NamedFinding& row : findingsOf(audit, rules)) {
        if (row.finding->count == 0) continue;
        out << "  " << row.what << ": " << counted(row.finding->count, "vertex", "vertices") << ": "
            << listed(row.finding->first, row.finding->count, [](int v) { return std::to_string(v); }) << '\n';
    }
    if (!unused.empty()) out << "  influences that weigh no vertex (allowed): " << unused << '\n';
}

json findingJson(const std::vector<json>& first, std::size_t count) {
    return {{"count", count}, {"first", first}, {"more", count - first.size()}};
}

json clusterJson(const SkinCluster& cluster, const WeightAudit& audit, const WeightRules& rules) {
    const std::string mesh = meshName(cluster);
    json findings = json::object();
    for (const NamedFinding& row : findingsOf(audit, rules)) {
        const std::vector<json> first(row.finding->first.begin(), row.finding->first.end());
        findings[row.key] = findingJson(first, row.finding->count);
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

}  // namespace

// check [CLUSTER...] [-max-influences N] [-tolerance T] [-json]: where a
// skin's weights break the rules. Fails when a vertex of any cluster does.
Status checkCommand(Host& host, const Args& args) {
    auto request = readRequest(args);
    if (!request) return request.error();
    auto clusters = namedClusters(host.scene(), request->clusterNames, "check");
    if (!clusters) return clusters.error();
    const WeightRules& rules = request->rules;

    std::ostream& out = *host.console().out;
    std::size_t failed = 0;
    std::vector<json> clusterDocuments;
    for (const SkinCluster* cluster : clusters.value()) {
        const WeightAudit audit = auditWeights(cluster->weights(), rules, kNamed);
        if (audit.failed()) ++failed;
        if (request->json)
            clusterDocuments.push_back(clusterJson(*cluster, audit, rules));
        else
            printText(out, *cluster, audit, rules);
    }
    if (request->json) {
        const json document = {{"version", 1},
                               {"rules", {{"maxInfluences", rules.maxInfluences}, {"tolerance", rules.tolerance}}},
                               {"passed", failed == 0},
                               {"clusters", std::move(clusterDocuments)}};
        // Names come from files: bytes that are not UTF-8 are replaced, not thrown on.
        out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
    } else if (clusters->empty()) {
        out << "check: no skin cluster in the scene\n";
    }
    if (failed)
        return fail("check: the weights of " + std::to_string(failed) + " of " +
                    counted(clusters->size(), "skin cluster", "skin clusters") + " break the rules");
    return {};
}

}  // namespace host
