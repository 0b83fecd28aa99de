#pragma once
#include <cstdint>
#include <vector>

#include "MColor.h"
#include "base/Result.h"
#include "scene/Mesh.h"
#include "scene/SkinWeights.h"
#include "base/CoreApi.h"

namespace host {

// One mesh shape's data as a reader gathers it from a file's pieces (glTF
// primitives, Assimp's meshes per material): flat arrays that only grow,
// so a file's vertices keep their order and no face needs its own
// allocation. Weights use the vertex numbers of the whole shape.
class HOSTCORE_API MeshAssembly {
public:
    // Room for this many more points; fails beyond what a mesh can index.
    Status reserveMore(std::size_t pointCount);
    int pointCount() const { return static_cast<int>(points_.size()); }

    void addPoint(const Point3& point) { points_.push_back(point); }
    // count points from xyz triples.
    void addPoints(const float* xyz, std::size_t count);
    // Room for count more points at the end, for a reader that decodes
    // them straight into the mesh. Contract: reserveMore(count) succeeded.
    Point3* appendPoints(std::size_t count);
    // Room for this many more faces and corners, so that adding them one
    // by one moves nothing.
    void reserveFaces(std::size_t faceCount, std::size_t cornerCount);
    void addFace(const int* corners, int cornerCount);
    // Room for count more corners, for a reader that decodes them straight
    // into the mesh; closeTriangles() then makes them faces.
    int* appendCorners(std::size_t count);
    // The corners added since the last face become triangles, three by
    // three; one or two left over are dropped.
    void closeTriangles();
    // Contract: vertex < pointCount().
    void setColor(int vertex, const MColor& color);
    // The colours of count vertices from first on, for the caller to
    // write; they count as coloured. Contract: first + count <= pointCount().
    MColor* colorsAt(int first, std::size_t count);
    void addWeight(const WeightEntry& entry) { weights_.push_back(entry); }

    int faceCount() const { return static_cast<int>(faceStarts_.size()) - 1; }
    std::vector<WeightEntry>& weights() { return weights_; }

    // The mesh; fails on a mesh without faces or a face that Mesh refuses.
    Result<Mesh> takeMesh();

private:
    std::vector<Point3> points_;
    std::vector<int> faceStarts_{0};
    std::vector<int> faceVertices_;
    std::vector<MColor> colors_;
    std::vector<std::uint8_t> colored_;
    std::vector<WeightEntry> weights_;
};

HOSTCORE_API bool isFinite(const Point3& point);

}  // namespace host
