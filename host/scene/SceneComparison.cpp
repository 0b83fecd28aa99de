#include "scene/SceneComparison.h"

#include <unordered_map>
#include <unordered_set>

namespace host {

namespace {

std::string pathOf(const MeshShape* mesh) { return mesh ? mesh->fullPathName() : std::string(); }

template <typename T>
std::vector<const T*> nodesOf(const Scene& scene, const T* (Node::*as)() const) {
    std::vector<const T*> found;
    for (const auto& node : scene.nodes())
        if (const T* typed = ((*node).*as)()) found.push_back(typed);
    return found;
}

std::vector<const MeshShape*> meshesOf(const Scene& scene) { return nodesOf<MeshShape>(scene, &Node::asMesh); }
std::vector<const SkinCluster*> clustersOf(const Scene& scene) {
    return nodesOf<SkinCluster>(scene, &Node::asSkinCluster);
}

// Each mesh of after with the mesh of before it matches: by full path,
// then by name where exactly one of the meshes left in each has it.
class MeshPairs {
public:
    MeshPairs(const std::vector<const MeshShape*>& before, const std::vector<const MeshShape*>& after) {
        std::unordered_map<std::string, const MeshShape*> beforeByPath;
        for (const MeshShape* mesh : before) beforeByPath.emplace(mesh->fullPathName(), mesh);
        for (const MeshShape* mesh : after) {
            const auto found = beforeByPath.find(mesh->fullPathName());
            if (found != beforeByPath.end() && !afterOf_.count(found->second)) pair(mesh, found->second);
        }
        std::unordered_map<std::string, std::vector<const MeshShape*>> leftBefore, leftAfter;
        for (const MeshShape* mesh : before)
            if (!afterOf_.count(mesh)) leftBefore[mesh->name()].push_back(mesh);
        for (const MeshShape* mesh : after)
            if (!beforeOf_.count(mesh)) leftAfter[mesh->name()].push_back(mesh);
        for (const auto& [name, afterMeshes] : leftAfter) {
            const auto found = leftBefore.find(name);
            if (afterMeshes.size() == 1 && found != leftBefore.end() && found->second.size() == 1)
                pair(afterMeshes.front(), found->second.front());
        }
    }

    // The other version's mesh; null when none matches.
    const MeshShape* beforeOf(const MeshShape* after) const { return found(beforeOf_, after); }
    const MeshShape* afterOf(const MeshShape* before) const { return found(afterOf_, before); }

private:
    using Pairs = std::unordered_map<const MeshShape*, const MeshShape*>;
    static const MeshShape* found(const Pairs& pairs, const MeshShape* mesh) {
        const auto at = pairs.find(mesh);
        return at == pairs.end() ? nullptr : at->second;
    }
    void pair(const MeshShape* after, const MeshShape* before) {
        beforeOf_.emplace(after, before);
        afterOf_.emplace(before, after);
    }

    Pairs beforeOf_;
    Pairs afterOf_;
};

// Whether both meshes are there and their vertex counts differ.
bool vertexCountsDiffer(const MeshShape* after, const MeshShape* before) {
    return after && before && after->mesh().vertexCount() != before->mesh().vertexCount();
}

using ClustersByMesh = std::unordered_map<const MeshShape*, std::vector<const SkinCluster*>>;

ClustersByMesh clustersByMesh(const std::vector<const SkinCluster*>& clusters) {
    ClustersByMesh byMesh;
    for (const SkinCluster* cluster : clusters) byMesh[cluster->geometry()].push_back(cluster);
    return byMesh;
}

// Each cluster of after with the cluster of before it matches.
std::unordered_map<const SkinCluster*, const SkinCluster*> matchClusters(const std::vector<const SkinCluster*>& before,
                                                                      const std::vector<const SkinCluster*>& after,
                                                                      const MeshPairs& meshes) {
    std::unordered_map<const SkinCluster*, const SkinCluster*> beforeOf;
    ClustersByMesh beforeByMesh = clustersByMesh(before);
    for (const auto& [afterMesh, afterClusters] : clustersByMesh(after)) {
        if (!afterMesh) continue;
        const MeshShape* beforeMesh = meshes.beforeOf(afterMesh);
        if (!beforeMesh || vertexCountsDiffer(afterMesh, beforeMesh)) continue;
        const std::vector<const SkinCluster*>& beforeClusters = beforeByMesh[beforeMesh];
        for (std::size_t k = 0; k < afterClusters.size() && k < beforeClusters.size(); ++k)
            beforeOf.emplace(afterClusters[k], beforeClusters[k]);
    }
    // Clusters that deform no mesh, by name, when their weights have as many vertices.
    std::unordered_map<std::string, std::vector<const SkinCluster*>> unboundBefore;
    for (const SkinCluster* cluster : beforeByMesh[nullptr]) unboundBefore[cluster->name()].push_back(cluster);
    for (const SkinCluster* cluster : after) {
        if (cluster->geometry()) continue;
        std::vector<const SkinCluster*>& named = unboundBefore[cluster->name()];
        if (named.empty() || named.front()->weights().vertexCount() != cluster->weights().vertexCount()) continue;
        beforeOf.emplace(cluster, named.front());
        named.erase(named.begin());
    }
    return beforeOf;
}

ClusterComparison compareClusters(const SkinCluster& before, const SkinCluster& after, double tolerance,
                                  std::size_t kept) {
    ClusterComparison result = compareSkinVersions({&before.weights(), jointNamesOf(before)},
                                                   {&after.weights(), jointNamesOf(after)}, tolerance, kept);
    result.name = after.name();
    result.beforeName = before.name();
    result.mesh = pathOf(after.geometry());
    result.beforeMesh = pathOf(before.geometry());
    return result;
}

SceneComparison::VertexCountMismatch mismatchOf(const MeshShape* after, const MeshShape* before) {
    return {after->fullPathName(), before->fullPathName(), after->mesh().vertexCount(),
            before->mesh().vertexCount()};
}

}  // namespace

bool SceneComparison::changed() const {
    if (!meshesOnlyBefore.empty() || !meshesOnlyAfter.empty() || !vertexCountsDiffer.empty() ||
        !clustersOnlyBefore.empty() || !clustersOnlyAfter.empty())
        return true;
    for (const ClusterComparison& cluster : clusters)
        if (cluster.changed()) return true;
    return false;
}

std::vector<std::string> jointNamesOf(const SkinCluster& cluster) {
    std::unordered_map<std::string, int> uses;
    for (const DagNode* joint : cluster.influences()) ++uses[joint->name()];
    std::vector<std::string> names;
    names.reserve(cluster.influences().size());
    for (const DagNode* joint : cluster.influences())
        names.push_back(uses[joint->name()] == 1 ? joint->name() : joint->fullPathName());
    return names;
}

SceneComparison compareScenes(const Scene& before, const Scene& after, const SceneComparisonRequest& request) {
    const std::vector<const MeshShape*> beforeMeshes = meshesOf(before), afterMeshes = meshesOf(after);
    const std::vector<const SkinCluster*> beforeClusters = clustersOf(before);
    const MeshPairs meshes(beforeMeshes, afterMeshes);
    const auto clusterMatch = matchClusters(beforeClusters, clustersOf(after), meshes);
    const bool everything = request.clusters.empty();

    SceneComparison result;
    std::unordered_set<const MeshShape*> mismatchNoted;
    auto noteMismatch = [&](const MeshShape* afterMesh, const MeshShape* beforeMesh) {
        if (mismatchNoted.insert(afterMesh).second) result.vertexCountsDiffer.push_back(mismatchOf(afterMesh, beforeMesh));
    };
    if (everything) {
        for (const MeshShape* mesh : afterMeshes) {
            const MeshShape* beforeMesh = meshes.beforeOf(mesh);
            if (!beforeMesh) result.meshesOnlyAfter.push_back(mesh->fullPathName());
            else if (vertexCountsDiffer(mesh, beforeMesh)) noteMismatch(mesh, beforeMesh);
        }
        for (const MeshShape* mesh : beforeMeshes)
            if (!meshes.afterOf(mesh)) result.meshesOnlyBefore.push_back(mesh->fullPathName());
    }

    std::unordered_set<const SkinCluster*> beforeMatched;
    for (const auto& [afterCluster, beforeCluster] : clusterMatch) beforeMatched.insert(beforeCluster);
    for (const SkinCluster* cluster : everything ? clustersOf(after) : request.clusters) {
        const auto match = clusterMatch.find(cluster);
        if (match != clusterMatch.end()) {
            result.clusters.push_back(compareClusters(*match->second, *cluster, request.tolerance, request.kept));
            continue;
        }
        const MeshShape* mesh = cluster->geometry();
        const MeshShape* beforeMesh = mesh ? meshes.beforeOf(mesh) : nullptr;
        if (vertexCountsDiffer(mesh, beforeMesh))
            noteMismatch(mesh, beforeMesh);
        else
            result.clustersOnlyAfter.push_back({cluster->name(), pathOf(mesh)});
    }
    if (everything)
        for (const SkinCluster* cluster : beforeClusters) {
            const MeshShape* mesh = cluster->geometry();
            const bool mismatched = mesh && vertexCountsDiffer(meshes.afterOf(mesh), mesh);
            if (!beforeMatched.count(cluster) && !mismatched)
                result.clustersOnlyBefore.push_back({cluster->name(), pathOf(mesh)});
        }
    return result;
}

}  // namespace host
