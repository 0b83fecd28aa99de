#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "base/CoreApi.h"
#include "scene/ClusterComparison.h"
#include "scene/Scene.h"

namespace host {

// What changed in the skins between two versions of a scene: plain values,
// valid after the scenes are gone.
struct HOSTCORE_API SceneComparison {
    // A mesh of both versions whose vertex counts differ: its skins are not
    // compared.
    struct VertexCountMismatch {
        std::string mesh;  // full DAG paths
        std::string beforeMesh;
        int vertexCount = 0;
        int beforeVertexCount = 0;
    };
    // A skin cluster of one version that matches none of the other.
    struct LoneCluster {
        std::string name;
        std::string mesh;  // the full DAG path of the mesh it deforms; empty when none
    };

    std::vector<std::string> meshesOnlyBefore;  // full DAG paths, in each scene's order
    std::vector<std::string> meshesOnlyAfter;
    std::vector<VertexCountMismatch> vertexCountsDiffer;
    std::vector<LoneCluster> clustersOnlyBefore;
    std::vector<LoneCluster> clustersOnlyAfter;
    std::vector<ClusterComparison> clusters;  // the matched clusters, in after's order (or the order asked)

    bool changed() const;
};

struct SceneComparisonRequest {
    double tolerance = 0.001;  // weights and sums may move this far; contract: >= 0
    std::size_t kept = 10;     // how many vertices each per-vertex finding names
    // Skin clusters of after to compare, in this order, each with its match;
    // empty: every cluster, and every mesh and cluster of either version
    // that matches none is listed.
    std::vector<const SkinCluster*> clusters;
};

// Matches the meshes of the two versions by full DAG path, then those left
// by node name where exactly one of each has it; each matched mesh's skin
// clusters by their place among the clusters that deform it, in scene
// order, so that the two files may number clusters differently; a cluster
// that deforms no mesh by its name. Compares each matched cluster with
// compareSkinVersions, matching its joints by name (by DAG path where the
// name is not unique in the cluster).
HOSTCORE_API SceneComparison compareScenes(const Scene& before, const Scene& after,
                                           const SceneComparisonRequest& request);

// The names a cluster's joints are matched by, in influence order: each
// influence's name, or its full DAG path where another influence of the
// cluster has the same name.
HOSTCORE_API std::vector<std::string> jointNamesOf(const SkinCluster& cluster);

}  // namespace host
