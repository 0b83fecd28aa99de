/*
 * Turns a geometry node's points, polygons and colours per control point into additions to a mesh
 * that may already hold other geometry. addGeometryLists queues the point and polygon lists so
 * that they can be decoded ahead, and appendGeometry then takes them in turn. Indices in the file
 * count from the geometry's own first point, so the mesh's point count before the append is added
 * to them. Points go first, because polygons and colours are checked against their number, and the
 * first error stops the rest.
 */
#include "formats/fbx/FbxGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "formats/fbx/FbxArrays.h"

namespace host::fbx {

namespace {

// A missing node, one without values and one whose first value is no string all give an empty
// view, so callers can pass the result of child unchecked.
std::string_view textOf(const FbxNode* node) {
    return node && !node->values.empty() && node->values[0].isString() ? node->values[0].text : std::string_view{};
}

// A list's error with the list's name before it.
Status named(std::string_view list, const Status& status) {
    if (status) return status;
    return fail(std::string(list) + ": " + status.error().message);
}

Status appendPoints(const FbxNode& vertices, FbxDecodedLists& lists, MeshAssembly& assembly, FbxBudget& budget,
                    int& added) {
    // Taken from the declaration. Decoding fails unless the list holds exactly this many, so the
    // loop below can index xyz by count.
    const std::uint64_t numbers = declaredItems(vertices);
    if (numbers % 3 != 0) return fail("Vertices holds " + std::to_string(numbers) + " numbers, not three per point");
    const std::uint64_t count = numbers / 3;
    // Point indices are ints. Keeping the total within INT_MAX also keeps base + point in
    // appendPolygons from overflowing.
    if (count > static_cast<std::uint64_t>(INT_MAX - assembly.pointCount()))
        return fail("Vertices: more points than one mesh can hold");
    auto xyz = lists.takeNumbers(vertices);
    if (!xyz) return fail("Vertices: " + xyz.error().message);
    if (Status room = budget.claimItems<Point3>(count); !room) return named("Vertices", room);
    Status room = assembly.reserveMore(static_cast<std::size_t>(count));
    if (!room) return room;
    // Points are narrowed to float in blocks of 1024, which spares a second list of full size:
    // 2500 points go as 1024, 1024 and 452.
    float chunk[3 * 1024];
    for (std::size_t first = 0; first < count; first += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, count - first);
        const double* from = xyz->data() + 3 * first;
        for (std::size_t i = 0; i < 3 * n; ++i) chunk[i] = static_cast<float>(from[i]);
        // The doubles are finite once decoded, but one such as 1e39 is too large for a float, so
        // the check is made after narrowing. A block is added only when all of it passes.
        for (std::size_t i = 0; i < 3 * n; i += 3)
            if (!std::isfinite(chunk[i]) || !std::isfinite(chunk[i + 1]) || !std::isfinite(chunk[i + 2]))
                return fail("Vertices: point " + std::to_string(first + i / 3) + " is not finite as a float");
        assembly.addPoints(chunk, n);
    }
    added = static_cast<int>(count);
    return {};
}

Status appendPolygons(const FbxNode& polygons, FbxDecodedLists& lists, int base, int count, MeshAssembly& assembly,
                      FbxBudget& budget) {
    auto indices = lists.takeIntegers(polygons);
    if (!indices) return fail("PolygonVertexIndex: " + indices.error().message);
    const std::size_t corners = indices->size();
    // At most a face for every three corners.
    if (Status room = budget.claimItems<int>(corners + corners / 3); !room) return named("PolygonVertexIndex", room);
    assembly.reserveFaces(corners / 3, corners);
    std::vector<int> face;
    for (std::size_t corner = 0; corner < corners; ++corner) {
        const std::int32_t stored = indices.value()[corner];
        const bool closes = stored < 0;
        // A negative entry closes its polygon and holds the complement of the index. With base 10,
        // the entries 0, 1, 2, -4 make the face 10, 11, 12, 13, as ~-4 is 3. The complement of a
        // negative number is never negative, so only the upper bound needs a test.
        const std::int32_t point = closes ? ~stored : stored;
        if (point >= count)
            return fail("PolygonVertexIndex: corner " + std::to_string(corner) + " uses control point " +
                        std::to_string(point) + ", but there are " + std::to_string(count));
        face.push_back(base + point);
        if (!closes) continue;
        // A polygon of one or two corners is dropped without an error, though its indices are
        // checked like the others. That keeps the faces within the corners / 3 reserved above.
        if (face.size() >= 3) assembly.addFace(face.data(), static_cast<int>(face.size()));
        face.clear();
    }
    if (!face.empty()) return fail("PolygonVertexIndex: its last polygon does not close (no negative index ends it)");
    return {};
}

// One colour per control point, or nothing when the file maps them another way.
Status appendColors(const FbxNode& geometry, FbxDecodedLists& lists, int base, int count, MeshAssembly& assembly,
                    FbxBudget& budget, bool& cornerColors) {
    const FbxNode* layer = geometry.child("LayerElementColor");
    if (!layer) return {};
    const std::string_view mapping = textOf(layer->child("MappingInformationType"));
    // Reported to the caller because colours per corner are skipped without an error.
    cornerColors = mapping == "ByPolygonVertex";
    if (mapping != "ByControlPoint" && mapping != "ByVertice" && mapping != "ByVertex") return {};
    const std::string_view reference = textOf(layer->child("ReferenceInformationType"));
    bool indexed = reference == "IndexToDirect" || reference == "Index";
    if (!indexed && reference != "Direct") return {};
    const FbxNode* colorsNode = layer->child("Colors");
    if (!colorsNode) return fail("LayerElementColor has no Colors");
    auto colors = lists.takeNumbers(*colorsNode);
    if (!colors) return fail("LayerElementColor Colors: " + colors.error().message);
    if (colors->size() % 4 != 0)
        return fail("LayerElementColor Colors holds " + std::to_string(colors->size()) + " numbers, not four per colour");
    const std::size_t colorCount = colors->size() / 4;
    const auto points = static_cast<std::size_t>(count);
    std::vector<std::int32_t> index;
    // Some writers say IndexToDirect and give no index: the colours are direct.
    const FbxNode* indexNode = indexed ? layer->child("ColorIndex") : nullptr;
    // From here on indexed means that an index is present, not just that the file announces one.
    indexed = indexNode != nullptr;
    if (indexed) {
        auto read = lists.takeIntegers(*indexNode);
        if (!read) return fail("LayerElementColor ColorIndex: " + read.error().message);
        index = std::move(read.value());
    }
    // The match must be exact. For 8 points an index needs 8 entries, however many colours it
    // picks from, while direct colours must themselves number 8.
    const std::size_t given = indexed ? index.size() : colorCount;
    if (given != points)
        return fail("LayerElementColor gives " + std::to_string(given) + " colours for " + std::to_string(points) +
                    " control points");
    if (Status room = budget.claimItems<MColor>(points + 1); !room) return named("LayerElementColor", room);
    for (std::size_t v = 0; v < points; ++v) {
        const std::int64_t c = indexed ? index[v] : static_cast<std::int64_t>(v);
        // An index of -1 is an error like one past the last colour; it does not mark a point
        // without colour.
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

// Gives the first reason why the geometry has nothing to build, or an empty string when both lists
// declare items. It decodes nothing.
std::string emptyGeometryReason(const FbxNode& geometry) {
    const FbxNode* vertices = geometry.child("Vertices");
    const FbxNode* polygons = geometry.child("PolygonVertexIndex");
    if (!vertices) return "it has no Vertices";
    if (declaredItems(*vertices) == 0) return "its Vertices are empty";
    if (!polygons) return "it has no PolygonVertexIndex";
    if (declaredItems(*polygons) == 0) return "its PolygonVertexIndex is empty";
    return {};
}

// Colour lists are not queued: appendColors takes them only when their mapping is one it can use,
// and they are decoded at that point.
void addGeometryLists(const FbxNode& geometry, FbxDecodedLists& lists) {
    if (const FbxNode* vertices = geometry.child("Vertices")) lists.addNumbers(*vertices);
    if (const FbxNode* polygons = geometry.child("PolygonVertexIndex")) lists.addIntegers(*polygons);
}

// Call once per geometry for the same lists, since a list may be taken only once. A failure
// returns at once and takes back nothing that earlier steps added to assembly.
Result<AppendedGeometry> appendGeometry(const FbxNode& geometry, FbxDecodedLists& lists, MeshAssembly& assembly,
                                        FbxBudget& budget) {
    // Must be read before appendPoints runs, or it would count the new points too and shift every
    // index.
    const int base = assembly.pointCount();
    AppendedGeometry appended;
    const FbxNode* vertices = geometry.child("Vertices");
    const FbxNode* polygons = geometry.child("PolygonVertexIndex");
    if (!vertices) return fail("it has no Vertices");
    if (!polygons) return fail("it has no PolygonVertexIndex");
    Status read = appendPoints(*vertices, lists, assembly, budget, appended.pointCount);
    // The point count passed here is the one appendPoints has just set, so this step depends on
    // that one having succeeded.
    if (read) read = appendPolygons(*polygons, lists, base, appended.pointCount, assembly, budget);
    if (read)
        read = appendColors(geometry, lists, base, appended.pointCount, assembly, budget, appended.cornerColorsSkipped);
    if (!read) return read.error();
    return appended;
}

}  // namespace host::fbx
