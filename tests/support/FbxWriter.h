#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A small FBX writer for test fixtures and the benchmark's generated file:
// a node tree out as binary FBX (any version, arrays plain or compressed)
// or as FBX text. It shares no code with the host's reader, so that a file
// it writes checks that reader from outside. No checks: it writes what it
// is given.
namespace fbxwrite {

struct Value {
    // 'C' 'B' 'Z' 'Y' 'I' 'L' 'F' 'D' 'S' 'R', arrays 'i' 'l' 'f' 'd' 'b';
    // 'W': a bare word in text (written as it is: T, 1.#INF, nan).
    char type = 'L';
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;
    std::vector<std::int64_t> integers;  // 'i' 'l' 'b'
    std::vector<double> numbers;         // 'f' 'd'
    // An array given as its stored bytes, zlib-compressed, with the count
    // it declares, whatever they hold (binary only).
    bool packed = false;
    std::uint32_t declaredCount = 0;
    std::string stored;
};

Value I(std::int32_t v);
Value L(std::int64_t v);
Value D(double v);
Value S(std::string text);
Value W(std::string word);
Value byte(char type, std::int64_t v);  // 'C', 'B' or 'Z': one byte
Value ints(std::vector<std::int64_t> values);  // written as 'i'
Value doubles(std::vector<double> values);     // written as 'd'
Value packedArray(char type, std::uint32_t declaredCount, std::string zlibBytes);
// A valid zlib stream of that many zero bytes (a multiple of 64 KiB), made
// without compressing them all: blocks flushed whole repeat exactly.
std::string zlibZeros(std::uint64_t bytes);

struct Node {
    std::string name;
    std::vector<Value> values;
    std::vector<Node> children;
};

// Properties70's P node: P: name, type, label, flags, values...
Node property(const std::string& name, const std::string& type, std::vector<Value> values);

struct BinaryOptions {
    std::uint32_t version = 7400;
    bool compress = false;   // arrays zlib-compressed (encoding 1)
    bool bigEndian = false;  // every number big-endian, as the header's flag then says
    // Records of these names without children get end offset 0, as one
    // release of the format's own library wrote some.
    std::vector<std::string> zeroEndOffsets = {};
};

// The file: header, the nodes, the closing null record, a footer.
std::string binaryFbx(const std::vector<Node>& nodes, const BinaryOptions& options = {});

struct TextOptions {
    // Arrays as FBX 6.1 text writes them: the items as the node's values,
    // "Vertices: 1,2,3", not "*3 { a: 1,2,3 }".
    bool plainLists = false;
    // Long lists break every 16 items with the comma ending the line, or,
    // as the format's own library wrote 6.1 text, starting the next.
    bool leadingCommas = false;
    // Nodes of these names get their values on the line after the name.
    std::vector<std::string> valuesOnNextLine = {};
    std::string firstLine = "; FBX 7.4.0 project file";
};
// The nodes as text after a "; FBX" comment line.
std::string textFbx(const std::vector<Node>& nodes, const TextOptions& options = {});

}  // namespace fbxwrite
