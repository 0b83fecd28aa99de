/*
 * Writes the records an import worker answers with: progress and failure as strings, a scene to a
 * TransferSink or as a string. Each goes through a RecordWriter, which puts out the header when it
 * is made and gathers small values in a buffer that its destructor flushes. The header carries the
 * payload's length, so the size is worked out before the first byte: nodeBytes and meshBytes must
 * count just what writeSceneRecord, putMesh and putWeights put out. A change to the layout has to
 * be made in both, and in the reader.
 */
#include "formats/transfer/SceneTransferWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "formats/transfer/SceneTransferFormat.h"
#include "scene/Scene.h"

namespace host {

namespace {

// Numbers in the machine's byte order and texts, gathered in a small
// buffer; an array of any size goes to the sink as it is.
class RecordWriter {
public:
    // payloadBytes must be the exact length of what follows the header, because the reader refuses
    // a scene that is cut off or leaves bytes over.
    RecordWriter(TransferSink& sink, transfer::RecordKind kind, std::size_t payloadBytes) : sink_(sink) {
        put(transfer::kMagic);
        put(transfer::kVersion);
        put(static_cast<std::uint16_t>(kind));
        put(static_cast<std::uint64_t>(payloadBytes));
    }
    ~RecordWriter() { flush(); }
    // A copy would flush the same buffered bytes a second time.
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    template <typename T>
    void put(T value) {
        raw(&value, sizeof value);
    }
    void raw(const void* data, std::size_t size) {
        // With 65000 bytes gathered, 600 more would make 65600, past the 65536 there is room for,
        // so the buffer goes out first. A block larger than the buffer always meets this flush
        // too, and so keeps its place in the stream.
        if (used_ + size > sizeof buffer_) flush();
        if (size > sizeof buffer_) {
            sink_.write(data, size);
            return;
        }
        std::memcpy(buffer_ + used_, data, size);
        used_ += size;
    }
    // The scene's arrays, which stay as they are until the record is written.
    template <typename T>
    void array(const std::vector<T>& values) {
        const std::size_t size = values.size() * sizeof(T);
        // For points of 12 bytes, 1365 make 16380 bytes and are copied into the buffer, while 1366
        // make 16392 and go straight to the sink.
        if (size < kLasting) {
            raw(values.data(), size);
            return;
        }
        // What was gathered earlier belongs before the array.
        flush();
        sink_.writeLasting(values.data(), size);
    }
    void text(const std::string& value) {
        put(static_cast<std::uint32_t>(value.size()));
        raw(value.data(), value.size());
    }
    void flush() {
        // The buffer is filled again afterwards, so a sink must be done with these bytes when
        // write returns.
        if (used_ > 0) sink_.write(buffer_, used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kLasting = 16 * 1024;
    TransferSink& sink_;
    char buffer_[64 * 1024];
    std::size_t used_ = 0;
};

class StringSink : public TransferSink {
public:
    explicit StringSink(std::size_t expected) { bytes.reserve(expected); }
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

std::string cut(const std::string& text) {
    if (text.empty()) return "the reader gave no reason";
    return text.size() <= transfer::kMaxTextBytes ? text : text.substr(0, transfer::kMaxTextBytes);
}

std::size_t textBytes(const std::string& text) { return 4 + text.size(); }

// An uncoloured triangle takes 4 + 36 for its points, 8 for the two face counts, 8 for two starts,
// 12 for three corners and 4 for the colour count: 72 bytes.
std::size_t meshBytes(const Mesh& mesh) {
    const auto points = static_cast<std::size_t>(mesh.vertexCount());
    const auto coloured = static_cast<std::size_t>(mesh.coloredVertexCount());
    return 4 + points * 12 + 8 + mesh.faceStarts().size() * 4 + mesh.faceVertices().size() * 4 + 4 + coloured * 20;
}

// A transform named "root" takes 1 for its kind, 8 for its name, 4 for its parent and 64 for its
// matrix: 77 bytes.
std::size_t nodeBytes(const Node& node) {
    std::size_t size = 1 + textBytes(node.name());
    if (const SkinCluster* cluster = node.asSkinCluster()) {
        const SkinWeights& weights = cluster->weights();
        return size + 4 + 4 + cluster->influences().size() * 4 + 8 + weights.rowStarts().size() * 4 +
               weights.entryCount() * 8;
    }
    if (!node.asDag()) return size + textBytes(node.typeName());
    size += 4 + 64;
    if (const MeshShape* shape = node.asMesh()) size += meshBytes(shape->mesh());
    return size;
}

transfer::NodeKind kindOf(const Node& node) {
    // Asked before the DAG test, because a mesh is a DAG node too and would otherwise go out as a
    // transform without its arrays.
    if (node.asMesh()) return transfer::NodeKind::Mesh;
    if (node.asSkinCluster()) return transfer::NodeKind::SkinCluster;
    if (!node.asDag()) return transfer::NodeKind::Plain;
    return node.apiType() == MFn::kJoint ? transfer::NodeKind::Joint : transfer::NodeKind::Transform;
}

void putMesh(RecordWriter& out, const Mesh& mesh) {
    static_assert(sizeof(Point3) == 12, "points go out as three floats each");
    static_assert(sizeof(int) == 4, "faces go out as 32-bit starts and corners");
    out.put(static_cast<std::uint32_t>(mesh.vertexCount()));
    out.array(mesh.points());
    out.put(static_cast<std::uint32_t>(mesh.faceCount()));
    out.put(static_cast<std::uint32_t>(mesh.faceVertices().size()));
    out.array(mesh.faceStarts());    // never negative
    out.array(mesh.faceVertices());
    out.put(static_cast<std::uint32_t>(mesh.coloredVertexCount()));
    // Going up by vertex gives the rising order that the reader insists on.
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        if (!mesh.hasColor(v)) continue;
        const MColor& c = mesh.color(v);
        out.put(static_cast<std::uint32_t>(v));
        for (float channel : {c.r, c.g, c.b, c.a}) out.put(channel);
    }
}

void putWeights(RecordWriter& out, const SkinWeights& weights) {
    out.put(static_cast<std::uint32_t>(weights.vertexCount()));
    out.put(static_cast<std::uint32_t>(weights.entryCount()));
    out.array(weights.rowStarts());
    out.array(weights.rowInfluences());
    out.array(weights.rowWeights());
}

}  // namespace

std::string transferProgressRecord(float fraction) {
    StringSink sink(transfer::kRecordHeaderBytes + 4);
    {
        // The inner scope ends the writer, whose destructor flushes into the sink, before the
        // string is moved out; without it the bytes would arrive too late.
        RecordWriter out(sink, transfer::RecordKind::Progress, 4);
        out.put(std::clamp(fraction, 0.0f, 1.0f));
    }
    return std::move(sink.bytes);
}

std::string transferFailureRecord(const std::string& message) {
    const std::string text = cut(message);
    StringSink sink(transfer::kRecordHeaderBytes + text.size());
    {
        RecordWriter out(sink, transfer::RecordKind::Failure, text.size());
        out.raw(text.data(), text.size());
    }
    return std::move(sink.bytes);
}

void writeSceneRecord(const Scene& scene, TransferSink& sink) {
    std::vector<std::string> notes;
    // Cut before they are measured, so that the payload counts the texts as they are sent.
    for (const std::string& note : scene.notes()) notes.push_back(cut(note));
    std::unordered_map<const Node*, std::uint32_t> indexOf;
    // The up direction, the note count and the node count.
    std::size_t payload = 12 + 4 + 4;
    for (const std::string& note : notes) payload += textBytes(note);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        indexOf.emplace(&scene.node(i), static_cast<std::uint32_t>(i));
        payload += nodeBytes(scene.node(i));
    }
    // A parent, geometry or influence that is not in this scene makes at throw, which happens
    // after part of the record may have gone out. A null becomes kNone.
    const auto index = [&](const Node* node) { return node ? indexOf.at(node) : transfer::kNone; };

    RecordWriter out(sink, transfer::RecordKind::Scene, payload);
    const Point3& up = scene.upDirection();
    for (float axis : {up.x, up.y, up.z}) out.put(axis);
    out.put(static_cast<std::uint32_t>(notes.size()));
    for (const std::string& note : notes) out.text(note);
    out.put(static_cast<std::uint32_t>(scene.size()));
    // Has to run in the order indexOf numbered the nodes, since the reader counts them as they
    // come; it also wants each parent ahead of its children.
    for (const auto& node : scene.nodes()) {
        out.put(static_cast<std::uint8_t>(kindOf(*node)));
        out.text(node->name());
        if (const SkinCluster* cluster = node->asSkinCluster()) {
            out.put(index(cluster->geometry()));
            out.put(static_cast<std::uint32_t>(cluster->influences().size()));
            for (const DagNode* influence : cluster->influences()) out.put(index(influence));
            putWeights(out, cluster->weights());
        } else if (const DagNode* dag = node->asDag()) {
            out.put(index(dag->parent()));
            out.raw(dag->localMatrix().m.data(), sizeof(float) * 16);
            if (const MeshShape* shape = node->asMesh()) putMesh(out, shape->mesh());
        } else {
            out.text(node->typeName());
        }
    }
}

std::string transferSceneRecord(const Scene& scene) {
    // Nothing is reserved, as the size is worked out only inside writeSceneRecord. Its writer is
    // gone when it returns, so the string is complete.
    StringSink sink(0);
    writeSceneRecord(scene, sink);
    return std::move(sink.bytes);
}

}  // namespace host
