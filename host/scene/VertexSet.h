#pragma once
#include <vector>

#include "base/CoreApi.h"

namespace host {

// The vertices of a mesh component: distinct indices in ascending order.
class HOSTCORE_API VertexSet {
public:
    VertexSet() = default;
    // Sorts and drops repeats.
    explicit VertexSet(std::vector<int> indices);
    // The vertices 0 to count - 1 (none when count is not positive).
    static VertexSet firstOf(int count);

    const std::vector<int>& indices() const { return indices_; }
    int size() const { return static_cast<int>(indices_.size()); }
    bool empty() const { return indices_.empty(); }

    VertexSet unitedWith(const VertexSet& other) const;

private:
    std::vector<int> indices_;
};

}  // namespace host
