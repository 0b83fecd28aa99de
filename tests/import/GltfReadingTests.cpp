// glTF accessors read exactly: a small file made here holds what the test
// models lack (byte indices, normalised weights, a second JOINTS/WEIGHTS
// set, sparse accessors with and without a base), and broken variants of it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "files/SceneFiles.h"
#include "formats/json/SceneJsonWriter.h"
#include "scene/ColorEncoding.h"
#include "scene/Scene.h"
#include "support/GltfFixtures.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

using nlohmann::json;

std::string bytesOf(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Builds one buffer and its views, 4-byte aligned.
class BufferBuilder {
public:
    template <typename T>
    int view(std::initializer_list<T> values) {
        while (bytes_.size() % 4) bytes_.push_back(0);
        const std::size_t start = bytes_.size();
        for (T v : values) {
            unsigned char raw[sizeof(T)];
            std::memcpy(raw, &v, sizeof(T));
            bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
        }
        views_.push_back({{"buffer", 0}, {"byteOffset", start}, {"byteLength", bytes_.size() - start}});
        return static_cast<int>(views_.size()) - 1;
    }
    void pad(std::size_t zeros) { bytes_.resize(bytes_.size() + zeros, 0); }
    json buffers() const { return json::array({{{"byteLength", bytes_.size()}, {"uri", dataUriOf(bytesOf(bytes_))}}}); }
    const json& views() const { return views_; }

private:
    std::vector<unsigned char> bytes_;
    json views_ = json::array();
};

constexpr int kUByte = 5121, kUShort = 5123, kFloat = 5126;

// Translations as glTF matrices, column by column.
std::vector<float> moved(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// A quad skinned to joints a, b, c at rest (each joint's inverse bind
// matrix undoes its world matrix); padding adds a view of that many zero
// bytes that nothing uses.
json accessorTestFile(std::size_t padding = 0) {
    BufferBuilder buffer;
    const int positions = buffer.view<float>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    const int movedIndex = buffer.view<std::uint8_t>({1});
    const int movedPoint = buffer.view<float>({2, 0, 0});
    const int indices = buffer.view<std::uint8_t>({0, 1, 2, 0, 2, 3});
    const int joints0 = buffer.view<std::uint8_t>({0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    const int weights0 = buffer.view<std::uint8_t>({255, 0, 0, 0, 128, 127, 0, 0, 51, 0, 0, 0, 0, 0, 0, 0});
    const int joints1 = buffer.view<std::uint16_t>({0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0});
    const int weights1 = buffer.view<float>({0, 0, 0, 0, 0, 0, 0, 0, 0.8f, 0, 0, 0, 0, 0, 0, 0});
    const int colorIndex = buffer.view<std::uint16_t>({3, 0});
    const int colorValue = buffer.view<float>({1.0f, 0.2140411f, 0.0f});
    const int inverseBinds = buffer.view<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                                 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1,
                                                 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1});
    const auto sparse = [](int indexView, int indexType, int valueView) {
        return json{{"count", 1},
                    {"indices", {{"bufferView", indexView}, {"componentType", indexType}}},
                    {"values", {{"bufferView", valueView}}}};
    };
    json accessors = json::array({
        {{"bufferView", positions}, {"componentType", kFloat}, {"count", 4}, {"type", "VEC3"},
         {"sparse", sparse(movedIndex, kUByte, movedPoint)}},
        {{"bufferView", indices}, {"componentType", kUByte}, {"count", 6}, {"type", "SCALAR"}},
        {{"bufferView", joints0}, {"componentType", kUByte}, {"count", 4}, {"type", "VEC4"}},
        {{"bufferView", weights0}, {"componentType", kUByte}, {"normalized", true}, {"count", 4}, {"type", "VEC4"}},
        {{"bufferView", joints1}, {"componentType", kUShort}, {"count", 4}, {"type", "VEC4"}},
        {{"bufferView", weights1}, {"componentType", kFloat}, {"count", 4}, {"type", "VEC4"}},
        {{"componentType", kFloat}, {"count", 4}, {"type", "VEC3"}, {"sparse", sparse(colorIndex, kUShort, colorValue)}},
        {{"bufferView", inverseBinds}, {"componentType", kFloat}, {"count", 3}, {"type", "MAT4"}},
    });
    buffer.pad(padding);
    json primitive = {{"attributes",
                       {{"POSITION", 0}, {"JOINTS_0", 2}, {"WEIGHTS_0", 3}, {"JOINTS_1", 4}, {"WEIGHTS_1", 5}, {"COLOR_0", 6}}},
                      {"indices", 1}};
    return {{"asset", {{"version", "2.0"}}},
            {"scenes", json::array({{{"nodes", {0, 1}}}})},
            {"nodes", json::array({{{"name", "quad"}, {"mesh", 0}, {"skin", 0}},
                                   {{"name", "a"}, {"children", {2}}},
                                   {{"name", "b"}, {"children", {3}}, {"translation", {0, 1, 0}}},
                                   {{"name", "c"}}})},
            {"meshes", json::array({{{"primitives", json::array({primitive})}}})},
            {"skins", json::array({{{"joints", {1, 2, 3}}, {"inverseBindMatrices", 7}}})},
            {"accessors", accessors},
            {"bufferViews", buffer.views()},
            {"buffers", buffer.buffers()}};
}

// The matrices one after another, as an accessor holds them.
std::vector<float> joined(std::initializer_list<std::vector<float>> matrices) {
    std::vector<float> all;
    for (const auto& m : matrices) all.insert(all.end(), m.begin(), m.end());
    return all;
}

// A new accessor of values in a buffer of their own; its index.
template <typename T>
std::size_t addAccessor(json& file, const std::vector<T>& values, int componentType, const char* type,
                        std::size_t components) {
    std::string bytes(values.size() * sizeof(T), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    file["buffers"].push_back({{"byteLength", bytes.size()}, {"uri", dataUriOf(bytes)}});
    file["bufferViews"].push_back({{"buffer", file["buffers"].size() - 1}, {"byteLength", bytes.size()}});
    file["accessors"].push_back({{"bufferView", file["bufferViews"].size() - 1}, {"componentType", componentType},
                                 {"count", values.size() / components}, {"type", type}});
    return file["accessors"].size() - 1;
}

// Points skin 0 at inverse bind matrices in a buffer of their own.
void useInverseBinds(json& file, const std::vector<float>& matrices) {
    file["skins"][0]["inverseBindMatrices"] = addAccessor(file, matrices, kFloat, "MAT4", 16);
}

std::string writeFile(const std::string& folder, const std::string& name, const std::string& content) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(GltfReadingTest, AccessorsAreReadExactly) {
    const std::string path = writeFile(scratchFolder("GltfAccessors"), "quad.gltf", accessorTestFile().dump());
    auto scene = host::readSceneFile(path);
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    const host::SkinCluster& cluster = *scene.value()->find("skinCluster1").value()->asSkinCluster();
    ASSERT_EQ(cluster.influences().size(), 3u);
    EXPECT_EQ(cluster.influences()[1]->fullPathName(), "|a|b");
    EXPECT_EQ(cluster.influences()[1]->localMatrix().m[13], 1.0f);

    const host::Mesh& mesh = cluster.geometry()->mesh();
    EXPECT_EQ(cluster.geometry()->fullPathName(), "|quad|quadShape");
    ASSERT_EQ(mesh.vertexCount(), 4);
    EXPECT_EQ(mesh.points()[1].x, 2.0f) << "the sparse value replaces the base";
    EXPECT_EQ(mesh.points()[2].x, 1.0f);
    EXPECT_EQ(mesh.faceCount(), 2);
    EXPECT_EQ(mesh.faceVertices(), (std::vector<int>{0, 1, 2, 0, 2, 3}));

    const host::SkinWeights& w = cluster.weights();
    EXPECT_FLOAT_EQ(w.weight(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(w.weight(1, 0), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(w.weight(1, 1), 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(w.weight(2, 1), 0.2f);
    EXPECT_FLOAT_EQ(w.weight(2, 2), 0.8f) << "from the second set";
    EXPECT_EQ(w.entryCount(), 5u) << "zero weights are not stored";

    // Sparse without a base: zeros, with vertex 3 given; linear to display.
    EXPECT_EQ(mesh.coloredVertexCount(), 4);
    EXPECT_EQ(mesh.color(0), MColor(0, 0, 0, 1));
    EXPECT_NEAR(mesh.color(3).g, 0.5f, 1e-5f);
    EXPECT_EQ(mesh.color(3).r, 1.0f);
}

// Strips and fans become triangles, each strip triangle after the first
// turned back to face the same way; without indices, the vertices in
// order are the indices.
TEST(GltfReadingTest, StripsAndFansBecomeTriangles) {
    const struct {
        const char* what;
        int mode;
        std::vector<std::uint8_t> indices;  // none: the vertices in order
        std::vector<int> corners;
    } rows[] = {
        {"a strip", 5, {0, 1, 3, 2}, {0, 1, 3, 3, 1, 2}},
        {"a fan", 6, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
        {"a strip without indices", 5, {}, {0, 1, 2, 2, 1, 3}},
        {"triangles without indices, one vertex left over", 4, {}, {0, 1, 2}},
    };
    const std::string folder = scratchFolder("GltfStrips");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        json file = accessorTestFile();
        json& primitive = file["meshes"][0]["primitives"][0];
        primitive["mode"] = row.mode;
        if (row.indices.empty()) {
            primitive.erase("indices");
        } else {
            primitive["indices"] = addAccessor(file, row.indices, kUByte, "SCALAR", 1);
        }
        auto scene = host::readSceneFile(writeFile(folder, "strip.gltf", file.dump()));
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        EXPECT_EQ(scene.value()->find("quadShape").value()->asMesh()->mesh().faceVertices(), row.corners);
    }
}

struct BrokenVariant {
    const char* what;
    void (*damage)(json& file);
    const char* error;  // after the file's name
};

// glTF JSON is told from the host's JSON in the pass that reads the file:
// its top-level "asset", wherever it comes, hands the file to the glTF reader.
TEST(GltfReadingTest, AGltfFileIsKnownByItsAssetWhereverItComes) {
    json file = accessorTestFile();
    const json asset = file["asset"];
    file.erase("asset");
    const std::string text = file.dump();
    const std::string assetLast = text.substr(0, text.size() - 1) + ", \"asset\": " + asset.dump() + "}";
    const std::string path = writeFile(scratchFolder("GltfAssetLast"), "late.gltf", assetLast);
    auto scene = host::readSceneFile(path);
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    EXPECT_TRUE(scene.value()->find("skinCluster1").ok());
}

TEST(GltfReadingTest, BrokenAccessorsAndNodesAreRefused) {
    const BrokenVariant rows[] = {
        {"an accessor past its view", [](json& f) { f["accessors"][1]["count"] = 7; },
         ": mesh 0 primitive 0: accessor 1 reaches past the end of buffer view"},
        {"a view past its buffer", [](json& f) { f["bufferViews"][0]["byteLength"] = 4000; },
         "buffer view 0 reaches past the end of its buffer"},
        {"a sparse index past the count", [](json& f) { f["accessors"][0]["sparse"]["count"] = 5; },
         ": mesh 0 primitive 0: accessor 0 has 5 sparse values for 4 elements"},
        {"a missing accessor", [](json& f) { f["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_1"] = 42; },
         "accessor 42 does not exist"},
        {"weights without joints", [](json& f) { f["meshes"][0]["primitives"][0]["attributes"].erase("JOINTS_1"); },
         "JOINTS_1 and WEIGHTS_1 must come together"},
        {"a joint slot beyond the skin",
         [](json& f) {
             f["skins"][0]["joints"] = {1, 2};
             f["accessors"][7]["count"] = 2;
         },
         ": mesh 0 with skin 0: weight for influence 2, but the cluster has 2 influences"},
        {"fewer inverse bind matrices than joints", [](json& f) { f["accessors"][7]["count"] = 2; },
         ": skin 0: inverseBindMatrices: accessor 7 holds 2 matrices for 3 joints"},
        {"inverse bind matrices that are no matrices", [](json& f) { f["accessors"][7]["type"] = "VEC4"; },
         ": skin 0: inverseBindMatrices: accessor 7 must hold MAT4 floats"},
        {"inverse bind matrices of bytes", [](json& f) { f["accessors"][7]["componentType"] = kUByte; },
         ": skin 0: inverseBindMatrices: accessor 7 must hold MAT4 floats"},
        {"inverse bind matrices past their view", [](json& f) { f["accessors"][7]["bufferView"] = 0; },
         ": skin 0: inverseBindMatrices: accessor 7 reaches past the end of buffer view 0"},
        {"inverse bind matrices that do not exist", [](json& f) { f["skins"][0]["inverseBindMatrices"] = 42; },
         ": skin 0: inverseBindMatrices: accessor 42 does not exist"},
        {"an inverse bind matrix that is not finite",
         [](json& f) { useInverseBinds(f, joined({moved(0, 0, 0), moved(0, NAN, 0), moved(0, 0, 0)})); },
         ": skin 0: inverse bind matrix 1 is not finite"},
        {"an inverse bind matrix that is no placement",
         [](json& f) {
             std::vector<float> projective = moved(0, 0, 0);
             projective[3] = 0.5f;
             useInverseBinds(f, joined({moved(0, 0, 0), moved(0, 0, 0), projective}));
         },
         ": skin 0: inverse bind matrix 2 is no placement (its last row is not 0 0 0 1)"},
        {"a float index accessor", [](json& f) { f["meshes"][0]["primitives"][0]["indices"] = 0; },
         "accessor 0 has 3 components per element; 1 expected"},
        {"a child that is no node", [](json& f) { f["nodes"][3]["children"] = {9}; }, ": node 3: child 9 does not exist"},
        {"a node with two parents", [](json& f) { f["nodes"][0]["children"] = {2}; },
         ": node 2: has more than one parent or is its own ancestor"},
        {"weights on a vertex that does not exist",
         [](json& f) {
             f["accessors"][0]["count"] = 3;
             f["accessors"][1]["count"] = 3;
             f["meshes"][0]["primitives"][0]["attributes"].erase("COLOR_0");
         },
         ": mesh 0 primitive 0: JOINTS_0 and WEIGHTS_0 hold 4 vertices, but POSITION has 3"},
        {"nothing but lines", [](json& f) { f["meshes"][0]["primitives"][0]["mode"] = 1; },
         ": no mesh has faces: the file holds only lines or points"},
        {"triangles without faces", [](json& f) { f["accessors"][1]["count"] = 2; }, ": mesh 0: the mesh has no faces"},
        {"an infinite position", [](json& f) { f["nodes"][0]["translation"] = {0, 1e39, 0}; },
         ": node 0: its transform is not finite"},
    };
    const std::string folder = scratchFolder("GltfBroken");
    for (const BrokenVariant& row : rows) {
        SCOPED_TRACE(row.what);
        json file = accessorTestFile();
        row.damage(file);
        const std::string path = writeFile(folder, "broken.gltf", file.dump());
        auto scene = host::readSceneFile(path);
        ASSERT_FALSE(scene.ok());
        EXPECT_EQ(scene.error().message.rfind(path, 0), 0u) << scene.error().message;
        EXPECT_NE(scene.error().message.find(row.error), std::string::npos) << scene.error().message;
    }
}

// A skinned mesh stands where its skin puts it, joint world times inverse
// bind matrix, whatever its node's transform says (here T(5 0 0), scaled
// 3 along x); where the joints that weigh it disagree, where its node puts
// it, with a note. Joints: a at the origin, b and c at (0 1 0), and d at
// (7 7 7), which weighs nothing.
TEST(GltfReadingTest, ASkinnedMeshStandsWhereItsSkinPutsIt) {
    struct Row {
        const char* what;
        std::vector<float> inverseBinds;  // a b c d; empty: none at all
        host::Point3 corner;              // where point (1 1 0) stands
        bool noted;
    };
    const std::vector<float> identity = moved(0, 0, 0);
    const Row rows[] = {
        {"bound elsewhere", joined({moved(0, 0, 2), moved(0, -1, 2), moved(0, -1, 2), identity}), {1, 1, 2}, false},
        {"bound at rest", joined({identity, moved(0, -1, 0), moved(0, -1, 0), moved(-7, -7, -7)}), {1, 1, 0}, false},
        {"bound to where the joints stand now", joined({identity, identity, identity, identity}), {8, 1, 0}, true},
        {"without inverse bind matrices, the same", {}, {8, 1, 0}, true},
    };
    const std::string folder = scratchFolder("GltfBindPose");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        json file = accessorTestFile();
        file["nodes"][0]["translation"] = {5, 0, 0};
        file["nodes"][0]["scale"] = {3, 1, 1};
        file["nodes"].push_back({{"name", "d"}, {"translation", {7, 7, 7}}});
        file["scenes"][0]["nodes"] = {0, 1, 4};
        file["skins"][0]["joints"] = {1, 2, 3, 4};
        if (row.inverseBinds.empty()) {
            file["skins"][0].erase("inverseBindMatrices");
        } else {
            useInverseBinds(file, row.inverseBinds);
        }
        const std::string path = writeFile(folder, "bound.gltf", file.dump());
        auto scene = host::readSceneFile(path);
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        const host::MeshShape& shape = *scene.value()->find("quadShape").value()->asMesh();
        const host::Point3 corner = shape.worldMatrix().transformPoint(shape.mesh().points()[2]);
        EXPECT_NEAR(corner.x, row.corner.x, 1e-5f);
        EXPECT_NEAR(corner.y, row.corner.y, 1e-5f);
        EXPECT_NEAR(corner.z, row.corner.z, 1e-5f);
        EXPECT_EQ(shape.parent()->localMatrix().m[12], 5.0f) << "the node keeps its own transform";
        EXPECT_EQ(shape.localMatrix().isIdentity(), row.noted);
        const std::vector<std::string> expected =
            row.noted ? std::vector<std::string>{path + ": mesh 0 with skin 0: its skin's joints put it in different places "
                                                        "(the file's pose is not its bind pose); it is drawn as stored, not posed"}
                      : std::vector<std::string>{};
        EXPECT_EQ(scene.value()->takeNotes(), expected);
    }
}

// Two primitives of 66,000 vertices each (enough for their parts to be read
// on several threads), in a buffer of 4.8 MB that starts with 4 bytes of
// nothing, so that no view starts on a base64 group: points and colours
// interleaved in one view (16 bytes apart), triangles by 32-bit indices,
// joints as unsigned shorts, weights as normalised bytes.
constexpr int kPrimitiveVertices = 66'000;
constexpr int kRowLength = 300;

struct LargeMesh {
    json file;
    std::string buffer;
};

LargeMesh largeMesh() {
    std::string bytes(4, '\0');
    json views = json::array(), accessors = json::array(), primitives = json::array();
    const auto addView = [&](const std::string& data, std::size_t stride) {
        while (bytes.size() % 4) bytes += '\0';
        json view = {{"buffer", 0}, {"byteOffset", bytes.size()}, {"byteLength", data.size()}};
        if (stride) view["byteStride"] = stride;
        views.push_back(view);
        bytes += data;
        return views.size() - 1;
    };
    const auto addAccessor = [&](json accessor) {
        accessors.push_back(std::move(accessor));
        return accessors.size() - 1;
    };
    for (int p = 0; p < 2; ++p) {
        std::string interleaved, indices, joints, weights;
        const auto put = [](std::string& to, const auto& value) { to.append(reinterpret_cast<const char*>(&value), sizeof value); };
        for (int v = 0; v < kPrimitiveVertices; ++v) {
            const float xyz[3] = {static_cast<float>(v % kRowLength), static_cast<float>(v / kRowLength), 0.25f * p};
            put(interleaved, xyz);
            const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(v % 256), 0, 255, 255};
            put(interleaved, rgba);
            const std::uint16_t slots[4] = {static_cast<std::uint16_t>(v % 7), static_cast<std::uint16_t>(v % 7 + 1), 0, 0};
            put(joints, slots);
            const std::uint8_t shares[4] = {static_cast<std::uint8_t>(v % 256), static_cast<std::uint8_t>(255 - v % 256), 0, 0};
            put(weights, shares);
        }
        for (int v = 0; v + kRowLength + 1 < kPrimitiveVertices; ++v) {
            if (v % kRowLength == kRowLength - 1) continue;
            const std::uint32_t quad[6] = {static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v + 1),
                                           static_cast<std::uint32_t>(v + kRowLength), static_cast<std::uint32_t>(v + 1),
                                           static_cast<std::uint32_t>(v + kRowLength + 1),
                                           static_cast<std::uint32_t>(v + kRowLength)};
            put(indices, quad);
        }
        const auto both = addView(interleaved, 16);
        const json count = kPrimitiveVertices;
        const auto position = addAccessor({{"bufferView", both}, {"componentType", kFloat}, {"count", count}, {"type", "VEC3"}});
        const auto color = addAccessor({{"bufferView", both}, {"byteOffset", 12}, {"componentType", kUByte}, {"normalized", true},
                                        {"count", count}, {"type", "VEC4"}});
        const auto jointSlots = addAccessor({{"bufferView", addView(joints, 0)}, {"componentType", kUShort}, {"count", count},
                                             {"type", "VEC4"}});
        const auto weightShares = addAccessor({{"bufferView", addView(weights, 0)}, {"componentType", kUByte},
                                               {"normalized", true}, {"count", count}, {"type", "VEC4"}});
        const auto faces = addAccessor({{"bufferView", addView(indices, 0)}, {"componentType", 5125},
                                        {"count", indices.size() / 4}, {"type", "SCALAR"}});
        primitives.push_back({{"attributes", {{"POSITION", position}, {"COLOR_0", color}, {"JOINTS_0", jointSlots},
                                              {"WEIGHTS_0", weightShares}}},
                              {"indices", faces}});
    }
    json nodes = json::array();
    for (int j = 0; j < 8; ++j) nodes.push_back({{"name", "bone" + std::to_string(j)}});
    nodes.push_back({{"name", "sheet"}, {"mesh", 0}, {"skin", 0}});
    json file = {{"asset", {{"version", "2.0"}}},
                 {"nodes", nodes},
                 {"meshes", {{{"primitives", primitives}}}},
                 {"skins", {{{"joints", {0, 1, 2, 3, 4, 5, 6, 7}}}}},
                 {"accessors", accessors},
                 {"bufferViews", views},
                 {"buffers", {{{"byteLength", bytes.size()}}}}};
    return {file, bytes};
}

// A large file reads exactly, its buffer read a window at a time (and
// decoded from base64 so), its primitives' parts on several threads:
// every point, colour and weight as the file gives it, in each way a file
// keeps its buffer.
TEST(GltfReadingTest, LargeFilesReadExactlyWindowByWindow) {
    const std::string folder = scratchFolder("GltfLargeFile");
    const LargeMesh mesh = largeMesh();
    json inText = mesh.file;
    inText["buffers"][0]["uri"] = dataUriOf(mesh.buffer);
    json beside = mesh.file;
    beside["buffers"][0]["uri"] = "sheet.bin";
    writeFile(folder, "sheet.bin", mesh.buffer);
    const struct {
        const char* what;
        std::string name;
        std::string content;
    } rows[] = {
        {"a .glb", "sheet.glb", glbOf(mesh.file.dump(), mesh.buffer)},
        {"a .gltf with base64", "sheet.gltf", inText.dump()},
        {"a .gltf with a buffer file", "beside.gltf", beside.dump()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto scene = host::readSceneFile(writeFile(folder, row.name, row.content));
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        const host::SkinCluster& cluster = *scene.value()->find("skinCluster1").value()->asSkinCluster();
        const host::Mesh& read = cluster.geometry()->mesh();
        ASSERT_EQ(read.vertexCount(), 2 * kPrimitiveVertices);
        const std::size_t quads = static_cast<std::size_t>((kRowLength - 1) * (kPrimitiveVertices / kRowLength - 1));
        ASSERT_EQ(read.faceCount(), static_cast<int>(2 * 2 * quads));
        const host::SkinWeights& weights = cluster.weights();
        for (int v = 0; v < read.vertexCount(); ++v) {
            const int p = v / kPrimitiveVertices, i = v % kPrimitiveVertices;
            const host::Point3 point = read.points()[static_cast<std::size_t>(v)];
            ASSERT_TRUE(point.x == i % kRowLength && point.y == i / kRowLength && point.z == 0.25f * p) << "vertex " << v;
            ASSERT_EQ(read.color(v), MColor(host::linearToDisplay((i % 256) / 255.0f), 0, 1, 1)) << "vertex " << v;
            const int low = i % 7;
            ASSERT_EQ(weights.weight(v, low), (i % 256) / 255.0f) << "vertex " << v;
            ASSERT_EQ(weights.weight(v, low + 1), (255 - i % 256) / 255.0f) << "vertex " << v;
        }
        // The second primitive's corners come after the first's vertices,
        // from its first to its next-to-last (its last quad's last corner).
        const std::vector<int>& corners = read.faceVertices();
        EXPECT_EQ(corners[quads * 6], kPrimitiveVertices);
        EXPECT_EQ(corners.back(), 2 * kPrimitiveVertices - 2);
    }
}

// A file that would read as nothing, or as less than it holds, is refused
// with what it is: another glTF version, a scene that does not exist, no
// nodes at all, meshes in a storage this reader does not decode.
TEST(GltfReadingTest, FilesThatWouldReadAsNothingAreRefusedSayingWhy) {
    const std::string models = ASSIMP_TEST_MODELS;
    const std::string older = ", which this host does not read: it reads glTF 2.0 (convert the file to glTF 2.0 first)";
    const struct {
        const char* what;
        std::string path;  // a sample file; empty: accessorTestFile, damaged
        void (*damage)(json& file);
        std::string error;  // after the file's name
    } rows[] = {
        {"glTF 1.0", models + "/glTF/TwoBoxes/TwoBoxes.gltf", nullptr, ": the file is glTF 1.0" + older},
        {"glTF 1.0, embedded", models + "/glTF/BoxTextured-glTF-Embedded/BoxTextured.gltf", nullptr,
         ": the file is glTF 1.0" + older},
        {"glTF 1.0, binary", models + "/glTF/BoxTextured-glTF-Binary/BoxTextured.glb", nullptr,
         ": the file is a glTF 1.0 binary file" + older},
        {"a scene that does not exist", models + "/glTF2/TestNoRootNode/NoScene.gltf", nullptr,
         ": scene 0 does not exist (the file has 0 scenes)"},
        {"no nodes", models + "/glTF2/TestNoRootNode/SceneWithoutNodes.gltf", nullptr,
         ": the file holds no nodes: there is nothing in it to read"},
        {"meshes compressed with Draco", models + "/glTF2/draco/2CylinderEngine.gltf", nullptr,
         ": its meshes are stored with the extension KHR_draco_mesh_compression, which this reader does not decode"},
        {"a newer glTF needed", "", [](json& f) { f["asset"]["minVersion"] = "2.1"; },
         ": the file needs glTF 2.1, and this host reads glTF 2.0"},
        {"no version", "", [](json& f) { f["asset"].erase("version"); }, ": its asset gives no version: not a glTF 2.0 file"},
        {"a scene past the scenes", "", [](json& f) { f["scene"] = 3; }, ": scene 3 does not exist (the file has 1 scene)"},
        {"a scene of a node that does not exist", "", [](json& f) { f["scenes"][0]["nodes"] = {0, 9}; },
         ": scene 0: node 9 does not exist"},
        {"lists that are objects, as in glTF 1.0, in a 2.0 file", "", [](json& f) { f["meshes"] = {{"m", f["meshes"][0]}}; },
         ": meshes must be a list"},
    };
    const std::string folder = scratchFolder("GltfRefused");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string path = row.path;
        if (path.empty()) {
            json file = accessorTestFile();
            row.damage(file);
            path = writeFile(folder, "refused.gltf", file.dump());
        }
        auto scene = host::readSceneFile(path);
        ASSERT_FALSE(scene.ok());
        EXPECT_EQ(scene.error().message, path + row.error);
    }
}

// A 4x4 matrix in double, column by column as glTF stores it.
using Matrix = std::array<double, 16>;

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

// Translation t times the rotation of the unit quaternion q (x y z w).
Matrix placement(const std::array<double, 3>& t, const std::array<double, 4>& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
            2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
            2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
            t[0], t[1], t[2], 1};
}

// The inverse of a rotation and translation.
Matrix rigidInverse(const Matrix& m) {
    Matrix inverse{};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) inverse[c * 4 + r] = m[r * 4 + c];
    for (int r = 0; r < 3; ++r)
        inverse[12 + r] = -(inverse[r] * m[12] + inverse[4 + r] * m[13] + inverse[8 + r] * m[14]);
    inverse[15] = 1;
    return inverse;
}

// A rig as an exporter writes one: a model 160 units long around a chain
// of five joints, each with a turn and a move, every vertex weighed by
// one joint, and inverse bind matrices worked out from the joints' rest
// placements and written with four significant digits, as some exporters
// print them: each joint's world matrix times its inverse bind matrix is
// then the identity only to within 0.01 on the model's box. turnedJoint, when
// given, turns that joint 4 degrees further than it was bound.
json exportedRig(int turnedJoint) {
    const std::array<double, 3> moves[] = {{0, 26.7484, 42.9382}, {12.8506, 0, 0}, {21.6558, -0.0001, 0},
                                           {25.6491, 0, 0}, {13.377, 0, 0}};
    const std::array<double, 4> turns[] = {{0.1276909, -0.6954820, -0.1276902, 0.6954818},
                                           {0, 0, -0.5904158, 0.8070993},
                                           {0, 0, 0.0174120, 0.9998484},
                                           {0, 0, 0.3033791, 0.9528699},
                                           {0, 0, -0.4002854, 0.9163905}};
    constexpr int kJoints = 5;
    json nodes = json::array();
    std::vector<float> inverseBinds;
    Matrix world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int j = 0; j < kJoints; ++j) {
        const auto q = turns[j];
        const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const std::array<double, 4> rotation{q[0] / norm, q[1] / norm, q[2] / norm, q[3] / norm};
        world = product(world, placement(moves[j], rotation));
        for (double v : rigidInverse(world)) {
            char text[32];
            std::snprintf(text, sizeof text, "%.4g", v);
            inverseBinds.push_back(std::strtof(text, nullptr));
        }
        std::array<double, 4> written = rotation;
        if (j == turnedJoint) {  // 4 degrees more about its own z
            const double half = 2.0 * M_PI / 180.0;
            const std::array<double, 4> extra{0, 0, std::sin(half), std::cos(half)};
            const auto& a = rotation;
            const auto& b = extra;
            written = {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                       a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
        }
        json node = {{"name", "joint" + std::to_string(j)}, {"translation", moves[j]}, {"rotation", written}};
        if (j + 1 < kJoints) node["children"] = {j + 1};
        nodes.push_back(node);
    }
    // The model: a ladder of quads from z -88 to 66 about 25 wide and up to
    // 79 high, each rung weighed by the joint nearest its place along it.
    std::vector<float> points;
    std::vector<std::uint8_t> joints;
    std::vector<float> weights;
    std::vector<std::uint16_t> indices;
    constexpr int kRungs = 12;
    for (int r = 0; r < kRungs; ++r) {
        const float z = -88.0f + 154.0f * r / (kRungs - 1);
        const float height = 79.0f * std::sin(3.1f * r / (kRungs - 1)) + 1.0f;
        for (const float x : {-12.6f, 12.6f})
            for (const float y : {0.0f, height}) {
                points.insert(points.end(), {x, y, z});
                joints.insert(joints.end(), {static_cast<std::uint8_t>(r * kJoints / kRungs), 0, 0, 0});
                weights.insert(weights.end(), {1, 0, 0, 0});
            }
        if (r > 0) {
            const auto v = static_cast<std::uint16_t>(r * 4);
            const auto u = static_cast<std::uint16_t>(v - 4);
            indices.insert(indices.end(), {u, static_cast<std::uint16_t>(u + 1), v, v, static_cast<std::uint16_t>(u + 1),
                                           static_cast<std::uint16_t>(v + 1)});
        }
    }
    json accessors = json::array();
    json views = json::array();
    std::string bytes;
    const auto add = [&](const void* data, std::size_t size, int componentType, std::size_t count, const char* type) {
        while (bytes.size() % 4) bytes += '\0';
        views.push_back({{"buffer", 0}, {"byteOffset", bytes.size()}, {"byteLength", size}});
        bytes.append(static_cast<const char*>(data), size);
        accessors.push_back({{"bufferView", views.size() - 1}, {"componentType", componentType}, {"count", count}, {"type", type}});
        return static_cast<int>(accessors.size()) - 1;
    };
    const int position = add(points.data(), points.size() * 4, kFloat, points.size() / 3, "VEC3");
    const int jointSlots = add(joints.data(), joints.size(), kUByte, joints.size() / 4, "VEC4");
    const int weightValues = add(weights.data(), weights.size() * 4, kFloat, weights.size() / 4, "VEC4");
    const int faces = add(indices.data(), indices.size() * 2, kUShort, indices.size(), "SCALAR");
    const int binds = add(inverseBinds.data(), inverseBinds.size() * 4, kFloat, kJoints, "MAT4");
    nodes.push_back({{"name", "model"}, {"mesh", 0}, {"skin", 0}});
    return {{"asset", {{"version", "2.0"}}},
            {"nodes", nodes},
            {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", position}, {"JOINTS_0", jointSlots}, {"WEIGHTS_0", weightValues}}},
                                           {"indices", faces}}}}}}},
            {"skins", {{{"joints", {0, 1, 2, 3, 4}}, {"inverseBindMatrices", binds}}}},
            {"accessors", accessors},
            {"bufferViews", views},
            {"buffers", {{{"byteLength", bytes.size()}, {"uri", dataUriOf(bytes)}}}}};
}

// An exporter's rounding of its matrices is no pose: the model is placed
// where its skin puts it, without a note; a joint turned from where it was
// bound is one, and the note says so.
TEST(GltfReadingTest, RoundingIsNoPoseButATurnedJointIs) {
    const std::string folder = scratchFolder("GltfExportedRig");
    const struct {
        const char* what;
        int turnedJoint;
        bool noted;
    } rows[] = {
        {"as exported", -1, false},
        {"the last joint turned 4 degrees", 4, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = writeFile(folder, "rig.gltf", exportedRig(row.turnedJoint).dump());
        auto scene = host::readSceneFile(path);
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        const std::vector<std::string> notes = scene.value()->takeNotes();
        EXPECT_EQ(notes.size(), row.noted ? 1u : 0u);
        if (row.noted && !notes.empty()) {
            EXPECT_NE(notes[0].find("the file's pose is not its bind pose"), std::string::npos);
        }
        // Placed, the model stands where it was modelled: at rest, every
        // joint's world matrix undoes its inverse bind matrix.
        const host::MeshShape& shape = *scene.value()->find("modelShape").value()->asMesh();
        const host::Point3 first = shape.worldMatrix().transformPoint(shape.mesh().points()[0]);
        if (!row.noted) {
            EXPECT_NEAR(first.x, -12.6f, 0.05f);
            EXPECT_NEAR(first.z, -88.0f, 0.05f);
        }
    }
}

// A skinned mesh with a guide line beside it (a mesh of lines alone, with
// a node of its own): the skin reads, the line is left out with a note,
// which import prints once as a warning.
TEST(GltfReadingTest, MeshesOfOnlyLinesOrPointsAreLeftOutWithANote) {
    json file = accessorTestFile();
    file["meshes"].push_back({{"name", "guide"}, {"primitives", {{{"attributes", {{"POSITION", 0}}}, {"mode", 1}}}}});
    file["nodes"].push_back({{"name", "guideLine"}, {"mesh", 1}});
    file["nodes"].push_back({{"name", "secondGuide"}, {"mesh", 1}});
    file["scenes"][0]["nodes"] = {0, 1, 4, 5};
    const std::string path = writeFile(scratchFolder("GltfGuideLine"), "guide.gltf", file.dump());
    auto scene = host::readSceneFile(path);
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    EXPECT_EQ(scene.value()->find("skinCluster1").value()->asSkinCluster()->weights().entryCount(), 5u);
    EXPECT_TRUE(scene.value()->find("guideLine").ok()) << "the node stays, as a transform";
    EXPECT_FALSE(scene.value()->find("guideLineShape").ok());
    EXPECT_EQ(scene.value()->takeNotes(),
              std::vector<std::string>{path + ": left out 1 mesh of only lines or points (mesh 1 'guide')"});

    TestHost host;
    const Outcome imported = host.run("import " + std::string(ASSIMP_TEST_MODELS) + "/glTF2/IncorrectVertexArrays/Cube.gltf");
    ASSERT_TRUE(imported.ok) << imported.err;
    EXPECT_EQ(imported.err, "Warning: " + std::string(ASSIMP_TEST_MODELS) +
                                "/glTF2/IncorrectVertexArrays/Cube.gltf: left out 4 meshes of only lines or points "
                                "(mesh 2 'Lines', mesh 3 'TruncatedLines', mesh 6 'IndexedLines', "
                                "mesh 7 'TruncatedIndexedLines')\n");
}

// The buffer of a file made by accessorTestFile, as bytes.
std::string bufferOf(const json& file) {
    const std::string uri = file["buffers"][0]["uri"];
    std::string bytes;
    const std::string text = uri.substr(uri.find(',') + 1);
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i + 3 < text.size(); i += 4) {
        unsigned n = 0;
        int kept = 3;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=') --kept;
            n = n << 6 | (c == '=' ? 0u : static_cast<unsigned>(digits.find(c)));
        }
        for (int k = 0; k < kept; ++k) bytes += static_cast<char>(n >> (16 - 8 * k) & 0xFF);
    }
    return bytes;
}

// Puts a character outside base64 into buffer 0's data URI, at from
// characters into its base64 (from its end when negative).
void breakBase64(json& file, std::ptrdiff_t from) {
    std::string uri = file["buffers"][0]["uri"];
    const auto start = static_cast<std::ptrdiff_t>(uri.find(',') + 1);
    uri[static_cast<std::size_t>(from >= 0 ? start + from : static_cast<std::ptrdiff_t>(uri.size()) + from)] = '!';
    file["buffers"][0]["uri"] = uri;
}

// A buffer's bytes read the same wherever the file keeps them: base64 in a
// .gltf (written plain or with JSON's escapes), a file beside it (named
// with a percent escape), a .glb's binary chunk, base64 in a .glb's JSON.
// Broken data is refused wherever it lies, used by an accessor or not.
TEST(GltfReadingTest, EveryWayOfKeepingABufferReadsTheSame) {
    const std::string folder = scratchFolder("GltfBufferPlaces");
    const json file = accessorTestFile(3000);
    auto reference = host::readSceneFile(writeFile(folder, "uri.gltf", file.dump()));
    ASSERT_TRUE(reference.ok()) << reference.error().message;
    const std::string expected = host::writeSceneJson(*reference.value());

    struct Place {
        const char* what;
        std::string name;
        std::string content;
    };
    std::string escaped = file.dump();
    for (std::size_t at = 0; (at = escaped.find('/', at)) != std::string::npos; at += 2) escaped.replace(at, 1, "\\/");
    json external = file;
    external["buffers"][0]["uri"] = "quad%20data.bin";
    writeFile(folder, "quad data.bin", bufferOf(file));
    json chunked = file;
    chunked["buffers"][0].erase("uri");
    const Place places[] = {
        {"base64 written with escapes", "escaped.gltf", escaped},
        {"a file beside it, its name escaped", "external.gltf", external.dump()},
        {"a .glb's binary chunk", "chunk.glb", glbOf(chunked.dump(), bufferOf(file))},
        {"base64 in a .glb's JSON", "uri.glb", glbOf(file.dump())},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        auto scene = host::readSceneFile(writeFile(folder, place.name, place.content));
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        EXPECT_EQ(host::writeSceneJson(*scene.value()), expected);
    }

    const BrokenVariant rows[] = {
        {"base64 broken where no accessor reads", [](json& f) { breakBase64(f, -2000); },  // the 3000 bytes of padding
         ": buffer 0's data URI is not base64"},
        {"base64 broken where an accessor reads", [](json& f) { breakBase64(f, 10); },  // the points, in the first view
         ": mesh 0 primitive 0: buffer 0's data URI is not base64"},
        {"a data URI of another size", [](json& f) { f["buffers"][0]["byteLength"] = 40; },
         ": cannot read a buffer: a data URI does not hold as many bytes as its buffer declares"},
        {"a data URI that is not base64", [](json& f) { f["buffers"][0]["uri"] = "data:application/octet-stream,AAAA"; },
         ": cannot read a buffer: buffer 0's data URI is not base64"},
        {"a file name with a NUL", [](json& f) { f["buffers"][0]["uri"] = std::string("quad\0.bin", 9); },
         ": cannot read a buffer: 'quad\\x00.bin' holds a NUL character"},
        {"a .gltf buffer without a uri", [](json& f) { f["buffers"][0].erase("uri"); },
         ": cannot read a buffer: buffer 0 has no uri, and only a .glb file holds a buffer's bytes itself"},
    };
    for (const BrokenVariant& row : rows) {
        SCOPED_TRACE(row.what);
        json broken = file;
        row.damage(broken);
        const std::string path = writeFile(folder, "broken.gltf", broken.dump());
        auto scene = host::readSceneFile(path);
        ASSERT_FALSE(scene.ok());
        EXPECT_EQ(scene.error().message, path + row.error);
    }
}

}  // namespace
}  // namespace skintest
