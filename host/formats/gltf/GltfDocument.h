#pragma once
// A glTF 2.0 document as this host reads it: what a skinned mesh's display
// takes (the asset's version, scenes, nodes, meshes and their primitives,
// skins, accessors with their sparse parts, buffer views and buffers),
// read from the JSON in one pass; every other property is checked as JSON
// and skipped. Each value has the type the format gives it; indices into
// the lists stay as the file writes them, for the scene reader to check
// where it uses them, so that its errors say what refers to what.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileText.h"
#include "base/Progress.h"
#include "base/Result.h"
#include "formats/json/JsonLexer.h"
#include "scene/Matrix4.h"

namespace host {

// An index the file leaves out.
inline constexpr int kNoIndex = -1;

enum class GltfElementType : unsigned char { Scalar, Vec2, Vec3, Vec4, Mat2, Mat3, Mat4 };

// The components of one element: 16 for MAT4; 0 for the other matrices,
// which nothing here reads (their columns are padded).
int componentsOf(GltfElementType type);

struct GltfSparse {
    std::uint64_t count = 0;
    int indicesView = kNoIndex;
    std::uint64_t indicesOffset = 0;
    int indicesComponentType = 0;
    int valuesView = kNoIndex;
    std::uint64_t valuesOffset = 0;
};

struct GltfAccessor {
    int bufferView = kNoIndex;  // none: zeros, unless sparse values replace them
    std::uint64_t byteOffset = 0;
    int componentType = 0;
    bool normalized = false;
    std::uint64_t count = 0;
    GltfElementType type = GltfElementType::Scalar;
    bool isSparse = false;
    GltfSparse sparse;
};

struct GltfBufferView {
    int buffer = kNoIndex;
    std::uint64_t byteOffset = 0;
    std::uint64_t byteLength = 0;
    std::uint64_t byteStride = 0;  // 0: elements packed
};

// A uri's first characters are read: all of a file's name, the start of a
// data URI (its bulk stays in the JSON, for GltfBuffers to decode).
inline constexpr std::size_t kUriHeadLength = 4096;

struct GltfBuffer {
    std::uint64_t byteLength = 0;
    bool hasUri = false;
    std::string uri;         // its first kUriHeadLength characters
    JsonTextExtent uriText;  // where the uri lies in the JSON
};

// The joints and weights of one JOINTS_n, WEIGHTS_n pair.
struct GltfWeightSet {
    int joints = kNoIndex;
    int weights = kNoIndex;
};

struct GltfPrimitive {
    int mode = 4;  // triangles
    int indices = kNoIndex;
    int position = kNoIndex;
    int color = kNoIndex;             // COLOR_0
    std::vector<GltfWeightSet> sets;  // by n, up to kMaxWeightSets
};

// JOINTS_n and WEIGHTS_n beyond this n are not read.
inline constexpr int kMaxWeightSets = 16;

struct GltfMesh {
    std::string name;
    std::vector<GltfPrimitive> primitives;
};

struct GltfNode {
    std::string name;
    std::vector<int> children;
    int mesh = kNoIndex;
    int skin = kNoIndex;
    Matrix4 local;  // from its matrix, or its translation, rotation and scale
};

struct GltfSkin {
    std::vector<int> joints;
    int inverseBindMatrices = kNoIndex;
};

struct GltfDocument {
    std::string version;     // asset.version, as "2.0"
    std::string minVersion;  // asset.minVersion, when given
    int scene = kNoIndex;
    std::vector<std::vector<int>> scenes;  // each scene's root nodes
    std::vector<GltfNode> nodes;
    std::vector<GltfMesh> meshes;
    std::vector<GltfAccessor> accessors;
    std::vector<GltfBufferView> bufferViews;
    std::vector<GltfBuffer> buffers;
    std::vector<GltfSkin> skins;
    std::vector<std::string> extensionsRequired;
};

// The document that JSON text holds, or a file of it (a .gltf, read
// through; progress is told the share read). Errors say where in the
// document ("accessor 3: count must be a whole number") or in the text (a
// syntax error's line and column), the first one found; a document of
// another glTF version is refused for its version before anything else.
Result<GltfDocument> readGltfDocument(std::string_view json);
Result<GltfDocument> readGltfDocument(FileReader& file, ProgressFunction progress);

}  // namespace host
