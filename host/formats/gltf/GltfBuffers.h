#pragma once
// The bytes of a glTF file's buffers, wherever the file keeps them: a
// .glb's binary chunk, a buffer file beside the scene, or base64 in a data
// URI of the JSON. None is read whole up front: accessors ask for the parts
// they need, and each comes straight into the array it fills (raw bytes
// from a file), or through a window of a few hundred kilobytes (base64,
// decoded on the way; values that change type), so that a file's bytes are
// never held whole beside the scene they become.
//
// A buffer file opens only inside the scene's folder tree (openFileInside),
// only when it is a regular file of the size its buffer declares, checked
// before a byte is read. Base64 is checked as it is decoded.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/FileAccess.h"
#include "base/Progress.h"
#include "base/Result.h"
#include "formats/gltf/GltfDocument.h"

namespace host {

// Where a .glb keeps its binary chunk.
struct GlbChunk {
    OpenFile file;
    std::uint64_t offset;  // of the chunk's first byte in the file
    std::uint64_t length;
};

// Reads up to count bytes from offset of a file; how many it read.
using ReadAt = std::function<Result<std::size_t>(std::uint64_t offset, void* into, std::size_t count)>;

// Where the JSON text a document was read from can be read again, for the
// data URIs in it: in memory (a .glb's JSON chunk) or in its file (a .gltf).
struct GltfJsonText {
    std::string_view memory;
    ReadAt file;  // when memory is empty
};

// Room for bytes on their way from a file to becoming values; one per
// thread that reads.
struct GltfScratch {
    std::vector<unsigned char> window;      // bytes as a view shows them
    std::vector<char> characters;           // base64 read from a file
    std::vector<unsigned char> decoded;     // and its bytes
};

// The reads may run on several threads at once, each with its own scratch.
class GltfBuffers {
public:
    // The document's buffers: one without a uri is the .glb's binary chunk
    // (none for a .gltf); a data URI lies in json; any other uri names a
    // file in folder. Errors say which buffer and why ("cannot read a
    // buffer: ..."). Contract: what json refers to outlives the buffers.
    static Result<GltfBuffers> open(const GltfDocument& document, GltfJsonText json, const std::string& folder,
                                    std::unique_ptr<GlbChunk> chunk);

    // The size of the buffer files, which the scene may be made of beside
    // the file itself.
    std::uint64_t bufferFileBytes() const { return bufferFileBytes_; }
    // Contract for the reads: buffer exists and [offset, offset + length)
    // lies in its declared byteLength (GltfAccessors checks both).
    std::uint64_t length(int buffer) const { return sources_[static_cast<std::size_t>(buffer)].length; }
    // Whether the buffer's bytes are in memory, where view() costs nothing.
    bool inMemory(int buffer) const { return sources_[static_cast<std::size_t>(buffer)].memory != nullptr; }

    // length bytes from offset into `into`.
    Status read(int buffer, std::uint64_t offset, void* into, std::size_t length, GltfScratch& scratch);
    // The same bytes in place: in memory, or read into scratch.window
    // (whose earlier view it replaces).
    Result<const unsigned char*> view(int buffer, std::uint64_t offset, std::size_t length, GltfScratch& scratch);

    // The share read so far of the bytes the buffers keep in files (the
    // binary chunk, base64 in a .gltf, buffer files).
    double shareRead() const;

    // Checks the base64 that no read has decoded (data URIs are checked
    // whole, as their reads decode them and at the end): once every read
    // is done.
    Status checkUnread(GltfScratch& scratch);

private:
    struct Source {
        const unsigned char* memory = nullptr;  // raw bytes in memory
        const char* base64InMemory = nullptr;   // base64 in memory (a .glb's JSON)
        ReadAt file;                            // else the file that holds the bytes or the base64
        bool isBase64 = false;
        std::uint64_t offset = 0;  // of the first byte, or base64 character, in the file
        std::uint64_t length = 0;  // the buffer's byteLength
        std::string name;          // how errors name it
        std::uint64_t groups = 0;  // base64: its groups of 4 characters
        // Base64: the groups that reads decoded, [first, end), under decodedLock_.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> decoded;
    };

    Status readFile(const Source& source, std::uint64_t offset, void* into, std::size_t length);
    Status readBase64(Source& source, std::uint64_t offset, unsigned char* into, std::size_t length,
                      GltfScratch& scratch);
    // Decodes the groups [first, end) of a base64 source into scratch.decoded.
    Status decodeGroups(const Source& source, std::uint64_t first, std::uint64_t end, GltfScratch& scratch);

    std::vector<Source> sources_;
    std::deque<std::vector<unsigned char>> decoded_;  // data URIs the JSON wrote with escapes
    std::uint64_t bufferFileBytes_ = 0;
    std::uint64_t toRead_ = 0;
    std::unique_ptr<std::atomic<std::uint64_t>> bytesRead_ = std::make_unique<std::atomic<std::uint64_t>>(0);
    std::unique_ptr<std::mutex> decodedLock_ = std::make_unique<std::mutex>();
};

}  // namespace host
