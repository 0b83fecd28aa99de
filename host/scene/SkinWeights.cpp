#include "scene/SkinWeights.h"

#include <algorithm>
#include <string>

namespace host {

Result<SkinWeights> SkinWeights::fromEntries(int vertexCount, int influenceCount, std::vector<WeightEntry> entries) {
    for (const WeightEntry& e : entries) {
        if (e.vertex < 0 || e.vertex >= vertexCount)
            return fail("weight on vertex " + std::to_string(e.vertex) + ", but the mesh has " +
                        std::to_string(vertexCount) + " vertices");
        if (e.influence < 0 || e.influence >= influenceCount)
            return fail("weight for influence " + std::to_string(e.influence) + ", but the cluster has " +
                        std::to_string(influenceCount) + " influences");
    }
    std::stable_sort(entries.begin(), entries.end(), [](const WeightEntry& a, const WeightEntry& b) {
        return a.vertex != b.vertex ? a.vertex < b.vertex : a.influence < b.influence;
    });
    SkinWeights result;
    result.influenceCount_ = influenceCount;
    result.rowStarts_.assign(static_cast<std::size_t>(vertexCount) + 1, 0);
    result.influences_.reserve(entries.size());
    result.weights_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WeightEntry& e = entries[i];
        if (i > 0 && entries[i - 1].vertex == e.vertex && entries[i - 1].influence == e.influence)
            return fail("two weights for vertex " + std::to_string(e.vertex) + " and influence " +
                        std::to_string(e.influence));
        result.influences_.push_back(static_cast<std::uint32_t>(e.influence));
        result.weights_.push_back(e.weight);
        ++result.rowStarts_[static_cast<std::size_t>(e.vertex) + 1];
    }
    for (std::size_t v = 1; v < result.rowStarts_.size(); ++v) result.rowStarts_[v] += result.rowStarts_[v - 1];
    return result;
}

std::vector<WeightEntry> SkinWeights::entries() const {
    std::vector<WeightEntry> all;
    all.reserve(influences_.size());
    for (int v = 0; v < vertexCount(); ++v)
        for (std::uint32_t i = rowStarts_[v]; i < rowStarts_[v + 1]; ++i)
            all.push_back({v, static_cast<int>(influences_[i]), weights_[i]});
    return all;
}

}  // namespace host
