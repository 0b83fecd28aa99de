#include "formats/fbx/FbxGeometry.h"

#include <climits>
#include <cmath>
#include <string>

#include "formats/fbx/FbxArrays.h"

namespace host::fbx {

namespace {

std::string_view textOf(const FbxNode* node) {
    return node && !node->values.empty() && node->values[0].isString() ? node->values[0].text : std::string_view{};
}

Status appendPoints(const FbxNode* vertices, MeshAssembly& assembly, int& added) {
    if (!vertices) return fail("it has no Vertices");
    auto coordinates = readNumbers(*vertices);
    if (!coordinates) return fail("Vertices: " + coordinates.error().message);
    const std::vector<double>& xyz = coordinates.value();
    if (xyz.size() % 3 != 0) return fail("Vertices holds " + std::to_string(xyz.size()) + " numbers, not three per point");
    const std::size_t count = xyz.size() / 3;
    Status room = assembly.reserveMore(count);
    if (!room) return room;
    for (std::size_t i = 0; i < count; ++i) {
        const Point3 point{static_cast<float>(xyz[3 * i]), static_cast<float>(xyz[3 * i + 1]),
                           static_cast<float>(xyz[3 * i + 2])};
        if (!isFinite(point)) return fail("Vertices: point " + std::to_string(i) + " is not finite as a float");
        assembly.addPoint(point);
    }
    added = static_cast<int>(count);
    return {};
}

Status appendPolygons(const FbxNode* polygons, int base, int count, MeshAssembly& assembly) {
    if (!polygons) return fail("it has no PolygonVertexIndex");
    auto indices = readIntegers(*polygons);
    if (!indices) return fail("PolygonVertexIndex: " + indices.error().message);
    std::vector<int> corners;
    for (std::size_t i = 0; i < indices->size(); ++i) {
        const std::int32_t stored = indices.value()[i];
        const bool closes = stored < 0;
        const std::int32_t point = closes ? ~stored : stored;
        if (point >= count)
            return fail("PolygonVertexIndex: corner " + std::to_string(i) + " uses control point " + std::to_string(point) +
                        ", but there are " + std::to_string(count));
        corners.push_back(base + point);
        if (!closes) continue;
        if (corners.size() >= 3) assembly.addFace(corners.data(), static_cast<int>(corners.size()));
        corners.clear();
    }
    if (!corners.empty()) return fail("PolygonVertexIndex: its last polygon does not close (no negative index ends it)");
    return {};
}

// One colour per control point, or nothing when the file maps them another way.
Status appendColors(const FbxNode& geometry, int base, int count, MeshAssembly& assembly, bool& cornerColors) {
    const FbxNode* layer = geometry.child("LayerElementColor");
    if (!layer) return {};
    const std::string_view mapping = textOf(layer->child("MappingInformationType"));
    cornerColors = mapping == "ByPolygonVertex";
    if (mapping != "ByControlPoint" && mapping != "ByVertice" && mapping != "ByVertex") return {};
    const std::string_view reference = textOf(layer->child("ReferenceInformationType"));
    bool indexed = reference == "IndexToDirect" || reference == "Index";
    if (!indexed && reference != "Direct") return {};
    const FbxNode* colorsNode = layer->child("Colors");
    if (!colorsNode) return fail("LayerElementColor has no Colors");
    auto colors = readNumbers(*colorsNode);
    if (!colors) return fail("LayerElementColor Colors: " + colors.error().message);
    if (colors->size() % 4 != 0)
        return fail("LayerElementColor Colors holds " + std::to_string(colors->size()) + " numbers, not four per colour");
    const std::size_t colorCount = colors->size() / 4;
    const auto points = static_cast<std::size_t>(count);
    std::vector<std::int32_t> index;
    // Some writers say IndexToDirect and give no index: the colours are direct.
    const FbxNode* indexNode = indexed ? layer->child("ColorIndex") : nullptr;
    indexed = indexNode != nullptr;
    if (indexed) {
        auto read = readIntegers(*indexNode);
        if (!read) return fail("LayerElementColor ColorIndex: " + read.error().message);
        index = std::move(read.value());
    }
    const std::size_t given = indexed ? index.size() : colorCount;
    if (given != points)
        return fail("LayerElementColor gives " + std::to_string(given) + " colours for " + std::to_string(points) +
                    " control points");
    for (std::size_t v = 0; v < points; ++v) {
        const std::int64_t c = indexed ? index[v] : static_cast<std::int64_t>(v);
        if (c < 0 || static_cast<std::size_t>(c) >= colorCount)
            return fail("LayerElementColor ColorIndex: control point " + std::to_string(v) + " uses colour " +
                        std::to_string(c) + ", but there are " + std::to_string(colorCount));
        const double* rgba = colors->data() + 4 * static_cast<std::size_t>(c);
        const MColor color(static_cast<float>(rgba[0]), static_cast<float>(rgba[1]), static_cast<float>(rgba[2]),
                           static_cast<float>(rgba[3]));
        if (!std::isfinite(color.r) || !std::isfinite(color.g) || !std::isfinite(color.b) || !std::isfinite(color.a))
            return fail("LayerElementColor Colors: colour " + std::to_string(c) + " is not finite as a float");
        assembly.setColor(base + static_cast<int>(v), color);
    }
    return {};
}

}  // namespace

Result<AppendedGeometry> appendGeometry(const FbxNode& geometry, MeshAssembly& assembly) {
    const int base = assembly.pointCount();
    AppendedGeometry appended;
    Status read = appendPoints(geometry.child("Vertices"), assembly, appended.pointCount);
    if (read) read = appendPolygons(geometry.child("PolygonVertexIndex"), base, appended.pointCount, assembly);
    if (read) read = appendColors(geometry, base, appended.pointCount, assembly, appended.cornerColorsSkipped);
    if (!read) return read.error();
    return appended;
}

}  // namespace host::fbx
