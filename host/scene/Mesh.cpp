#include "scene/Mesh.h"

#include <algorithm>

namespace host {

Mesh::Mesh(std::vector<Point3> points, std::vector<std::vector<int>> faces)
    : points_(std::move(points)), colors_(points_.size()), hasColor_(points_.size(), 0) {
    faceStarts_.reserve(faces.size() + 1);
    for (const auto& face : faces) {
        faceVertices_.insert(faceVertices_.end(), face.begin(), face.end());
        faceStarts_.push_back(static_cast<int>(faceVertices_.size()));
    }
}

int Mesh::coloredVertexCount() const {
    return static_cast<int>(std::count(hasColor_.begin(), hasColor_.end(), std::uint8_t{1}));
}

void Mesh::setColor(int vertex, const MColor& color) {
    colors_[vertex] = color;
    hasColor_[vertex] = 1;
}

void Mesh::clearColor(int vertex) {
    colors_[vertex] = MColor();
    hasColor_[vertex] = 0;
}

}  // namespace host
