#include "scene/VertexSet.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace host {

VertexSet::VertexSet(std::vector<int> indices) : indices_(std::move(indices)) {
    std::sort(indices_.begin(), indices_.end());
    indices_.erase(std::unique(indices_.begin(), indices_.end()), indices_.end());
}

VertexSet VertexSet::firstOf(int count) {
    VertexSet first;
    first.indices_.resize(static_cast<std::size_t>(std::max(count, 0)));
    std::iota(first.indices_.begin(), first.indices_.end(), 0);
    return first;
}

VertexSet VertexSet::unitedWith(const VertexSet& other) const {
    VertexSet united;
    std::set_union(indices_.begin(), indices_.end(), other.indices_.begin(), other.indices_.end(),
                   std::back_inserter(united.indices_));
    return united;
}

}  // namespace host
