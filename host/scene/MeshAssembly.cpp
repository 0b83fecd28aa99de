#include "scene/MeshAssembly.h"

#include <climits>
#include <cmath>
#include <algorithm>
#include <cstring>

namespace host {

Status MeshAssembly::reserveMore(std::size_t pointCount) {
    if (pointCount > static_cast<std::size_t>(INT_MAX) - points_.size())
        return fail("more vertices than one mesh can hold");
    points_.reserve(points_.size() + pointCount);
    return {};
}

void MeshAssembly::addPoints(const float* xyz, std::size_t count) {
    static_assert(sizeof(Point3) == 3 * sizeof(float), "points are packed xyz floats");
    const std::size_t start = points_.size();
    points_.resize(start + count);
    if (count > 0) std::memcpy(static_cast<void*>(points_.data() + start), xyz, count * sizeof(Point3));
}

Point3* MeshAssembly::appendPoints(std::size_t count) {
    const std::size_t start = points_.size();
    points_.resize(start + count);
    return points_.data() + start;
}

void MeshAssembly::reserveFaces(std::size_t faceCount, std::size_t cornerCount) {
    faceStarts_.reserve(faceStarts_.size() + faceCount);
    faceVertices_.reserve(faceVertices_.size() + cornerCount);
}

void MeshAssembly::addFace(const int* corners, int cornerCount) {
    faceVertices_.insert(faceVertices_.end(), corners, corners + cornerCount);
    faceStarts_.push_back(static_cast<int>(faceVertices_.size()));
}

int* MeshAssembly::appendCorners(std::size_t count) {
    const std::size_t start = faceVertices_.size();
    faceVertices_.resize(start + count);
    return faceVertices_.data() + start;
}

void MeshAssembly::closeTriangles() {
    const auto open = static_cast<std::size_t>(faceStarts_.back());
    const std::size_t triangles = (faceVertices_.size() - open) / 3;
    faceVertices_.resize(open + triangles * 3);
    const std::size_t first = faceStarts_.size();
    faceStarts_.resize(first + triangles);
    int* starts = faceStarts_.data() + first;
    const auto from = static_cast<int>(open);
    for (std::size_t t = 0; t < triangles; ++t) starts[t] = from + 3 * static_cast<int>(t + 1);
}

void MeshAssembly::setColor(int vertex, const MColor& color) { *colorsAt(vertex, 1) = color; }

MColor* MeshAssembly::colorsAt(int first, std::size_t count) {
    if (colors_.size() < points_.size()) {
        colors_.resize(points_.size());
        colored_.resize(points_.size(), 0);
    }
    std::fill_n(colored_.begin() + first, count, std::uint8_t{1});
    return colors_.data() + first;
}

Result<Mesh> MeshAssembly::takeMesh() {
    if (faceCount() == 0) return fail("the mesh has no faces");
    if (faceVertices_.size() > static_cast<std::size_t>(INT_MAX)) return fail("the mesh has too many face corners");
    auto mesh = Mesh::fromFlatFaces(std::move(points_), std::move(faceStarts_), std::move(faceVertices_));
    if (!mesh) return mesh.error();
    if (!colored_.empty()) {
        // Vertices added after the last colour have none.
        colors_.resize(mesh->points().size());
        colored_.resize(mesh->points().size(), 0);
        mesh->restoreVertexColors({std::move(colors_), std::move(colored_)});
    }
    return mesh;
}

bool isFinite(const Point3& point) { return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z); }

}  // namespace host
