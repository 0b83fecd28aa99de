// The scene's meshes as glTF 2.0: one node per mesh shape, placed where the
// shape sits in the world, with its points in their own order, its faces
// as triangles and its colours as linear COLOR_0 (the neutral grey where a
// vertex has none, as PLY and pictures show it) on an unlit white
// material, so viewers show the ramp as the host does.
//
// The JSON is small and made with nlohmann-json; the binary data, nearly
// all of the file, is laid out first and then written once, straight from
// the meshes into the file's bytes: no buffer is copied on the way.
#include <algorithm>
#include <cstring>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/Base64.h"
#include "formats/gltf/GltfWriter.h"
#include "scene/ColorEncoding.h"
#include "scene/MeshTriangles.h"
#include "scene/Scene.h"

namespace host {

namespace {

using nlohmann::json;

constexpr const char* kUnlit = "KHR_materials_unlit";
constexpr int kFloat = 5126, kUnsignedInt = 5125;
constexpr int kVertexData = 34962, kIndexData = 34963;

// glTF text is UTF-8; bytes that are not become '?' rather than fail the save.
std::string validUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

// A mesh shape's part of the binary data: where each of its arrays goes.
struct ShapeLayout {
    const MeshShape* shape;
    std::size_t triangleCorners;
    std::size_t positions, colors, indices;  // byte offsets in the buffer
};

std::size_t triangleCornerCount(const Mesh& mesh) {
    std::size_t corners = 0;
    for (int f = 0; f < mesh.faceCount(); ++f) corners += static_cast<std::size_t>(mesh.faceSize(f) - 2) * 3;
    return corners;
}

class GltfDocument {
public:
    explicit GltfDocument(const Scene& scene) {
        for (const auto& node : scene.nodes())
            if (const MeshShape* shape = node->asMesh()) {
                const Mesh& mesh = shape->mesh();
                const auto vertices = static_cast<std::size_t>(mesh.vertexCount());
                ShapeLayout layout{shape, triangleCornerCount(mesh), 0, 0, 0};
                layout.positions = take(vertices * 12);
                layout.colors = take(vertices * 16);
                layout.indices = take(layout.triangleCorners * 4);
                layouts_.push_back(layout);
            }
    }

    std::size_t bufferSize() const { return bufferSize_; }

    // The JSON, its one buffer given by uri (none in a .glb).
    json describe(const std::string* uri) const {
        json accessors = json::array(), views = json::array(), meshes = json::array(), nodes = json::array();
        json roots = json::array();
        for (const ShapeLayout& layout : layouts_) {
            const Mesh& mesh = layout.shape->mesh();
            const auto vertices = static_cast<std::size_t>(mesh.vertexCount());
            const auto view = [&](std::size_t offset, std::size_t length, int target) {
                views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}, {"target", target}});
                return views.size() - 1;
            };
            const auto accessor = [&](std::size_t viewIndex, int componentType, const char* type, std::size_t count) {
                accessors.push_back({{"bufferView", viewIndex}, {"componentType", componentType}, {"type", type},
                                     {"count", count}});
                return accessors.size() - 1;
            };
            const std::size_t positions = accessor(view(layout.positions, vertices * 12, kVertexData), kFloat, "VEC3", vertices);
            addBounds(accessors[positions], mesh.points());
            const std::size_t colors = accessor(view(layout.colors, vertices * 16, kVertexData), kFloat, "VEC4", vertices);
            const std::size_t indices = accessor(view(layout.indices, layout.triangleCorners * 4, kIndexData), kUnsignedInt,
                                                 "SCALAR", layout.triangleCorners);
            meshes.push_back({{"name", validUtf8(layout.shape->name())},
                              {"primitives", json::array({{{"attributes", {{"POSITION", positions}, {"COLOR_0", colors}}},
                                                           {"indices", indices},
                                                           {"material", 0},
                                                           {"mode", 4}}})}});
            // Named after the shape's transform, so that reading the file
            // back gives the same transform and shape names.
            json node = {{"name", validUtf8(layout.shape->parent() ? layout.shape->parent()->name() : layout.shape->name())},
                         {"mesh", meshes.size() - 1}};
            const Matrix4 world = layout.shape->worldMatrix();
            if (!world.isIdentity()) node["matrix"] = world.m;
            roots.push_back(nodes.size());
            nodes.push_back(std::move(node));
        }
        json buffer = {{"byteLength", bufferSize_}};
        if (uri) buffer["uri"] = *uri;
        json material = {{"name", "vertexColors"},
                         {"pbrMetallicRoughness", {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}},
                         {"doubleSided", true},
                         {"extensions", {{kUnlit, json::object()}}}};
        // Arrays of one element spelled out: braces around one json value
        // copy it on some compilers rather than make an array of it.
        json scene = {{"nodes", roots}};
        json document = {{"asset", {{"version", "2.0"}, {"generator", "skinhost"}}},
                         {"extensionsUsed", json::array({kUnlit})},
                         {"materials", json::array({material})},
                         {"scene", 0},
                         {"scenes", json::array({scene})},
                         {"nodes", nodes},
                         {"meshes", meshes},
                         {"accessors", accessors},
                         {"bufferViews", views}};
        if (bufferSize_ > 0) document["buffers"] = json::array({buffer});
        return document;
    }

    // The buffer's bytes, written to `to` (bufferSize() of them).
    void writeBuffer(unsigned char* to) const {
        for (const ShapeLayout& layout : layouts_) {
            const Mesh& mesh = layout.shape->mesh();
            const std::vector<Point3>& points = mesh.points();
            static_assert(sizeof(Point3) == 3 * sizeof(float), "points are stored as packed xyz floats");
            if (!points.empty()) std::memcpy(to + layout.positions, points.data(), points.size() * sizeof(Point3));
            writeColors(mesh, to + layout.colors);
            unsigned char* index = to + layout.indices;
            forEachTriangle(mesh, [&](int a, int b, int c) {
                const std::uint32_t corners[3] = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                                  static_cast<std::uint32_t>(c)};
                std::memcpy(index, corners, sizeof corners);
                index += sizeof corners;
            });
        }
    }

private:
    std::size_t take(std::size_t bytes) {
        const std::size_t offset = bufferSize_;
        bufferSize_ += bytes;  // every array is of 4-byte values: alignment holds
        return offset;
    }

    // Linear and clamped; neighbours mostly share a channel's value, so the
    // last conversion is kept.
    static void writeColors(const Mesh& mesh, unsigned char* to) {
        float lastIn[3] = {-1, -1, -1};
        float lastOut[3] = {0, 0, 0};
        const auto linear = [&](int channel, float display) {
            if (display != lastIn[channel]) {
                lastIn[channel] = display;
                lastOut[channel] = displayToLinear(display);
            }
            return lastOut[channel];
        };
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            const MColor c = clampedColor(mesh.hasColor(v) ? mesh.color(v) : kUncoloredColor);
            const float values[4] = {linear(0, c.r), linear(1, c.g), linear(2, c.b), c.a};
            std::memcpy(to, values, sizeof values);
            to += sizeof values;
        }
    }

    static void addBounds(json& accessor, const std::vector<Point3>& points) {
        if (points.empty()) return;
        float low[3] = {points[0].x, points[0].y, points[0].z};
        float high[3] = {low[0], low[1], low[2]};
        for (const Point3& p : points) {
            const float xyz[3] = {p.x, p.y, p.z};
            for (std::size_t k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], xyz[k]);
                high[k] = std::max(high[k], xyz[k]);
            }
        }
        accessor["min"] = {low[0], low[1], low[2]};
        accessor["max"] = {high[0], high[1], high[2]};
    }

    std::vector<ShapeLayout> layouts_;
    std::size_t bufferSize_ = 0;
};

void appendWord(std::string& out, std::uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

std::string textOf(const json& document) { return document.dump(-1, ' ', false, json::error_handler_t::replace); }

// A .gltf: the buffer as a base64 data URI, encoded straight into the text.
std::string gltfText(const GltfDocument& document) {
    const std::string placeholder = "data:";
    std::string text = textOf(document.describe(&placeholder));
    if (document.bufferSize() == 0) return text;
    // The placeholder is the buffer's uri, the first string "data:" of the
    // text (the keys are sorted: every name comes after "buffers"); the
    // rest of the data URI goes right after it.
    const std::size_t at = text.find("\"data:\"") + 6;
    const std::string_view media = "application/octet-stream;base64,";
    const std::size_t encoded = base64Length(document.bufferSize());
    std::string out;
    out.resize(text.size() + media.size() + encoded);
    char* to = out.data();
    std::memcpy(to, text.data(), at);
    std::memcpy(to + at, media.data(), media.size());
    // The bytes go at the end of their text's room and become it in place.
    char* base64 = to + at + media.size();
    document.writeBuffer(reinterpret_cast<unsigned char*>(base64 + encoded - document.bufferSize()));
    encodeBase64InPlace(base64, document.bufferSize());
    std::memcpy(base64 + encoded, text.data() + at, text.size() - at);
    return out;
}

// A .glb: header, JSON chunk (padded with spaces), binary chunk.
Result<std::string> glbBytes(const GltfDocument& document) {
    std::string text = textOf(document.describe(nullptr));
    while (text.size() % 4 != 0) text += ' ';
    const std::size_t binary = document.bufferSize();
    const std::uint64_t total = 12 + 8 + text.size() + (binary > 0 ? 8 + binary : 0);
    if (total > 0xFFFFFFFFull) return fail("the scene is too large for a .glb file (4 GB at most)");
    std::string out;
    out.reserve(static_cast<std::size_t>(total));
    out += "glTF";
    appendWord(out, 2);
    appendWord(out, static_cast<std::uint32_t>(total));
    appendWord(out, static_cast<std::uint32_t>(text.size()));
    out += "JSON";
    out += text;
    if (binary > 0) {
        appendWord(out, static_cast<std::uint32_t>(binary));
        out.append("BIN\0", 4);
        const std::size_t start = out.size();
        out.resize(start + binary);
        document.writeBuffer(reinterpret_cast<unsigned char*>(out.data() + start));
    }
    return out;
}

}  // namespace

Result<std::string> writeGltfScene(const Scene& scene, bool binary) {
    // The one place where nlohmann-json's and the allocator's exceptions
    // become our errors.
    try {
        const GltfDocument document(scene);
        if (binary) return glbBytes(document);
        return gltfText(document);
    } catch (const std::exception& e) {
        return fail(std::string("cannot write glTF: ") + e.what());
    }
}

}  // namespace host
