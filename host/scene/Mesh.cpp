#include "scene/Mesh.h"

#include <algorithm>

namespace host {

Mesh::Mesh(std::vector<Point3> points, std::vector<std::vector<int>> faces)
    : points_(std::move(points)),
      vertexCount_(static_cast<int>(points_.size())),
      colors_(points_.size()),
      hasColor_(points_.size(), 0) {
    faceStarts_.reserve(faces.size() + 1);
    for (const auto& face : faces) {
        faceVertices_.insert(faceVertices_.end(), face.begin(), face.end());
        faceStarts_.push_back(static_cast<int>(faceVertices_.size()));
    }
}

int Mesh::coloredVertexCount() const {
    return static_cast<int>(std::count(hasColor_.begin(), hasColor_.end(), std::uint8_t{1}));
}

void Mesh::setColors(const int* vertices, const MColor* colors, std::size_t count) {
    // Through local pointers: stores to the colours cannot move the
    // vectors' own pointers, but the compiler cannot see that.
    MColor* held = colors_.data();
    std::uint8_t* has = hasColor_.data();
    for (std::size_t j = 0; j < count; ++j) {
        held[vertices[j]] = colors[j];
        has[vertices[j]] = 1;
    }
}

void Mesh::clearColor(int vertex) {
    colors_[vertex] = MColor();
    hasColor_[vertex] = 0;
}

}  // namespace host
