#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "base/CoreApi.h"
#include "scene/SkinWeights.h"
#include "scene/WeightAudit.h"

namespace host {

// One vertex's weight of one joint, before and after. In a comparison of a
// skin with its mirror, "before" is the weight of the mirrored joint on the
// vertex's mirror image.
struct VertexChange {
    int vertex = -1;
    float before = 0.0f;
    float after = 0.0f;
    float change() const { return after - before; }
};

// What happened to one joint's weights between two versions of a skin.
struct InfluenceChange {
    // Whether the joint influences both versions, only the later one (it
    // was added) or only the earlier one (it was removed). In a comparison
    // with the mirror, OnlyAfter is a joint whose mirrored joint is not an
    // influence of the skin.
    enum class Presence : unsigned char { Both, OnlyAfter, OnlyBefore };

    std::string joint;        // the name it is matched by (see SkinVersion)
    std::string beforeJoint;  // the earlier version's name for it; empty when it is only in the later one
    Presence presence = Presence::Both;
    // Its index among each version's influences; -1 in a version it is not in.
    int afterInfluence = -1;
    int beforeInfluence = -1;
    // Every vertex whose weight changed by more than the tolerance, in
    // vertex order: a weight that is not stored counts as 0.
    std::vector<VertexChange> changes;
    // The change of the largest size, the first in vertex order among equals;
    // meaningful only when changes is not empty.
    VertexChange largest;
    // The sum of the sizes of the changes: how much the joint changed.
    double totalChange = 0.0;
};

// What changed in one skin cluster: plain values, valid after the scenes
// they came from are gone.
struct ClusterComparison {
    std::string name;        // the later version's cluster
    std::string beforeName;  // the earlier version's
    std::string mesh;        // the full DAG path of the mesh the later one deforms; empty when none
    std::string beforeMesh;
    int vertexCount = 0;
    int influenceCount = 0;
    int beforeInfluenceCount = 0;
    // The joints that changed, were added or were removed, the most changed
    // (by totalChange) first, then by name; joints that did not change are
    // not listed.
    std::vector<InfluenceChange> influences;
    // Vertices whose sum of weights changed by more than the tolerance, and
    // those whose number of influences changed (an influence counts on a
    // vertex when its weight is farther than the tolerance from 0); the
    // first ones kept as the comparison was asked.
    VertexFinding sumChanged;
    VertexFinding influenceCountChanged;
    // The size of the largest finite change of any joint listed: where a
    // ramp of the changes ends. 0 when nothing changed.
    float largestChange() const {
        float largest = 0.0f;
        for (const InfluenceChange& joint : influences)
            for (const VertexChange& change : joint.changes)
                if (const float size = std::fabs(change.change()); std::isfinite(size)) largest = std::max(largest, size);
        return largest;
    }

    bool changed() const { return !influences.empty() || sumChanged.count || influenceCountChanged.count; }
};

// One version of a skin as the comparison reads it: its weights and the
// name each influence is matched by, in influence order. Borrows weights.
struct SkinVersion {
    const SkinWeights* weights = nullptr;
    std::vector<std::string> jointNames;
};

// Compares the weights of after with those of before, joint by joint by
// name. beforeVertexOf, when not empty, gives for each vertex of after the
// vertex of before it is compared with (-1: not compared); otherwise
// vertex v is compared with vertex v. jointNames may repeat: the first of a
// name is matched, a later one stands alone.
//
// Contract: tolerance >= 0; jointNames hold an entry per influence; without
// beforeVertexOf, the two have one vertex count; with it, it holds an entry
// per vertex of after, each below before's vertex count. Fills the
// counts and lists of the result; names are the caller's to fill.
HOSTCORE_API ClusterComparison compareSkinVersions(const SkinVersion& before, const SkinVersion& after,
                                                   double tolerance, std::size_t kept,
                                                   const std::vector<int>& beforeVertexOf = {});

}  // namespace host
