/*
 * Builds a mesh from the values read for one node, or fails with a single message that spells out
 * the place. Reading only notes problems in the draft, so the checks run here in a fixed order,
 * and a noted problem is told once the checks before it have passed. Points and faces are moved
 * into the mesh, which leaves the draft fit for one conversion; colours are set on the finished
 * mesh.
 */
#include "formats/json/MeshFromDraft.h"

#include <climits>
#include <vector>

namespace host::jsonscene {

namespace {

Problem applyColours(Part<Colours>& part, Mesh& mesh, const JsonPlace& at) {
    if (part.problem) return part.problem;
    const Colours& colours = part.value;
    const IndexColumn& vertices = colours.vertices;
    const auto vertexCount = static_cast<std::size_t>(mesh.vertexCount());
    std::vector<bool> seen(vertexCount);
    // Entries before the stop are whole; the stopping entry's vertex is
    // there when its problem is on a colour channel.
    for (std::size_t e = 0; e < vertices.values.size(); ++e) {
        const JsonPlace entryAt = at.item(e);
        // The range check has to come first, as the vertex is used as an index into seen just
        // below.
        if (!vertices.inRange(e, vertexCount)) return problemAt(entryAt.item(0), outOfRange(vertices.text(e), vertexCount));
        const int vertex = vertices.values[e];
        if (seen[static_cast<std::size_t>(vertex)])
            return problemAt(entryAt, "vertex " + std::to_string(vertex) + " has a colour already");
        seen[static_cast<std::size_t>(vertex)] = true;
    }
    // Told only now, so that a bad vertex in an earlier entry, or in the stopping entry itself,
    // comes first.
    if (vertices.stopped()) return vertices.stop;
    // Without a stop, vertices and colors have one element for each entry, so e fits both.
    for (std::size_t e = 0; e < vertices.values.size(); ++e) mesh.setColor(vertices.values[e], colours.colors[e]);
    return std::nullopt;
}

}  // namespace

Result<Mesh> meshFromDraft(NodeDraft& node, const JsonPlace& at) {
    if (!node.points.present) return fail(*problemAt(at, "\"points\" is missing"));
    if (node.points.problem) return fail(*node.points.problem);
    const JsonPlace facesAt = at.member("faces");
    if (!node.faces.present) return fail(*problemAt(at, "\"faces\" is missing"));
    if (node.faces.problem) return fail(*node.faces.problem);
    Faces& faces = node.faces.value;
    // starts holds a 0 from the outset, so size 1 means no whole face was read. If reading
    // stopped, that problem is told further down instead.
    if (faces.starts.size() == 1 && !faces.corners.stopped())
        return fail(*problemAt(facesAt, "a mesh needs at least one face"));
    std::vector<Point3>& points = node.points.value;
    if (points.size() > static_cast<std::size_t>(INT_MAX))
        return fail(*problemAt(at.member("points"), "more points than a mesh can hold"));

    const IndexColumn& corners = faces.corners;
    const std::size_t checked = corners.stopped() ? corners.stopAt : corners.values.size();
    std::size_t face = 0;
    const Problem outside = corners.firstOutOfRange(checked, points.size(), [&](std::size_t c, const std::string& what) {
        // A corner past the last whole face is in the face that stopped.
        while (face + 1 < faces.starts.size() && static_cast<std::size_t>(faces.starts[face + 1]) <= c) ++face;
        // With starts 0, 4, 7, corner 5 moves face on to 1 and is told as faces[1][1].
        return problemAt(facesAt.item(face).item(c - static_cast<std::size_t>(faces.starts[face])), what);
    });
    if (outside) return fail(*outside);
    if (corners.stopped()) return fail(*corners.stop);

    auto mesh = Mesh::fromFlatFaces(std::move(points), std::move(faces.starts), std::move(faces.corners.values));
    if (!mesh) return fail(*problemAt(facesAt, mesh.error().message));
    if (node.colors.present) {
        if (Problem problem = applyColours(node.colors, mesh.value(), at.member("colors"))) return fail(*problem);
    }
    return mesh;
}

}  // namespace host::jsonscene
