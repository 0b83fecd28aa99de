#include "scene/SkinWeights.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

namespace host {

namespace {

// Orders one row's entries by influence. Rows hold a vertex's few
// influences, so insertion sort, with a general sort for the rare long row.
void sortRow(std::uint32_t* influences, float* weights, std::size_t count) {
    if (count > 32) {
        std::vector<std::pair<std::uint32_t, float>> row(count);
        for (std::size_t i = 0; i < count; ++i) row[i] = {influences[i], weights[i]};
        std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < count; ++i) std::tie(influences[i], weights[i]) = row[i];
        return;
    }
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint32_t influence = influences[i];
        const float weight = weights[i];
        std::size_t j = i;
        for (; j > 0 && influences[j - 1] > influence; --j) {
            influences[j] = influences[j - 1];
            weights[j] = weights[j - 1];
        }
        influences[j] = influence;
        weights[j] = weight;
    }
}

}  // namespace

// Linear in the number of entries: a counting sort by vertex, then each
// short row by influence.
Result<SkinWeights> SkinWeights::fromEntries(int vertexCount, int influenceCount, std::vector<WeightEntry> entries) {
    for (const WeightEntry& e : entries) {
        if (e.vertex < 0 || e.vertex >= vertexCount)
            return fail("weight on vertex " + std::to_string(e.vertex) + ", but the mesh has " +
                        std::to_string(vertexCount) + " vertices");
        if (e.influence < 0 || e.influence >= influenceCount)
            return fail("weight for influence " + std::to_string(e.influence) + ", but the cluster has " +
                        std::to_string(influenceCount) + " influences");
    }
    SkinWeights result;
    result.influenceCount_ = influenceCount;
    result.rowStarts_.assign(static_cast<std::size_t>(vertexCount) + 1, 0);
    for (const WeightEntry& e : entries) ++result.rowStarts_[static_cast<std::size_t>(e.vertex) + 1];
    for (std::size_t v = 1; v < result.rowStarts_.size(); ++v) result.rowStarts_[v] += result.rowStarts_[v - 1];

    result.influences_.resize(entries.size());
    result.weights_.resize(entries.size());
    std::vector<std::uint32_t> next(result.rowStarts_.begin(), result.rowStarts_.end() - 1);
    for (const WeightEntry& e : entries) {
        const std::uint32_t at = next[static_cast<std::size_t>(e.vertex)]++;
        result.influences_[at] = static_cast<std::uint32_t>(e.influence);
        result.weights_[at] = e.weight;
    }
    if (Status sorted = result.sortRows(); !sorted) return sorted.error();
    return result;
}

Status SkinWeights::sortRows() {
    for (int v = 0; v < vertexCount(); ++v) {
        const std::uint32_t begin = rowStarts_[static_cast<std::size_t>(v)];
        const std::uint32_t end = rowStarts_[static_cast<std::size_t>(v) + 1];
        sortRow(influences_.data() + begin, weights_.data() + begin, end - begin);
        for (std::uint32_t i = begin + 1; i < end; ++i)
            if (influences_[i] == influences_[i - 1])
                return fail("two weights for vertex " + std::to_string(v) + " and influence " +
                            std::to_string(influences_[i]));
    }
    return {};
}

Result<SkinWeights> SkinWeights::fromColumns(int vertexCount, int influenceCount, std::vector<int> vertices,
                                             std::vector<std::uint32_t> influences, std::vector<float> weights) {
    if (!std::is_sorted(vertices.begin(), vertices.end())) {
        std::vector<WeightEntry> entries(vertices.size());
        for (std::size_t e = 0; e < vertices.size(); ++e)
            entries[e] = {vertices[e], static_cast<int>(influences[e]), weights[e]};
        return fromEntries(vertexCount, influenceCount, std::move(entries));
    }
    for (std::size_t e = 0; e < vertices.size(); ++e) {
        if (vertices[e] < 0 || vertices[e] >= vertexCount)
            return fail("weight on vertex " + std::to_string(vertices[e]) + ", but the mesh has " +
                        std::to_string(vertexCount) + " vertices");
        if (influences[e] >= static_cast<std::uint32_t>(influenceCount))
            return fail("weight for influence " + std::to_string(influences[e]) + ", but the cluster has " +
                        std::to_string(influenceCount) + " influences");
    }
    SkinWeights result;
    result.influenceCount_ = influenceCount;
    result.rowStarts_.assign(static_cast<std::size_t>(vertexCount) + 1, 0);
    for (int v : vertices) ++result.rowStarts_[static_cast<std::size_t>(v) + 1];
    for (std::size_t v = 1; v < result.rowStarts_.size(); ++v) result.rowStarts_[v] += result.rowStarts_[v - 1];
    std::vector<int>().swap(vertices);
    result.influences_ = std::move(influences);
    result.weights_ = std::move(weights);
    if (Status sorted = result.sortRows(); !sorted) return sorted.error();
    return result;
}

namespace {

// Whether every influence is below count, eight at a time in signed
// comparisons (count is an int) that become vector ones.
bool allBelow(const std::vector<std::uint32_t>& influences, int count) {
    std::int32_t outside[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= influences.size(); i += 8)
        for (std::size_t k = 0; k < 8; ++k) {
            const auto influence = static_cast<std::int32_t>(influences[i + k]);
            outside[k] |= (influence < 0) | (influence >= count);
        }
    for (; i < influences.size(); ++i) outside[0] |= influences[i] >= static_cast<std::uint32_t>(count);
    for (std::int32_t o : outside)
        if (o) return false;
    return true;
}

// Unsigned order as signed, which vector comparisons have.
std::int32_t ordered(std::uint32_t value) { return static_cast<std::int32_t>(value ^ 0x80000000u); }

// Whether no row starts before the one before it, eight at a time.
bool startsNeverFall(const std::vector<std::uint32_t>& rowStarts) {
    std::int32_t falling[8] = {};
    std::size_t v = 1;
    for (; v + 8 <= rowStarts.size(); v += 8)
        for (std::size_t k = 0; k < 8; ++k) falling[k] |= ordered(rowStarts[v + k]) < ordered(rowStarts[v + k - 1]);
    for (; v < rowStarts.size(); ++v) falling[0] |= rowStarts[v] < rowStarts[v - 1];
    for (std::int32_t f : falling)
        if (f) return false;
    return true;
}

// Whether the rows are in order (starts that never fall, influences that
// rise within each row), in passes of the kind that become vector code:
// every fall of an influence must be where a row starts. The rows' own
// loop then names the first fault. Contract: the starts begin at 0 and end
// at influences.size().
bool rowsInOrder(const std::vector<std::uint32_t>& rowStarts, const std::vector<std::uint32_t>& influences) {
    if (!startsNeverFall(rowStarts)) return false;
    std::int32_t fallsByLane[8] = {};
    std::size_t i = 1;
    for (; i + 8 <= influences.size(); i += 8)
        for (std::size_t k = 0; k < 8; ++k) fallsByLane[k] += ordered(influences[i + k]) <= ordered(influences[i + k - 1]);
    std::size_t falls = 0;
    for (; i < influences.size(); ++i) falls += influences[i] <= influences[i - 1];
    for (std::int32_t f : fallsByLane) falls += static_cast<std::size_t>(f);
    std::size_t fallsAtStarts = 0;
    for (std::size_t v = 1; v + 1 < rowStarts.size(); ++v) {
        const std::uint32_t start = rowStarts[v];
        if (start != rowStarts[v - 1] && start < influences.size()) fallsAtStarts += influences[start] <= influences[start - 1];
    }
    return falls == fallsAtStarts;
}

}  // namespace

Result<SkinWeights> SkinWeights::fromRows(int vertexCount, int influenceCount, std::vector<std::uint32_t> rowStarts,
                                          std::vector<std::uint32_t> influences, std::vector<float> weights) {
    if (vertexCount < 0 || influenceCount < 0 || rowStarts.size() != static_cast<std::size_t>(vertexCount) + 1 ||
        rowStarts.front() != 0 || rowStarts.back() != influences.size() || weights.size() != influences.size())
        return fail("the weights' rows do not fit " + std::to_string(vertexCount) + " vertices");
    // Every influence in range, in one pass the compiler vectorizes.
    if (!allBelow(influences, influenceCount)) {
        const std::uint32_t highest = *std::max_element(influences.begin(), influences.end());
        return fail("weight for influence " + std::to_string(highest) + ", but the cluster has " +
                    std::to_string(influenceCount) + " influences");
    }
    if (!rowsInOrder(rowStarts, influences)) {
        for (int v = 0; v < vertexCount; ++v) {
            const std::uint32_t begin = rowStarts[static_cast<std::size_t>(v)];
            const std::uint32_t end = rowStarts[static_cast<std::size_t>(v) + 1];
            // Each row after the one before and none past the end, so that a
            // row's entries are read only once they are known to exist.
            if (end < begin || end > influences.size())
                return fail("the weights' row of vertex " + std::to_string(v) + " is out of order");
            for (std::uint32_t i = begin + 1; i < end; ++i)
                if (influences[i] <= influences[i - 1])
                    return fail(influences[i] == influences[i - 1]
                                    ? "two weights for vertex " + std::to_string(v) + " and influence " +
                                          std::to_string(influences[i])
                                    : "the weights of vertex " + std::to_string(v) + " are not in influence order");
        }
    }
    SkinWeights result;
    result.influenceCount_ = influenceCount;
    result.rowStarts_ = std::move(rowStarts);
    result.influences_ = std::move(influences);
    result.weights_ = std::move(weights);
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
