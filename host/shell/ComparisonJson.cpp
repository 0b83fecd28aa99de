/*
 * Builds one JSON document shape for both kinds of comparison. The cluster, influence and vertex
 * builders take a MirrorComparison pointer that is null when comparing with a file, and it decides
 * how values are named and filled. Members that do not apply are mostly written as null or as
 * empty lists rather than dropped, so a reader finds the same keys either way; mirrorVertex is the
 * exception. The finished tree is turned into text once, at the end.
 */
#include "shell/ComparisonJson.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/FloatText.h"
#include "base/NumberText.h"
#include "shell/ComparisonText.h"

namespace host {

namespace {

// Members in the order written, as docs/compare-format.md shows them.
using json = nlohmann::ordered_json;

// A weight as the shortest number that reads back as the same float (a
// float widened to a double would print as 0.30000001192092896); null
// when it is not finite.
json weightJson(float weight) {
    const auto value = parseFiniteDouble(floatText(weight));
    return value ? json(*value) : json();
}

// An empty string stands for "none" in the comparison's data, and null says so plainly to a
// reader.
json textOrNull(const std::string& text) { return text.empty() ? json() : json(text); }

// A negative index means that the joint has no influence on that side.
json indexOrNull(int index) { return index < 0 ? json() : json(index); }

json vertexChangeJson(const VertexChange& change, const MirrorComparison* mirror) {
    json entry = {{"vertex", change.vertex},
                  {"before", weightJson(change.before)},
                  {"after", weightJson(change.after)},
                  {"change", weightJson(change.change())}};
    // Added only for a mirror comparison. The table is indexed by vertex number, so it needs an
    // entry for each vertex that appears in a change.
    if (mirror) entry["mirrorVertex"] = mirror->mirrorOf[static_cast<std::size_t>(change.vertex)];
    return entry;
}

json findingJson(const VertexFinding& finding) {
    // The count covers the whole finding, while first holds only the vertices kept by number: a
    // count of 25 with 10 kept gives more = 15. The subtraction is unsigned, so count must not be
    // below the size of first.
    return {{"count", finding.count}, {"first", finding.first}, {"more", finding.count - finding.first.size()}};
}

// In a mirror comparison "before" is the mirrored side, so a joint found only after is one without
// a mirror partner, not one that was added.
const char* presenceName(InfluenceChange::Presence presence, bool mirror) {
    switch (presence) {
        case InfluenceChange::Presence::OnlyAfter: return mirror ? "noMirror" : "added";
        case InfluenceChange::Presence::OnlyBefore: return "removed";
        default: return "both";
    }
}

// With 14 changes and a limit of 10, count is 14, first has ten entries and more is 4. The total
// and the largest change come from the comparison itself, not from the shortened list.
json influenceJson(const InfluenceChange& joint, const MirrorComparison* mirror) {
    const std::size_t shown = std::min(joint.changes.size(), kNamedVertices);
    // Made an array explicitly, so that a joint without changes is written as [] and not as null.
    json first = json::array();
    for (std::size_t i = 0; i < shown; ++i) first.push_back(vertexChangeJson(joint.changes[i], mirror));
    return {{"joint", joint.joint},
            {"beforeJoint", textOrNull(joint.beforeJoint)},
            {"presence", presenceName(joint.presence, mirror != nullptr)},
            {"influence", indexOrNull(joint.afterInfluence)},
            {"beforeInfluence", indexOrNull(joint.beforeInfluence)},
            {"count", joint.changes.size()},
            {"totalChange", joint.totalChange},
            {"largest", joint.changes.empty() ? json() : vertexChangeJson(joint.largest, mirror)},
            {"first", std::move(first)},
            {"more", joint.changes.size() - shown}};
}

// With a mirror, cluster must be that comparison's own weights member, as the caller passes it;
// the changed flag, the unmatched vertices and the match distance then come from the mirror.
// Without one, an empty finding fills unmatchedVertices, giving a count of 0, and matchDistance is
// null.
json clusterJson(const ClusterComparison& cluster, const MirrorComparison* mirror) {
    json influences = json::array();
    for (const InfluenceChange& joint : cluster.influences) influences.push_back(influenceJson(joint, mirror));
    return {{"name", cluster.name},
            {"mesh", textOrNull(cluster.mesh)},
            {"vertexCount", cluster.vertexCount},
            {"influenceCount", cluster.influenceCount},
            {"beforeName", cluster.beforeName},
            {"beforeMesh", textOrNull(cluster.beforeMesh)},
            {"beforeInfluenceCount", cluster.beforeInfluenceCount},
            {"changed", mirror ? mirror->changed() : cluster.changed()},
            {"largestChange", weightJson(cluster.largestChange())},
            {"influences", std::move(influences)},
            {"sumChanged", findingJson(cluster.sumChanged)},
            {"influenceCountChanged", findingJson(cluster.influenceCountChanged)},
            {"unmatchedVertices", findingJson(mirror ? mirror->unmatched : VertexFinding())},
            {"matchDistance", mirror ? json(mirror->matchDistance) : json()}};
}

json loneClustersJson(const std::vector<SceneComparison::LoneCluster>& clusters) {
    json list = json::array();
    // A braced list whose elements are all pairs starting with a string becomes an object in this
    // library, so each cluster is appended as one object with two members.
    for (const auto& cluster : clusters) list.push_back({{"name", cluster.name}, {"mesh", textOrNull(cluster.mesh)}});
    return list;
}

// The json parameters are taken by value and moved into the result, which spares copying a large
// cluster tree. Callers pass null for whichever of file and mirror does not apply.
json document(json file, json mirror, double tolerance, bool changed, json clusters,
              const SceneComparison& scene) {
    json mismatches = json::array();
    for (const auto& mismatch : scene.vertexCountsDiffer)
        mismatches.push_back({{"mesh", mismatch.mesh},
                              {"vertexCount", mismatch.vertexCount},
                              {"beforeMesh", mismatch.beforeMesh},
                              {"beforeVertexCount", mismatch.beforeVertexCount}});
    return {{"version", 1},
            {"file", std::move(file)},
            {"mirror", std::move(mirror)},
            {"tolerance", tolerance},
            {"changed", changed},
            {"clusters", std::move(clusters)},
            {"vertexCountsDiffer", std::move(mismatches)},
            {"meshesOnlyBefore", scene.meshesOnlyBefore},
            {"meshesOnlyAfter", scene.meshesOnlyAfter},
            {"clustersOnlyBefore", loneClustersJson(scene.clustersOnlyBefore)},
            {"clustersOnlyAfter", loneClustersJson(scene.clustersOnlyAfter)}};
}

// Names come from files: bytes that are not UTF-8 are replaced, not thrown on.
std::string dumped(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string sceneComparisonJson(const SceneComparison& comparison, const std::string& file, double tolerance) {
    json clusters = json::array();
    for (const ClusterComparison& cluster : comparison.clusters) clusters.push_back(clusterJson(cluster, nullptr));
    // The null pointer given to clusterJson and the null mirror here both mark a comparison with a
    // file.
    return dumped(document(file, json(), tolerance, comparison.changed(), std::move(clusters), comparison));
}

std::string mirrorComparisonsJson(const std::vector<MirrorComparison>& comparisons, MirrorAxis axis,
                                  double tolerance) {
    json clusters = json::array();
    bool changed = false;
    for (const MirrorComparison& comparison : comparisons) {
        clusters.push_back(clusterJson(comparison.weights, &comparison));
        // One changed cluster marks the whole document as changed; the entry is appended before
        // this test, so unchanged clusters are listed too.
        changed = changed || comparison.changed();
    }
    // The default SceneComparison leaves the five lists about meshes and unpaired clusters empty,
    // as a mirror comparison looks at one scene only.
    return dumped(document(json(), axisName(axis), tolerance, changed, std::move(clusters), SceneComparison()));
}

}  // namespace host
