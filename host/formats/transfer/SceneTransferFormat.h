#pragma once
// The binary form in which the import worker (skinhost-import) hands a
// scene back to the host over a pipe: written by SceneTransferWriter (in the worker),
// read by SceneTransferReader (in the host), which checks it as strictly as any
// file, since a worker that Assimp has corrupted may send anything.
//
// Both ends are the same build on the same machine: numbers are in the
// machine's byte order (the magic word would not match otherwise), unaligned,
// and the arrays are laid out as the scene holds them, so that they go
// through the pipe without being copied into and out of a message.
//
// The answer is a stream of records, each a 16-byte header
//     u32 magic, u16 version, u16 kind, u64 payload length
// and its payload: any number of Progress records, then one Failure or one
// Scene record, then the end of the stream.
//
//   Progress  f32 fraction, 0 to 1
//   Failure   the error as text (1 to kMaxTextBytes bytes), naming the file
//   Scene     f32 up[3]
//             u32 noteCount, then each note as text
//             u32 nodeCount, then each node in scene order:
//               u8 kind, text name
//               Plain:        text typeName
//               Transform, Joint, Mesh:
//                             u32 parent (an earlier DAG node, or kNone), f32 matrix[16]
//               Mesh, then:   u32 pointCount, f32 points[3 * pointCount]
//                             u32 faceCount, u32 cornerCount,
//                             u32 faceStarts[faceCount + 1], u32 corners[cornerCount]
//                             u32 colouredCount, then (u32 vertex, f32 rgba[4]) by rising vertex
//               SkinCluster:  u32 geometry (a mesh node, or kNone)
//                             u32 influenceCount, u32 influences[influenceCount] (DAG nodes)
//                             u32 vertexCount (the mesh's; 0 without one), u32 entryCount,
//                             u32 rowStarts[vertexCount + 1], u32 entryInfluences[entryCount],
//                             f32 weights[entryCount]: SkinWeights' rows, vertex v's entries
//                             from rowStarts[v] to rowStarts[v + 1], influences rising
//   text = u32 byte count, then the bytes (UTF-8, no terminator)
#include <cstddef>
#include <cstdint>

namespace host::transfer {

constexpr std::uint32_t kMagic = 0x52544B53;  // "SKTR" as a little-endian machine writes it
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kRecordHeaderBytes = 16;

enum class RecordKind : std::uint16_t { Progress = 1, Failure = 2, Scene = 3 };
enum class NodeKind : std::uint8_t { Transform = 0, Joint = 1, Mesh = 2, SkinCluster = 3, Plain = 4 };

// The worker's exit status: 0 once it has written its answer, whatever
// the answer says; these when it could not.
constexpr int kExitUsage = 2;
constexpr int kExitOutOfMemory = 3;  // an allocation failed: the memory limit
// Then the last line on its standard error is this note and the limit it
// met, in bytes: the worker raises the limit it starts with as the files
// a scene refers to come in.
constexpr char kOutOfMemoryNote[] = "out of memory at an address-space limit of ";
constexpr int kExitCannotWrite = 4;

// No node: a top-level DAG node's parent, an unbound cluster's geometry.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Error texts and notes; longer ones are cut by the writer, refused by the reader.
constexpr std::size_t kMaxTextBytes = 4096;
// Node and type names: Assimp holds at most 1 kB, a mesh shape adds "Shape".
constexpr std::size_t kMaxNameBytes = 65536;

}  // namespace host::transfer
