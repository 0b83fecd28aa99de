#include "formats/reviewpage/ReviewPageData.h"

#include <cmath>

#include "base/FloatText.h"
#include "scene/ColorEncoding.h"
#include "scene/MeshTriangles.h"
#include "scene/Node.h"

namespace host {

ReviewMesh reviewMesh(const MeshShape& shape) {
    const Mesh& mesh = shape.mesh();
    ReviewMesh out;
    out.name = shape.fullPathName();
    const Matrix4 world = shape.worldMatrix();
    out.points.reserve(mesh.points().size());
    for (const Point3& p : mesh.points()) out.points.push_back(world.transformPoint(p));
    out.triangles = meshTriangles(mesh);
    if (mesh.coloredVertexCount() > 0) {
        out.colours.resize(static_cast<std::size_t>(mesh.vertexCount()) * 4, 0);
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            if (!mesh.hasColor(v)) continue;
            const MColor& c = mesh.color(v);
            std::uint8_t* to = &out.colours[static_cast<std::size_t>(v) * 4];
            to[0] = colorByte(c.r);
            to[1] = colorByte(c.g);
            to[2] = colorByte(c.b);
            to[3] = 255;
        }
    }
    return out;
}

Result<std::vector<TintedWeight>> tintedWeights(const Mesh& mesh) {
    std::vector<TintedWeight> weights;
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        if (!mesh.hasColor(v)) continue;
        const MColor& c = mesh.color(v);
        // Red and blue differ in their blue channel, so a colour is on one
        // side or on neither.
        if (c.a == 1.0f && c.r == 1.0f && c.b == 0.0f && c.g <= 1.0f)
            weights.push_back({v, 1.0f - c.g, false});
        else if (c.a == 1.0f && c.b == 1.0f && c.g == 0.0f && c.r <= 1.0f)
            weights.push_back({v, c.r - 1.0f, true});
        else
            return fail("vertex " + std::to_string(v) + " has the colour " + floatText(c.r) + " " + floatText(c.g) +
                        " " + floatText(c.b) + " " + floatText(c.a) + ", which is not on the ramp of skinTint");
    }
    return weights;
}

}  // namespace host
