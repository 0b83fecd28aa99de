#include "python/NumpyArrays.h"

#include <algorithm>
#include <limits>

#include "scene/Node.h"

namespace py = pybind11;

namespace host {

namespace {

static_assert(sizeof(Point3) == 3 * sizeof(float), "points are read as rows of three floats");

// An owner for an array's data: a capsule that frees it with the array.
template <typename T>
py::capsule ownerOf(std::unique_ptr<T[]> data) {
    return py::capsule(data.release(), [](void* held) { delete[] static_cast<T*>(held); });
}

// One that keeps a scene alive for as long as a view into it lives.
py::capsule keeperOf(std::shared_ptr<const void> keep) {
    return py::capsule(new std::shared_ptr<const void>(std::move(keep)),
                       [](void* held) { delete static_cast<std::shared_ptr<const void>*>(held); });
}

py::array readOnly(py::array array) {
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

}  // namespace

void prepareNumpy() {
    py::dtype::of<float>();
    py::dtype::of<std::int32_t>();
}

ColourTable copyColours(const MeshAccess& access) {
    const Mesh& mesh = access.shape->mesh();
    ColourTable table;
    table.vertexCount = static_cast<std::size_t>(mesh.vertexCount());
    table.values.reset(new float[table.vertexCount * 4]);
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    float* row = table.values.get();
    for (int v = 0; v < mesh.vertexCount(); ++v, row += 4) {
        if (mesh.hasColor(v)) {
            const MColor& colour = mesh.color(v);
            row[0] = colour.r;
            row[1] = colour.g;
            row[2] = colour.b;
            row[3] = colour.a;
        } else {
            std::fill(row, row + 4, kNone);
        }
    }
    return table;
}

WeightColumns weightColumns(const ClusterAccess& access) {
    const SkinWeights& weights = access.cluster->weights();
    WeightColumns columns;
    columns.count = weights.entryCount();
    columns.vertices.reset(new std::int32_t[columns.count]);
    const std::vector<std::uint32_t>& starts = weights.rowStarts();
    for (int v = 0; v < weights.vertexCount(); ++v)
        std::fill(columns.vertices.get() + starts[v], columns.vertices.get() + starts[v + 1], v);
    columns.keep = access.keep;
    // Influence indices are below the cluster's influence count, an int:
    // the same bits read as int32.
    columns.influences = reinterpret_cast<const std::int32_t*>(weights.rowInfluences().data());
    columns.weights = weights.rowWeights().data();
    return columns;
}

py::array colourArray(ColourTable table) {
    const auto rows = static_cast<py::ssize_t>(table.vertexCount);
    const float* data = table.values.get();
    return py::array_t<float>({rows, py::ssize_t{4}}, data, ownerOf(std::move(table.values)));
}

py::array pointArray(const MeshAccess& access) {
    const std::vector<Point3>& points = access.shape->mesh().points();
    const auto rows = static_cast<py::ssize_t>(points.size());
    const float* data = points.empty() ? nullptr : &points.front().x;
    return readOnly(py::array_t<float>({rows, py::ssize_t{3}},
                                       {static_cast<py::ssize_t>(sizeof(Point3)), static_cast<py::ssize_t>(sizeof(float))},
                                       data, keeperOf(access.keep)));
}

py::tuple weightArrays(WeightColumns columns) {
    const auto count = static_cast<py::ssize_t>(columns.count);
    const std::int32_t* vertexData = columns.vertices.get();
    py::array vertices = py::array_t<std::int32_t>({count}, vertexData, ownerOf(std::move(columns.vertices)));
    py::array influences = readOnly(py::array_t<std::int32_t>({count}, columns.influences, keeperOf(columns.keep)));
    py::array weights = readOnly(py::array_t<float>({count}, columns.weights, keeperOf(columns.keep)));
    return py::make_tuple(vertices, influences, weights);
}

}  // namespace host
