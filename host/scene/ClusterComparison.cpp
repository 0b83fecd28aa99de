#include "scene/ClusterComparison.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace host {

namespace {

constexpr int kNone = -1;

// The joints of both versions, each once: the later version's influences
// first, in their order (so that an influence of after is its own slot),
// then those of the earlier version that after lacks.
struct JointSlots {
    std::vector<InfluenceChange> joints;
    std::vector<int> slotOfBefore;  // by influence of before
};

JointSlots matchJoints(const SkinVersion& before, const SkinVersion& after) {
    JointSlots slots;
    std::unordered_map<std::string_view, int> slotByName;
    for (std::size_t i = 0; i < after.jointNames.size(); ++i) {
        InfluenceChange joint;
        joint.joint = after.jointNames[i];
        joint.presence = InfluenceChange::Presence::OnlyAfter;
        joint.afterInfluence = static_cast<int>(i);
        slotByName.emplace(after.jointNames[i], static_cast<int>(i));
        slots.joints.push_back(std::move(joint));
    }
    slots.slotOfBefore.resize(before.jointNames.size());
    for (std::size_t j = 0; j < before.jointNames.size(); ++j) {
        const std::string& name = before.jointNames[j];
        const auto found = slotByName.find(name);
        int slot = found == slotByName.end() ? kNone : found->second;
        if (slot == kNone || slots.joints[static_cast<std::size_t>(slot)].beforeInfluence != kNone) {
            slot = static_cast<int>(slots.joints.size());
            InfluenceChange joint;
            joint.joint = name;
            joint.presence = InfluenceChange::Presence::OnlyBefore;
            slots.joints.push_back(std::move(joint));
        } else {
            slots.joints[static_cast<std::size_t>(slot)].presence = InfluenceChange::Presence::Both;
        }
        InfluenceChange& joint = slots.joints[static_cast<std::size_t>(slot)];
        joint.beforeJoint = name;
        joint.beforeInfluence = static_cast<int>(j);
        slots.slotOfBefore[j] = slot;
    }
    return slots;
}

// Orders the sizes of changes, one that is not a number above every number:
// the most broken weight is the largest change.
bool largerChange(double size, double than) { return std::isnan(size) ? !std::isnan(than) : size > than; }

void note(VertexFinding& finding, int vertex, std::size_t kept) {
    if (finding.first.size() < kept) finding.first.push_back(vertex);
    ++finding.count;
}

// Walks the vertices once, each vertex's two rows once, and notes every
// weight that changed with the joint it belongs to.
class ChangeCollector {
public:
    ChangeCollector(JointSlots& slots, double tolerance)
        : joints_(slots.joints),
          slotOfBefore_(slots.slotOfBefore),
          tolerance_(tolerance),
          beforeWeight_(joints_.size(), 0.0f),
          pendingAt_(joints_.size(), kNone),
          largestSize_(joints_.size(), -1.0) {}

    // Compares after's row of vertex with before's row of beforeVertex;
    // notes the vertex in the cluster's findings.
    void compareVertex(int vertex, const SkinWeights::Row& after, const SkinWeights::Row& before,
                       ClusterComparison& result, std::size_t kept) {
        for (std::size_t i = 0; i < before.size; ++i) {
            const int slot = slotOfBefore_[before.influences[i]];
            beforeWeight_[static_cast<std::size_t>(slot)] = before.weights[i];
            pendingAt_[static_cast<std::size_t>(slot)] = vertex;
        }
        double sumChange = 0.0;
        int afterCount = 0, beforeCount = 0;
        for (std::size_t i = 0; i < after.size; ++i) {
            const auto slot = static_cast<std::size_t>(after.influences[i]);
            float was = 0.0f;
            if (pendingAt_[slot] == vertex) {
                was = beforeWeight_[slot];
                pendingAt_[slot] = kNone;
            }
            afterCount += counts(after.weights[i]);
            sumChange += noteWeight(slot, vertex, was, after.weights[i]);
        }
        for (std::size_t i = 0; i < before.size; ++i) {
            beforeCount += counts(before.weights[i]);
            const auto slot = static_cast<std::size_t>(slotOfBefore_[before.influences[i]]);
            if (pendingAt_[slot] != vertex) continue;
            pendingAt_[slot] = kNone;
            sumChange += noteWeight(slot, vertex, before.weights[i], 0.0f);
        }
        if (!(std::fabs(sumChange) <= tolerance_)) note(result.sumChanged, vertex, kept);
        if (afterCount != beforeCount) note(result.influenceCountChanged, vertex, kept);
    }

private:
    bool counts(float weight) const { return std::fabs(weight) > tolerance_; }

    // Keeps the change when it is larger than the tolerance; returns it for
    // the vertex's sum (0 for weights that are the same, NaN ones too).
    double noteWeight(std::size_t slot, int vertex, float was, float now) {
        if (was == now || (std::isnan(was) && std::isnan(now))) return 0.0;
        const double change = static_cast<double>(now) - static_cast<double>(was);
        const double size = std::fabs(change);
        if (size <= tolerance_) return change;
        InfluenceChange& joint = joints_[slot];
        joint.changes.push_back({vertex, was, now});
        if (!std::isnan(size)) joint.totalChange += size;
        if (largerChange(size, largestSize_[slot])) {
            largestSize_[slot] = size;
            joint.largest = joint.changes.back();
        }
        return change;
    }

    std::vector<InfluenceChange>& joints_;
    const std::vector<int>& slotOfBefore_;
    double tolerance_;
    std::vector<float> beforeWeight_;  // by slot: before's weight on the vertex being compared
    std::vector<int> pendingAt_;       // by slot: the vertex whose before weight awaits its match
    std::vector<double> largestSize_;  // by slot
};

// The joints that changed, the most changed first.
std::vector<InfluenceChange> changedJoints(std::vector<InfluenceChange> joints) {
    std::vector<InfluenceChange> changed;
    for (InfluenceChange& joint : joints)
        if (!joint.changes.empty() || joint.presence != InfluenceChange::Presence::Both)
            changed.push_back(std::move(joint));
    std::stable_sort(changed.begin(), changed.end(), [](const InfluenceChange& a, const InfluenceChange& b) {
        if (a.totalChange != b.totalChange) return a.totalChange > b.totalChange;
        return a.joint < b.joint;
    });
    return changed;
}

}  // namespace

ClusterComparison compareSkinVersions(const SkinVersion& before, const SkinVersion& after, double tolerance,
                                      std::size_t kept, const std::vector<int>& beforeVertexOf) {
    ClusterComparison result;
    const SkinWeights& afterWeights = *after.weights;
    const SkinWeights& beforeWeights = *before.weights;
    result.vertexCount = afterWeights.vertexCount();
    result.influenceCount = afterWeights.influenceCount();
    result.beforeInfluenceCount = beforeWeights.influenceCount();

    JointSlots slots = matchJoints(before, after);
    {
        ChangeCollector collector(slots, tolerance);
        for (int v = 0; v < result.vertexCount; ++v) {
            const int beforeVertex = beforeVertexOf.empty() ? v : beforeVertexOf[static_cast<std::size_t>(v)];
            if (beforeVertex == kNone) continue;
            collector.compareVertex(v, afterWeights.row(v), beforeWeights.row(beforeVertex), result, kept);
        }
    }
    result.influences = changedJoints(std::move(slots.joints));
    return result;
}

}  // namespace host
