/*
 * Writes a comparison as indented text: a heading for each cluster, then its joints and its
 * findings. Both public printers go through printCluster and tell it what the skin is compared
 * with through an Against value, in which one of the two pointers is set. The helpers test the
 * mirror pointer to choose their wording, and take the file mode when it is null. A cluster
 * without changes ends after its heading.
 */
#include "shell/ComparisonText.h"

#include <algorithm>

#include "base/FloatText.h"
#include "scene/MirroredJointName.h"
#include "shell/ListedText.h"
#include "shell/ReportText.h"

namespace host {

namespace {

// What the earlier version is: a file, or the skin's mirror image.
struct Against {
    const std::string* file = nullptr;         // compare FILE
    const MirrorComparison* mirror = nullptr;  // compare -mirror
};

std::string signedText(float change) { return (change > 0 ? "+" : "") + floatText(change); }

std::string meshText(const std::string& mesh) { return mesh.empty() ? std::string("deforms nothing") : mesh; }

std::string vertexText(int vertex) { return std::to_string(vertex); }

// In a mirror comparison, L_arm weighed against R_arm is tagged "(mirror R_arm)", while a joint
// compared with itself, such as one on the centre line, gets no tag. Against a file, only joints
// missing on one side are tagged.
std::string jointTag(const InfluenceChange& joint, const Against& against) {
    using Presence = InfluenceChange::Presence;
    if (against.mirror) {
        if (joint.presence == Presence::OnlyAfter)
            return " (no mirror: no " + mirroredJointName(joint.joint) + " among the influences)";
        return joint.beforeJoint == joint.joint ? std::string() : " (mirror " + joint.beforeJoint + ")";
    }
    switch (joint.presence) {
        case Presence::OnlyAfter: return " (added)";
        case Presence::OnlyBefore: return " (removed)";
        default: return {};
    }
}

// The two weights swap places between the modes. With 0.5 before and 0.75 after, a file comparison
// reads "0.5 to 0.75", in order of time, whereas a mirror comparison reads "0.75 against 0.5", the
// skin's own weight first and then the mirror's with its vertex.
std::string largestText(const InfluenceChange& joint, const Against& against) {
    const VertexChange& largest = joint.largest;
    std::string text = against.mirror ? "largest difference " : "largest change ";
    text += signedText(largest.change()) + " at vertex " + vertexText(largest.vertex) + " (";
    if (against.mirror)
        return text + floatText(largest.after) + " against " + floatText(largest.before) + " on vertex " +
               vertexText(against.mirror->mirrorOf[static_cast<std::size_t>(largest.vertex)]) + ")";
    return text + floatText(largest.before) + " to " + floatText(largest.after) + ")";
}

void printJoint(std::ostream& out, const InfluenceChange& joint, const Against& against) {
    out << "  " << joint.joint << jointTag(joint, against) << ": ";
    // Returns before largestText is reached, since without changes there is no largest one to
    // describe. A removed joint gets the past tense because it exists only in the earlier version.
    if (joint.changes.empty()) {
        out << (joint.presence == InfluenceChange::Presence::OnlyBefore ? "weighed no vertex" : "weighs no vertex")
            << '\n';
        return;
    }
    const std::size_t shown = std::min(joint.changes.size(), kNamedVertices);
    // Only the vertices to be named are copied, but the full count goes to listedText along with
    // them: with 14 changes it receives ten vertices and the total 14.
    const std::vector<VertexChange> first(joint.changes.begin(), joint.changes.begin() + static_cast<std::ptrdiff_t>(shown));
    out << counted(joint.changes.size(), "vertex", "vertices") << ", " << largestText(joint, against) << ": "
        << listedText(first, joint.changes.size(), [](const VertexChange& change) { return vertexText(change.vertex); })
        << '\n';
}

void printFinding(std::ostream& out, const std::string& what, const VertexFinding& finding) {
    // A finding without vertices prints no line at all.
    if (finding.count == 0) return;
    out << "  " << what << ": " << counted(finding.count, "vertex", "vertices") << ": "
        << listedText(finding.first, finding.count, vertexText) << '\n';
}

void printCluster(std::ostream& out, const ClusterComparison& cluster, const Against& against) {
    out << cluster.name << " (" << meshText(cluster.mesh) << ": "
        << counted(static_cast<std::size_t>(cluster.vertexCount), "vertex", "vertices");
    // The earlier name is shown only if the cluster was matched under another one, and only
    // against a file.
    if (against.mirror)
        out << ", against its mirror across " << axisName(against.mirror->axis);
    else if (cluster.beforeName != cluster.name)
        out << "; " << cluster.beforeName << " in " << *against.file;
    out << ")";
    // The mirror comparison is asked instead of the bare weights when there is one, as it also
    // knows about unmatched vertices.
    const bool changed = against.mirror ? against.mirror->changed() : cluster.changed();
    if (!changed) {
        out << (against.mirror ? ": no difference\n" : ": unchanged\n");
        return;
    }
    out << '\n';
    for (const InfluenceChange& joint : cluster.influences) printJoint(out, joint, against);
    const char* differs = against.mirror ? " differs from the mirror's" : " changed";
    printFinding(out, std::string("sum of weights") + differs, cluster.sumChanged);
    printFinding(out, std::string("number of influences") + differs, cluster.influenceCountChanged);
    // These vertices took no part in the comparison, so they are reported apart from the weight
    // differences.
    if (against.mirror)
        printFinding(out, "no vertex at the mirror image (not compared)", against.mirror->unmatched);
}

std::string loneClusterText(const SceneComparison::LoneCluster& cluster) {
    return cluster.name + " (" + meshText(cluster.mesh) + ")";
}

}  // namespace

// Shared by this report, the JSON document and the verdict text, so an axis is spelled the same in
// all three.
const char* axisName(MirrorAxis axis) {
    switch (axis) {
        case MirrorAxis::X: return "x";
        case MirrorAxis::Y: return "y";
        default: return "z";
    }
}

void printSceneComparison(std::ostream& out, const SceneComparison& comparison, const std::string& file) {
    const Against against{&file, nullptr};
    for (const ClusterComparison& cluster : comparison.clusters) printCluster(out, cluster, against);
    // A body with 120 vertices now and 118 before prints "body: 120 vertices, 118 in old.ma: its
    // skins are not compared". The earlier mesh name is added in brackets only when it differs.
    for (const auto& mismatch : comparison.vertexCountsDiffer) {
        out << mismatch.mesh << ": " << counted(static_cast<std::size_t>(mismatch.vertexCount), "vertex", "vertices")
            << ", " << mismatch.beforeVertexCount << " in " << file;
        if (mismatch.beforeMesh != mismatch.mesh) out << " (" << mismatch.beforeMesh << ")";
        out << ": its skins are not compared\n";
    }
    for (const std::string& mesh : comparison.meshesOnlyAfter) out << "mesh only in the scene: " << mesh << '\n';
    for (const std::string& mesh : comparison.meshesOnlyBefore) out << "mesh only in " << file << ": " << mesh << '\n';
    for (const auto& cluster : comparison.clustersOnlyAfter)
        out << "skin cluster only in the scene: " << loneClusterText(cluster) << '\n';
    for (const auto& cluster : comparison.clustersOnlyBefore)
        out << "skin cluster only in " << file << ": " << loneClusterText(cluster) << '\n';
}

void printMirrorComparisons(std::ostream& out, const std::vector<MirrorComparison>& comparisons) {
    // Each cluster gets its own Against, because the vertex table and the unmatched vertices
    // belong to that one comparison.
    for (const MirrorComparison& comparison : comparisons) printCluster(out, comparison.weights, {nullptr, &comparison});
}

}  // namespace host
