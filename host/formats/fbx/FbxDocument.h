#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::fbx {

// An array property as the file stores it, not yet decoded: arrays are
// read only when the scene asks for them (FbxArrays.h), so the normals,
// UVs and animation a weight display never uses cost no inflation.
struct FbxArray {
    enum class Encoding : std::uint8_t {
        Plain,    // binary: count elements, little-endian, back to back
        Deflate,  // binary: the same bytes, zlib-compressed
        Text,     // text: "a: 1,2,3" items after the "a:", up to the closing brace
    };
    char elementType = 'd';  // binary: 'f' 'd' 'l' 'i' 'b' 'c'; text: '?' (told by the items)
    Encoding encoding = Encoding::Plain;
    bool bigEndian = false;   // binary: the file's byte order, which its elements keep
    std::uint32_t count = 0;  // declared elements
    std::string_view bytes;   // the stored bytes or text, inside the document's content
};

// One property of a node: a number, a string or raw bytes, or an array.
// Binary type codes stay as the file gives them ('Y' 'C' 'B' 'Z' 'I' 'F'
// 'D' 'L' 'S' 'R', arrays 'f' 'd' 'l' 'i' 'b' 'c'); text numbers read as
// 'L' (no fraction or exponent) or 'D' (which may be 1.#INF, -1.#IND or
// nan as some writers spell them: not finite), quoted text as 'S', bare
// words (T, Y, W) as 'W' and arrays as '*'.
struct FbxValue {
    char type = 'L';
    std::int64_t integer = 0;  // 'Y' 'C' 'B' 'Z' 'I' 'L'
    double number = 0.0;       // every numeric type, 'F' and 'D' exactly, integers converted
    std::string_view text;     // 'S' 'R' 'W'
    FbxArray array;            // arrays

    bool isInteger() const {
        return type == 'Y' || type == 'C' || type == 'B' || type == 'Z' || type == 'I' || type == 'L';
    }
    bool isNumber() const { return isInteger() || type == 'F' || type == 'D'; }
    bool isString() const { return type == 'S' || type == 'R' || type == 'W'; }
    bool isArray() const { return type == '*' || type == 'f' || type == 'd' || type == 'l' || type == 'i' || type == 'b' || type == 'c'; }
};

// A node of the document: a name, its properties and its child nodes.
// Names and texts point into the content the document was read from.
struct FbxNode {
    std::string_view name;
    std::uint64_t position = 0;  // byte offset (binary) or line number (text) where the node starts
    std::vector<FbxValue> values;
    std::vector<FbxNode> children;

    // The first child of that name, or null.
    const FbxNode* child(std::string_view childName) const;
};

// A whole FBX file as a tree, binary or text alike.
//
// Contract: the document points into the content it was read from, which
// must outlive it and stay unchanged.
struct FbxDocument {
    std::uint32_t version = 0;  // 7400 for FBX 7.4
    bool text = false;          // positions are lines, not bytes
    std::vector<FbxNode> nodes; // the top-level nodes, in file order

    const FbxNode* node(std::string_view name) const;
    // "node 'Objects' at byte 1234" / "node 'Objects' at line 12", for errors.
    std::string describe(const FbxNode& node) const;
};

// A name from a file as an error message shows it: control bytes as '?',
// cut after 64 bytes.
std::string printableName(std::string_view name);

// Limits that bound what a hostile file can make the reader build. The
// tree's size is bounded by the file's besides: a binary node takes at
// least 13 bytes and a property 2, a text node at least 2 characters and
// a value 1; arrays are not decoded until asked for (FbxArrays.h).
constexpr int kMaxNodeDepth = 64;
// FBX versions read: 6.1 (6100) to 7.7 (7700).
constexpr std::uint32_t kOldestVersion = 6100;
constexpr std::uint32_t kNewestVersion = 7700;

}  // namespace host::fbx
