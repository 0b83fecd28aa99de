#pragma once
// What a lookup by node name reaches, as the skinTint command looks
// things up: of several skin clusters with one name only the first in the
// scene's order, and of several influences of a cluster with one node name
// only the first in the cluster's order.
#include <string>
#include <unordered_set>
#include <vector>

#include "scene/Scene.h"

namespace host {

inline bool isFirstClusterOfItsName(const Scene& scene, const SkinCluster& cluster) {
    for (const auto& node : scene.nodes())
        if (node->asSkinCluster() && node->name() == cluster.name()) return node.get() == &cluster;
    return false;
}

// For each influence of cluster, in its order: whether no earlier
// influence has its node name.
inline std::vector<bool> firstInfluencesOfTheirNames(const SkinCluster& cluster) {
    std::vector<bool> first;
    first.reserve(cluster.influences().size());
    std::unordered_set<std::string> seen;
    for (const DagNode* joint : cluster.influences()) first.push_back(seen.insert(joint->name()).second);
    return first;
}

}  // namespace host
