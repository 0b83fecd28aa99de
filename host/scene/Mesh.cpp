#include "scene/Mesh.h"

#include <climits>

#include <algorithm>
#include <string>

namespace host {

namespace {

void prefetchForWrite(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}

}  // namespace

const MColor Mesh::kNoColor;

Mesh::Mesh(std::vector<Point3> points, std::vector<std::vector<int>> faces) : points_(std::move(points)) {
    faceStarts_.reserve(faces.size() + 1);
    for (const auto& face : faces) {
        faceVertices_.insert(faceVertices_.end(), face.begin(), face.end());
        faceStarts_.push_back(static_cast<int>(faceVertices_.size()));
    }
}

namespace {

// Whether every face has 3 corners or more and every corner names a point,
// in two passes of the kind that become vector code, eight at a time: a
// large mesh is checked at the speed of its memory. Contract: the starts
// begin at 0 and end at faceVertices.size(). The faces' own loop then
// names the first fault.
bool facesFit(const std::vector<int>& faceStarts, const std::vector<int>& faceVertices, int pointCount) {
    const std::size_t faces = faceStarts.size() - 1;
    // Each start at least 3 past the one before, in int arithmetic that
    // cannot overflow (a start past INT_MAX - 3 has no room for a face).
    int shortFace[8] = {};
    std::size_t f = 0;
    for (; f + 8 <= faces; f += 8)
        for (std::size_t k = 0; k < 8; ++k) {
            const int start = faceStarts[f + k];
            const int least = start <= INT_MAX - 3 ? start + 3 : INT_MAX;
            shortFace[k] |= (start > INT_MAX - 3) | (faceStarts[f + k + 1] < least);
        }
    int any = 0;
    for (; f < faces; ++f) any |= std::int64_t{faceStarts[f + 1]} - faceStarts[f] < 3;
    int outside[8] = {};
    const std::size_t corners = faceVertices.size();
    std::size_t c = 0;
    for (; c + 8 <= corners; c += 8)
        for (std::size_t k = 0; k < 8; ++k) outside[k] |= (faceVertices[c + k] < 0) | (faceVertices[c + k] >= pointCount);
    for (; c < corners; ++c) any |= (faceVertices[c] < 0) | (faceVertices[c] >= pointCount);
    for (std::size_t k = 0; k < 8; ++k) any |= shortFace[k] | outside[k];
    return any == 0;
}

}  // namespace

Result<Mesh> Mesh::fromFlatFaces(std::vector<Point3> points, std::vector<int> faceStarts,
                                 std::vector<int> faceVertices) {
    if (faceStarts.empty() || faceStarts.front() != 0 ||
        faceStarts.back() != static_cast<int>(faceVertices.size()))
        return fail("the face list is inconsistent");
    const int pointCount = static_cast<int>(points.size());
    const auto cornerCount = static_cast<std::int64_t>(faceVertices.size());
    if (!facesFit(faceStarts, faceVertices, pointCount)) {
        for (std::size_t f = 0; f + 1 < faceStarts.size(); ++f) {
            // Each start at least 3 past the one before and none past the end,
            // so that face f's corners are read only once they are known to exist.
            if (std::int64_t{faceStarts[f + 1]} - faceStarts[f] < 3)
                return fail("face " + std::to_string(f) + " has fewer than 3 corners");
            if (faceStarts[f + 1] > cornerCount) return fail("the face list is inconsistent");
            for (int c = faceStarts[f]; c < faceStarts[f + 1]; ++c) {
                const int vertex = faceVertices[static_cast<std::size_t>(c)];
                if (vertex < 0 || vertex >= pointCount)
                    return fail("face " + std::to_string(f) + " uses vertex " + std::to_string(vertex) +
                                ", but there are " + std::to_string(pointCount) + " vertices");
            }
        }
    }
    Mesh mesh;
    mesh.points_ = std::move(points);
    mesh.faceStarts_ = std::move(faceStarts);
    mesh.faceVertices_ = std::move(faceVertices);
    return mesh;
}

int Mesh::coloredVertexCount() const {
    return static_cast<int>(std::count(hasColor_.begin(), hasColor_.end(), std::uint8_t{1}));
}

void Mesh::makeColorRoom() {
    colors_.assign(points_.size(), MColor());
    hasColor_.assign(points_.size(), 0);
}

void Mesh::setColors(const int* vertices, const MColor* colors, std::size_t count) {
    if (count == 0) return;
    if (colors_.empty()) makeColorRoom();
    // Through local pointers: stores to the colours cannot move the
    // vectors' own pointers, but the compiler cannot see that.
    MColor* held = colors_.data();
    std::uint8_t* has = hasColor_.data();
    const int* vertex = vertices;
    const int* const end = vertices + count;
    // Two colours at a time, asking for the colour storage a few pairs
    // ahead: the stores miss the cache on a large mesh, and the lists
    // usually rise, so two neighbours share a cache line.
    constexpr std::size_t kAhead = 16;
    if (count > kAhead + 1)
        for (const int* const last = end - kAhead - 1; vertex < last; vertex += 2, colors += 2) {
            prefetchForWrite(held + vertex[kAhead]);
            held[vertex[0]] = colors[0];
            has[vertex[0]] = 1;
            held[vertex[1]] = colors[1];
            has[vertex[1]] = 1;
        }
    for (; vertex != end; ++vertex, ++colors) {
        held[*vertex] = *colors;
        has[*vertex] = 1;
    }
}

void Mesh::clearColors() {
    std::vector<MColor>().swap(colors_);
    std::vector<std::uint8_t>().swap(hasColor_);
}

void Mesh::clearColor(int vertex) {
    if (colors_.empty()) return;
    colors_[vertex] = MColor();
    hasColor_[vertex] = 0;
}

}  // namespace host
