/*
 * Collects what a review page shows from a Scene and, when one is given, a FileComparison. Meshes
 * are gathered first and indexed by their shape, then the skin clusters with their joints and
 * weights, and last the comparison's changes are matched to the clusters already collected.
 * Weights and changes at rows past a mesh's vertices are left out on the way, so that what remains
 * refers to points the page has.
 */
#include "formats/reviewpage/ReviewPageData.h"

#include <algorithm>
#include <unordered_map>

#include "scene/ColorEncoding.h"
#include "scene/FileComparison.h"
#include "scene/FirstByName.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace host {

namespace {

// Every weight of the skin that is above or below 0, to its joint, in one
// pass over the rows: vertices rise within each joint as they do here.
void collectWeights(const SkinWeights& weights, int vertexCount, std::vector<ReviewJoint>& joints) {
    // Row v's entries run from starts[v] up to starts[v + 1], in two parallel arrays: starts 0, 2,
    // 3 give vertex 0 the entries 0 and 1, and vertex 1 the entry 2.
    const std::vector<std::uint32_t>& starts = weights.rowStarts();
    const std::vector<std::uint32_t>& influences = weights.rowInfluences();
    const std::vector<float>& values = weights.rowWeights();
    // The skin may hold more or fewer rows than the mesh has vertices; only those in both are
    // read.
    const int rows = std::min(vertexCount, weights.vertexCount());
    for (int v = 0; v < rows; ++v)
        for (std::uint32_t e = starts[static_cast<std::size_t>(v)]; e < starts[static_cast<std::size_t>(v) + 1]; ++e) {
            const float w = values[e];
            // NaN fails both comparisons and is dropped with the zeros. An influence number
            // indexes joints directly, so joints must already stand in influence order.
            if ((w > 0.0f || w < 0.0f) && influences[e] < joints.size()) joints[influences[e]].weights.push_back({v, w});
        }
}

std::string verticesText(int count) { return std::to_string(count) + (count == 1 ? " vertex" : " vertices"); }

// Why comparison did not take in the cluster named cluster that deforms mesh.
std::string whyNotCompared(const FileComparison& comparison, const std::string& cluster, const std::string& mesh) {
    // A differing vertex count concerns the mesh and so explains any cluster on it; it is looked
    // for before the cluster's own absence.
    for (const SceneComparison::VertexCountMismatch& mismatch : comparison.changes.vertexCountsDiffer)
        if (mismatch.mesh == mesh)
            return mesh + " has " + verticesText(mismatch.vertexCount) + ", " +
                   std::to_string(mismatch.beforeVertexCount) + " in " + comparison.file + ": its skins are not compared";
    for (const SceneComparison::LoneCluster& lone : comparison.changes.clustersOnlyAfter)
        if (lone.name == cluster && lone.mesh == mesh) return "it is not in " + comparison.file;
    return "the compare did not take it in";  // it was asked for other clusters
}

// The changes a cluster of the page shows: those at vertices of its mesh
// (a skin may hold rows past them, which the page does not show).
ClusterComparison changesOnMesh(ClusterComparison changes, std::size_t vertexCount) {
    // Works on its own copy, leaving the comparison as it was. Only the lists are trimmed: a joint
    // stays even if its list becomes empty, and its total is not recomputed.
    for (InfluenceChange& joint : changes.influences)
        joint.changes.erase(std::remove_if(joint.changes.begin(), joint.changes.end(),
                                           [&](const VertexChange& change) {
                                               // A negative vertex becomes a huge number in this
                                               // cast and is removed as well.
                                               return static_cast<std::size_t>(change.vertex) >= vertexCount;
                                           }),
                            joint.changes.end());
    return changes;
}

// Gives each cluster of the page what comparison found in it, matched by
// its name and its mesh's path, each of comparison's clusters once.
void attachChanges(const FileComparison& comparison, ReviewPageContent& content) {
    content.comparison = ReviewComparison{comparison.file, comparison.tolerance};
    const std::vector<ClusterComparison>& compared = comparison.changes.clusters;
    // Name and mesh may not be unique: two clusters alike in both receive the first and the second
    // matching entry, in order, instead of sharing one.
    std::vector<bool> taken(compared.size(), false);
    for (ReviewCluster& cluster : content.clusters) {
        const ReviewMesh& mesh = content.meshes[cluster.mesh];
        for (std::size_t i = 0; i < compared.size() && !cluster.changes; ++i)
            if (!taken[i] && compared[i].name == cluster.name && compared[i].mesh == mesh.name) {
                taken[i] = true;
                cluster.changes = changesOnMesh(compared[i], mesh.points.size());
            }
        if (!cluster.changes) cluster.notCompared = whyNotCompared(comparison, cluster.name, mesh.name);
    }
}

}  // namespace

ReviewMesh reviewMesh(const MeshShape& shape) {
    const Mesh& mesh = shape.mesh();
    ReviewMesh out;
    out.name = shape.fullPathName();
    // Taken once for the whole mesh, then applied to each point.
    const Matrix4 world = shape.worldMatrix();
    out.points.reserve(mesh.points().size());
    for (const Point3& p : mesh.points()) out.points.push_back(world.transformPoint(p));
    out.faceStarts = mesh.faceStarts();
    out.faceVertices = mesh.faceVertices();
    if (mesh.coloredVertexCount() > 0) {
        // Zero-filled, so a vertex skipped below keeps alpha 0, which means no colour. Without any
        // coloured vertex the array stays empty.
        out.colours.resize(static_cast<std::size_t>(mesh.vertexCount()) * 4, 0);
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            if (!mesh.hasColor(v)) continue;
            const MColor& c = mesh.color(v);
            std::uint8_t* to = &out.colours[static_cast<std::size_t>(v) * 4];
            to[0] = colorByte(c.r);
            to[1] = colorByte(c.g);
            to[2] = colorByte(c.b);
            to[3] = 255;
        }
    }
    return out;
}

Result<ReviewPageContent> reviewPageContent(const Scene& scene, const std::string& fileName,
                                            const std::string& written, const FileComparison* comparison) {
    ReviewPageContent content;
    content.fileName = fileName;
    content.written = written;
    content.up = scene.upDirection();
    // Meshes get a pass of their own, since a cluster may come before its mesh among the scene's
    // nodes.
    std::unordered_map<const MeshShape*, std::size_t> meshIndex;
    for (const auto& node : scene.nodes())
        if (const MeshShape* shape = node->asMesh()) {
            meshIndex[shape] = content.meshes.size();
            content.meshes.push_back(reviewMesh(*shape));
        }
    if (content.meshes.empty()) return fail("the scene has no mesh to show");

    // Shared by the clusters, so that a joint influencing several of them has one number.
    std::unordered_map<const DagNode*, int> nodeNumbers;
    for (const auto& node : scene.nodes()) {
        const SkinCluster* cluster = node->asSkinCluster();
        // A node that is no skin cluster, and a cluster whose geometry is not among the meshes
        // found, both end up at end().
        const auto mesh = cluster ? meshIndex.find(cluster->geometry()) : meshIndex.end();
        if (mesh == meshIndex.end()) continue;  // a cluster that deforms nothing shows nothing
        ReviewCluster page;
        page.name = cluster->name();
        page.mesh = mesh->second;
        if (!isFirstClusterOfItsName(scene, *cluster))
            page.unavailable = "an earlier skin cluster is named " + cluster->name() +
                               ", and skinTint finds clusters by name: it shows that one";
        const std::vector<bool> nameable = firstInfluencesOfTheirNames(*cluster);
        for (std::size_t i = 0; i < cluster->influences().size(); ++i) {
            const DagNode* joint = cluster->influences()[i];
            ReviewJoint shown;
            shown.name = joint->name();
            shown.path = joint->fullPathName();
            // The argument is the map's size before insertion: new joints get 0, 1, 2 and so on,
            // while emplace leaves a known joint its first number.
            shown.node = nodeNumbers.emplace(joint, static_cast<int>(nodeNumbers.size())).first->second;
            shown.nameable = nameable[i];
            page.joints.push_back(std::move(shown));
        }
        // Must follow the loop above: weights go to joints by influence index, and one without its
        // joint would be dropped.
        collectWeights(cluster->weights(), cluster->geometry()->mesh().vertexCount(), page.joints);
        content.clusters.push_back(std::move(page));
    }
    // Comes last because it reads the finished meshes and clusters.
    if (comparison) attachChanges(*comparison, content);
    return content;
}

}  // namespace host
