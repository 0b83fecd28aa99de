#pragma once
#include <pybind11/numpy.h>

#include <cstdint>
#include <memory>

#include "python/ScriptSession.h"

namespace host {

// A scene's data as numpy arrays, at the cost of at most one copy and no
// Python object per element. What never changes while its scene is shown
// (points, stored influences and weights) is a read-only view into the
// scene, which the view keeps alive (ScriptSession's scene lifetime);
// what commands change (colours), and what the scene does not hold as one
// array (a vertex per stored weight), is a copy.
//
// The copies are made without Python (the GIL released, say) into plain
// buffers; the arrays are then made around them, with the GIL.

// Rows of red, green, blue, alpha; NaN where a vertex has no colour.
struct ColourTable {
    std::unique_ptr<float[]> values;
    std::size_t vertexCount = 0;
};
ColourTable copyColours(const MeshAccess& access);

// The stored weights: the vertex of each (a copy), influences and weights
// (views, through keep).
struct WeightColumns {
    std::unique_ptr<std::int32_t[]> vertices;
    std::size_t count = 0;
    std::shared_ptr<const void> keep;
    const std::int32_t* influences = nullptr;
    const float* weights = nullptr;
};
WeightColumns weightColumns(const ClusterAccess& access);

// Readies pybind11's numpy support, once, as the module is imported: it
// imports numpy on first use, and a first use from two threads at once
// would deadlock between the GIL and C++'s guard of its static data.
void prepareNumpy();

// The arrays, with the GIL: (vertices, 4) float32; (vertices, 3) float32,
// read-only; and the three columns, influences and weights read-only.
pybind11::array colourArray(ColourTable table);
pybind11::array pointArray(const MeshAccess& access);
pybind11::tuple weightArrays(WeightColumns columns);

}  // namespace host
