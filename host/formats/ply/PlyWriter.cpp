/*
 * Joins the scene's meshes into one binary PLY held in a string. The header has to state the
 * vertex and face totals before the data, so a first pass counts them and collects the shapes, and
 * later passes append the vertices and then the faces. The passes must visit the shapes in the
 * same order and split long polygons by the same rule, or counts and indices no longer fit the
 * data.
 */
#include "formats/ply/PlyWriter.h"

#include <algorithm>
#include <cstring>

#include "scene/ColorEncoding.h"
#include "scene/MeshTriangles.h"
#include "scene/Scene.h"

namespace host {

namespace {

// Appends the value's raw bytes, reversed on a big-endian machine so that the output matches the
// format line of the header.
template <typename T>
void put(std::string& out, T value) {
    static_assert(sizeof(float) == 4, "PLY floats are 4 bytes");
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    std::reverse(bytes, bytes + sizeof(T));
#endif
    out.append(bytes, sizeof(T));
}

}  // namespace

Result<std::string> writePlyScene(const Scene& scene) {
    std::vector<const MeshShape*> shapes;
    std::size_t vertexCount = 0;
    // Counts faces as written, not as stored: a polygon of 300 corners adds 298 triangles.
    std::size_t faceCount = 0;
    for (const auto& node : scene.nodes())
        if (const MeshShape* shape = node->asMesh()) {
            shapes.push_back(shape);
            vertexCount += static_cast<std::size_t>(shape->mesh().vertexCount());
            // A list's length is one byte: longer polygons go as fans.
            for (int f = 0; f < shape->mesh().faceCount(); ++f)
                faceCount += shape->mesh().faceSize(f) <= 255 ? 1 : static_cast<std::size_t>(shape->mesh().faceSize(f) - 2);
        }
    if (shapes.empty()) return fail("the scene has no mesh to save");
    // Vertex indices are written as signed 32-bit integers, and offset below adds up to this
    // total.
    if (vertexCount > 0x7fffffff) return fail("too many vertices for one PLY file");

    std::string out = "ply\nformat binary_little_endian 1.0\ncomment written by skinhost\n"
                      "element vertex " + std::to_string(vertexCount) +
                      "\nproperty float x\nproperty float y\nproperty float z\n"
                      "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
                      "element face " + std::to_string(faceCount) +
                      "\nproperty list uchar int vertex_indices\nend_header\n";
    // A vertex takes 16 bytes, three floats and four colour bytes. The 17 for a face fits a quad,
    // one length byte and four indices; other sizes only make the estimate less exact.
    out.reserve(out.size() + vertexCount * 16 + faceCount * 17);
    for (const MeshShape* shape : shapes) {
        const Mesh& mesh = shape->mesh();
        const Matrix4 world = shape->worldMatrix();
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            const Point3 p = world.transformPoint(mesh.points()[static_cast<std::size_t>(v)]);
            put(out, p.x);
            put(out, p.y);
            put(out, p.z);
            const MColor& c = mesh.hasColor(v) ? mesh.color(v) : kUncoloredColor;
            for (float channel : {c.r, c.g, c.b, c.a}) out += static_cast<char>(colorByte(channel));
        }
    }
    // The number of vertices in the meshes before this one: after a mesh of 8, vertex 2 of the
    // next is written as 10.
    std::int32_t offset = 0;
    for (const MeshShape* shape : shapes) {
        const Mesh& mesh = shape->mesh();
        const auto corner = [&](int f, int c) {
            return offset + mesh.faceVertices()[static_cast<std::size_t>(mesh.faceStart(f) + c)];
        };
        for (int f = 0; f < mesh.faceCount(); ++f) {
            const int size = mesh.faceSize(f);
            if (size <= 255) {
                out += static_cast<char>(size);
                for (int c = 0; c < size; ++c) put<std::int32_t>(out, corner(f, c));
                continue;
            }
            // The callback gets vertex numbers of the mesh, so only offset is added. It has to run
            // size - 2 times to agree with the face count in the header.
            forEachFanTriangle(mesh, f, [&](int a, int b, int c) {
                out += static_cast<char>(3);
                for (int k : {a, b, c}) put<std::int32_t>(out, offset + k);
            });
        }
        offset += mesh.vertexCount();
    }
    return out;
}

}  // namespace host
