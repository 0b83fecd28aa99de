/*
 * Turns the byte stream of a worker's answer into a new Scene or an error text. readTransferAnswer
 * loops over records: readHeader checks each header, progress fractions go to the callback, and a
 * Failure or Scene record ends the loop. SceneTransferReader decodes a Scene record through a
 * Payload, which counts down the bytes the header announced. Nodes are added as they come, while
 * meshes are built on threads of their own and clusters wait in a list. The order matters: nodes
 * first, then the weights, then the finished meshes, and the clusters bound last.
 */
#include "formats/transfer/SceneTransferReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <future>
#include <new>
#include <vector>

#include "base/Text.h"
#include "formats/transfer/SceneTransferFormat.h"
#include "scene/MeshAssembly.h"
#include "scene/Scene.h"

namespace host {

namespace {

using transfer::NodeKind;
using transfer::RecordKind;

// An answer that lies in memory as a whole. It keeps a view, so the bytes must outlive it.
class BufferSource : public TransferSource {
public:
    explicit BufferSource(std::string_view bytes) : bytes_(bytes) {}
    bool read(void* target, std::size_t size) override {
        // Compared with what remains, not as at_ + size, which could wrap for a huge size. at_
        // never passes the end, so the subtraction cannot wrap; on a short buffer nothing is
        // copied and at_ stays.
        if (size > bytes_.size() - at_) return false;
        if (size > 0) std::memcpy(target, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool atEnd() override { return at_ == bytes_.size(); }
    std::uint64_t mostLeft() const override { return bytes_.size() - at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// One record's payload, read from the source: numbers in the machine's
// byte order, every read within what the record's header announced.
class Payload {
public:
    // bytes is the length a header announced, or the header's own size when readHeader reads one.
    // The source is shared with the caller, so it stands at the next record once the payload is
    // used up.
    Payload(TransferSource& source, std::uint64_t bytes) : source_(source), left_(bytes) {}

    std::uint64_t left() const { return left_; }
    // Whether count items of itemBytes each fit in what is left.
    bool holds(std::uint64_t count, std::size_t itemBytes) const { return count <= left_ / itemBytes; }

    // The other reads go through here, so left_ is counted down in one place. With 10 bytes left,
    // a read of 12 fails without asking the source, even if more records follow.
    bool bytes(void* target, std::size_t size) {
        if (size > left_ || !source_.read(target, size)) return false;
        left_ -= size;
        return true;
    }
    template <typename T>
    bool get(T& value) {
        return bytes(&value, sizeof(T));
    }
    // count items, as they come: room for all of them is taken once (the
    // caller has checked that the record holds them), and filled a
    // megabyte at a time, so that a record that announces more than it
    // sends touches no more memory than it sends.
    template <typename T>
    bool array(std::vector<T>& into, std::size_t count) {
        try {
            // A count that fits the record can still be too much for memory; that becomes a failed
            // read for the caller to report, not an exception.
            into.reserve(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // A Point3 of 12 bytes gives steps of 1048576 / 12 = 87381 items, so 200000 points come as
        // 87381, 87381 and 25238. The lower bound of 1 keeps an item larger than a megabyte from
        // giving a step of 0 and a loop without end.
        constexpr std::size_t kStep = std::max<std::size_t>(1, (std::size_t{1} << 20) / sizeof(T));
        while (into.size() < count) {
            const std::size_t at = into.size();
            const std::size_t step = std::min(count - at, kStep);
            // Stays within the reserved room, so nothing is moved. When the read then fails, the
            // last step is left in the vector unfilled, and the caller has to drop it.
            into.resize(at + step);
            if (!bytes(into.data() + at, step * sizeof(T))) return false;
        }
        return true;
    }
    bool text(std::size_t maxBytes, std::string& value) {
        std::uint32_t size = 0;
        // Both limits are tested before the string is resized, so a false size of four billion
        // allocates nothing.
        if (!get(size) || size > maxBytes || size > left_) return false;
        value.resize(size);
        return bytes(value.data(), size);
    }

private:
    TransferSource& source_;
    std::uint64_t left_;
};

// The fields in stream order; readHeader fills them one by one, so the struct's own padding does
// not matter.
struct RecordHeader {
    std::uint32_t magic = 0;
    std::uint16_t version = 0;
    std::uint16_t kind = 0;
    std::uint64_t length = 0;
};

// Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below 0x20
// without the cast.
bool isControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Counts a NUL as a control byte too, unlike isWorkersName; readPlain holds type names to this
// stricter rule.
bool hasControlByte(const std::string& text) { return std::any_of(text.begin(), text.end(), isControlByte); }

// The worker's names come from a SkinnedSceneBuilder, which keeps a NUL
// for readSceneFile to refuse the file by, and makes any other control
// byte '_'.
bool isWorkersName(const std::string& name) {
    return !name.empty() && name.find('|') == std::string::npos &&
           std::none_of(name.begin(), name.end(), [](char c) { return c != '\0' && isControlByte(c); });
}

// By their bits, all exponent bits set meaning infinite or NaN: one pass
// the compiler vectorizes, over a million points as over four floats.
bool allFinite(const float* values, std::size_t count) {
    // The largest exponent field so far. 1.0f gives 0x3f800000, while infinity and NaN give
    // 0x7f800000, which no masked value exceeds, so a single bad value settles the result. An
    // empty array counts as finite.
    std::uint32_t worst = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        worst = std::max(worst, bits & 0x7f800000u);
    }
    return worst != 0x7f800000u;
}

// A mesh's arrays as the answer gives them.
struct MeshArrays {
    std::vector<Point3> points;
    // faceStarts holds one number more than there are faces.
    std::vector<int> faceStarts, faceVertices;
    std::vector<std::pair<std::uint32_t, MColor>> colours;
};

// Checks a mesh's arrays and builds it: the work of a mesh that the host
// does while the rest of the answer comes.
Result<Mesh> buildMesh(MeshArrays arrays) {
    // The quick pass takes the points as floats in a row; the slower search for the point to name
    // runs only after that pass has failed.
    if (!allFinite(reinterpret_cast<const float*>(arrays.points.data()), arrays.points.size() * 3)) {
        const auto bad =
            std::find_if(arrays.points.begin(), arrays.points.end(), [](const Point3& p) { return !isFinite(p); });
        return fail("point " + std::to_string(bad - arrays.points.begin()) + " is not finite");
    }
    auto mesh = Mesh::fromFlatFaces(std::move(arrays.points), std::move(arrays.faceStarts), std::move(arrays.faceVertices));
    if (!mesh) return mesh.error();
    // readMesh has held each vertex below the point count, so the cast keeps its value and the
    // index is in range.
    for (const auto& [vertex, colour] : arrays.colours) mesh->setColor(static_cast<int>(vertex), colour);
    return mesh;
}

// A mesh on its way: its node, its vertex count, and the mesh being built.
struct PendingMesh {
    // Owned by the scene, where it stands with an empty mesh until placeMeshes fills it.
    MeshShape* shape = nullptr;
    std::size_t node = 0;
    // Noted before the points are handed to the builder, so that weighClusters need not wait for
    // the mesh.
    std::size_t vertexCount = 0;
    std::future<Result<Mesh>> mesh;
};

// A skin cluster as the answer gives it, bound once every node exists.
struct PendingCluster {
    SkinCluster* cluster = nullptr;
    std::size_t node = 0;
    // An index into the answer's nodes, or kNone. Like the influences, it may name a node that
    // comes after the cluster, so it is looked up only in weighClusters.
    std::uint32_t geometry = 0;
    std::vector<std::uint32_t> influences;
    std::uint32_t vertexCount = 0;
    std::vector<std::uint32_t> rowStarts;
    std::vector<std::uint32_t> entryInfluences;
    std::vector<float> weights;
    // Once checked:
    MeshShape* geometryShape = nullptr;
    // The influences as nodes, in the order given, because the weight rows name an influence by
    // its place in this list.
    std::vector<DagNode*> bound;
    SkinWeights checked;
};

// Builds one scene from one payload and serves for one call of read, which moves the scene out.
class SceneTransferReader {
public:
    explicit SceneTransferReader(Payload& in) : in_(in), scene_(std::make_unique<Scene>()) {}

    Result<std::unique_ptr<Scene>> read() {
        Status read = readHead();
        if (read) read = readNodes();
        if (read) read = weighClusters();
        // Runs even when an earlier step failed, so that the builders are waited for and their
        // results taken. A fault in the reading is still reported ahead of one in a mesh, because
        // it is tested first.
        Status placed = placeMeshes();
        if (!read) return read.error();
        if (!placed) return placed.error();
        bindClusters();
        // The payload must be used up exactly; a longer one is refused even though its scene was
        // read to the end.
        if (in_.left() != 0) return fail(std::to_string(in_.left()) + " bytes follow the last node");
        return std::move(scene_);
    }

private:
    Status readHead() {
        float up[3];
        if (!in_.get(up[0]) || !in_.get(up[1]) || !in_.get(up[2])) return fail("it ends inside the up direction");
        // The length may be off by a thousandth for rounding: (0, 1, 0) passes, (0, 1.01, 0) does
        // not. allFinite comes first because a NaN length would not compare as greater and would
        // get through.
        if (!allFinite(up, 3) || std::fabs(std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]) - 1.0f) > 1e-3f)
            return fail("the up direction is not a unit vector");
        scene_->setUpDirection({up[0], up[1], up[2]});
        std::uint32_t noteCount = 0;
        // A text takes at least the 4 bytes of its own count, so an impossible number of notes is
        // refused before the loop.
        if (!in_.get(noteCount) || !in_.holds(noteCount, 4)) return fail("the note count is more than the answer holds");
        for (std::uint32_t n = 0; n < noteCount; ++n) {
            std::string note;
            if (!in_.text(transfer::kMaxTextBytes, note) || note.empty())
                return fail("note " + std::to_string(n) + " is empty, too long or cut off");
            scene_->addNote(visibleText(note, SIZE_MAX));
        }
        return {};
    }

    Status readNodes() {
        std::uint32_t nodeCount = 0;
        // The smallest node: its kind, a one-byte name and a parent.
        if (!in_.get(nodeCount) || !in_.holds(nodeCount, 6)) return fail("the node count is more than the answer holds");
        nodes_.reserve(nodeCount);
        for (std::uint32_t i = 0; i < nodeCount; ++i) {
            // The node's number is added to the message here, so the functions below leave it out
            // of theirs.
            Status node = readNode(i);
            if (!node) return fail("node " + std::to_string(i) + ": " + node.error().message);
        }
        return {};
    }

    // Reads what the kinds have in common and hands the rest to the function for the kind. Each of
    // those adds exactly one entry to nodes_ on success, so nodes_[i] is node i of the answer,
    // which parents, geometries and influences rely on.
    Status readNode(std::uint32_t index) {
        std::uint8_t kind = 0;
        std::string name;
        if (!in_.get(kind)) return fail("it is cut off");
        if (!in_.text(transfer::kMaxNameBytes, name)) return fail("its name is too long or cut off");
        if (!isWorkersName(name))
            return fail("its name is empty or holds a '|' or a control character");
        // The byte may hold any value. The cast is defined because the enum has a fixed underlying
        // type, and a value without a case reaches the error after the switch.
        switch (static_cast<NodeKind>(kind)) {
            case NodeKind::Plain: return readPlain(std::move(name));
            case NodeKind::SkinCluster: return readCluster(std::move(name), index);
            case NodeKind::Transform:
            case NodeKind::Joint:
            case NodeKind::Mesh: return readDag(static_cast<NodeKind>(kind), std::move(name), index);
        }
        return fail("its kind " + std::to_string(kind) + " is not a kind of node");
    }

    Status readPlain(std::string name) {
        std::string type;
        if (!in_.text(transfer::kMaxNameBytes, type)) return fail("its type is too long or cut off");
        // DAG nodes and clusters have to come as their own kind, with the parent, matrix or
        // weights that a plain node's record does not carry.
        if (type.empty() || hasControlByte(type) || type == "transform" || type == "joint" || type == "mesh" ||
            type == "skinCluster")
            return fail("its type " + quote(type) + " is not a plain node's");
        nodes_.push_back(&scene_->addNode(std::move(name), std::move(type)));
        return {};
    }

    Status readDag(NodeKind kind, std::string name, std::uint32_t index) {
        std::uint32_t parentIndex = 0;
        if (!in_.get(parentIndex)) return fail("it is cut off");
        DagNode* parent = nullptr;
        if (parentIndex != transfer::kNone) {
            // A parent has to come earlier, so no node can become its own ancestor: node 5 may
            // name 0 to 4, and 5 or 6 is refused before nodes_ is indexed.
            if (parentIndex >= index || !nodes_[parentIndex]->asDag())
                return fail("its parent " + std::to_string(parentIndex) + " is not a DAG node before it");
            parent = nodes_[parentIndex]->asDag();
        }
        Matrix4 local;
        if (!in_.bytes(local.m.data(), sizeof(float) * 16)) return fail("it is cut off");
        if (!local.isFinite()) return fail("its matrix is not finite");
        DagNode* made = nullptr;
        if (kind == NodeKind::Mesh) {
            MeshArrays arrays;
            if (Status read = readMesh(arrays); !read) return read;
            PendingMesh pending;
            pending.node = index;
            // Has to come before the arrays are moved into the builder below, which leaves no size
            // to read.
            pending.vertexCount = arrays.points.size();
            // An empty mesh holds the node's place in the scene, so that later nodes can refer to
            // it. The builder gets the arrays alone and does not touch the scene.
            pending.shape = &scene_->addMesh(std::move(name), parent, Mesh());
            // Built on a thread of its own while the rest of the answer comes.
            pending.mesh = std::async(std::launch::async, buildMesh, std::move(arrays));
            made = pending.shape;
            meshes_.push_back(std::move(pending));
        } else {
            made = kind == NodeKind::Joint ? &scene_->addJoint(std::move(name), parent)
                                           : &scene_->addTransform(std::move(name), parent);
        }
        made->setLocalMatrix(local);
        nodes_.push_back(made);
        return {};
    }

    // A mesh's arrays as they come.
    Status readMesh(MeshArrays& pending) {
        std::uint32_t pointCount = 0;
        // A mesh numbers its vertices with int, hence the INT_MAX limit; 12 bytes are one point's
        // three floats.
        if (!in_.get(pointCount) || pointCount > INT_MAX || !in_.holds(pointCount, 12))
            return fail("its point count is more than the answer holds");
        if (!in_.array(pending.points, pointCount)) return fail("its points are cut off");
        std::uint32_t faceCount = 0, cornerCount = 0;
        if (!in_.get(faceCount) || !in_.get(cornerCount)) return fail("it is cut off");
        if (faceCount == 0) return fail("the mesh has no faces");
        // One triangle has 1 face and 3 corners, so 1 + 1 + 3 = 5 numbers of 4 bytes must be left.
        // faceCount stays below INT_MAX so that the count of starts, one higher, fits an int as
        // well.
        if (faceCount >= INT_MAX || cornerCount > INT_MAX || !in_.holds(std::uint64_t{faceCount} + 1 + cornerCount, 4))
            return fail("its face counts are more than the answer holds");
        // As they are: a value past INT_MAX reads as a negative int, which
        // fromFlatFaces refuses with every other bad start or corner.
        static_assert(sizeof(int) == 4, "starts and corners are 32-bit");
        if (!in_.array(pending.faceStarts, std::size_t{faceCount} + 1) || !in_.array(pending.faceVertices, cornerCount))
            return fail("its faces are cut off");
        std::uint32_t colouredCount = 0;
        // A coloured vertex takes 4 bytes for its number and 16 for its four channels.
        if (!in_.get(colouredCount) || colouredCount > pointCount || !in_.holds(colouredCount, 20))
            return fail("its coloured vertex count is more than the answer holds");
        pending.colours.reserve(colouredCount);
        // Starting at -1 lets vertex 0 come first, and 64 signed bits compare by value with the
        // unsigned vertex. Each vertex must be above the last, so one given twice is refused.
        std::int64_t previous = -1;
        for (std::uint32_t k = 0; k < colouredCount; ++k) {
            std::uint32_t vertex = 0;
            float rgba[4];
            if (!in_.get(vertex) || !in_.bytes(rgba, sizeof rgba)) return fail("its colours are cut off");
            if (vertex <= previous || vertex >= pointCount)
                return fail("coloured vertex " + std::to_string(vertex) + " is out of order or range");
            if (!allFinite(rgba, 4)) return fail("the colour of vertex " + std::to_string(vertex) + " is not finite");
            pending.colours.push_back({vertex, MColor(rgba[0], rgba[1], rgba[2], rgba[3])});
            previous = vertex;
        }
        return {};
    }

    // The meshes built meanwhile; every one is waited for, even after a
    // fault, as each holds what its node's shape becomes.
    Status placeMeshes() {
        Status placed;
        for (PendingMesh& pending : meshes_) {
            // Waits for the builder, and rethrows here if it ended with an exception.
            auto mesh = pending.mesh.get();
            // Set only while no fault is noted, so the error names the first bad mesh in node
            // order.
            if (!mesh && placed) placed = fail("node " + std::to_string(pending.node) + ": " + mesh.error().message);
            if (mesh) pending.shape->mesh() = std::move(mesh.value());
        }
        meshes_.clear();
        return placed;
    }

    Status readCluster(std::string name, std::uint32_t index) {
        PendingCluster pending;
        pending.node = index;
        std::uint32_t influenceCount = 0, entryCount = 0;
        if (!in_.get(pending.geometry) || !in_.get(influenceCount) || influenceCount > INT_MAX ||
            !in_.holds(influenceCount, 4) || !in_.array(pending.influences, influenceCount))
            return fail("its influence count is more than the answer holds");
        // The rows take vertexCount + 1 starts and two numbers for each entry: 2 vertices with 3
        // entries need 2 + 1 + 6 = 9 numbers, or 36 bytes. The sum is made in 64 bits because
        // twice entryCount may not fit 32.
        if (!in_.get(pending.vertexCount) || !in_.get(entryCount) || pending.vertexCount > INT_MAX ||
            !in_.holds(std::uint64_t{pending.vertexCount} + 1 + std::uint64_t{entryCount} * 2, 4))
            return fail("its weight counts are more than the answer holds");
        if (!in_.array(pending.rowStarts, std::size_t{pending.vertexCount} + 1) ||
            !in_.array(pending.entryInfluences, entryCount) || !in_.array(pending.weights, entryCount))
            return fail("its weights are cut off");
        if (!allFinite(pending.weights.data(), pending.weights.size())) return fail("a weight is not finite");
        // Added without mesh, influences or weights, to keep its place in the node order until
        // bindClusters.
        pending.cluster = &scene_->addSkinCluster(std::move(name), nullptr, {}, SkinWeights());
        nodes_.push_back(pending.cluster);
        clusters_.push_back(std::move(pending));
        return {};
    }

    // Each cluster's weights, checked against its mesh's vertex count, made
    // while the meshes are built.
    Status weighClusters() {
        // Indexed by node, with 0 for nodes that are not meshes. The shapes still hold empty
        // meshes at this point, so the counts have to come from the pending list.
        std::vector<std::size_t> vertexCounts(nodes_.size(), 0);
        for (const PendingMesh& pending : meshes_) vertexCounts[pending.node] = pending.vertexCount;
        for (PendingCluster& pending : clusters_) {
            const std::string where = "node " + std::to_string(pending.node) + ": ";
            if (pending.geometry == transfer::kNone) {
                if (!pending.influences.empty() || !pending.entryInfluences.empty() || pending.vertexCount != 0)
                    return fail(where + "a cluster without a mesh has influences or weights");
                // geometryShape stays null, by which bindClusters knows to leave this cluster
                // unbound.
                continue;
            }
            MeshShape* geometry = pending.geometry < nodes_.size() ? nodes_[pending.geometry]->asMesh() : nullptr;
            if (!geometry) return fail(where + "its geometry " + std::to_string(pending.geometry) + " is not a mesh");
            const std::size_t vertexCount = vertexCounts[pending.geometry];
            if (pending.vertexCount != vertexCount)
                return fail(where + "its weights are for " + std::to_string(pending.vertexCount) +
                            " vertices, its mesh has " + std::to_string(vertexCount));
            pending.bound.reserve(pending.influences.size());
            for (std::uint32_t influence : pending.influences) {
                DagNode* dag = influence < nodes_.size() ? nodes_[influence]->asDag() : nullptr;
                if (!dag) return fail(where + "its influence " + std::to_string(influence) + " is not a DAG node");
                pending.bound.push_back(dag);
            }
            // Both counts were held to INT_MAX when read, so the casts keep their values. The row
            // arrays are given away here and must not be read from pending afterwards.
            auto weights = SkinWeights::fromRows(static_cast<int>(vertexCount), static_cast<int>(pending.bound.size()),
                                                 std::move(pending.rowStarts), std::move(pending.entryInfluences),
                                                 std::move(pending.weights));
            if (!weights) return fail(where + weights.error().message);
            pending.checked = std::move(weights.value());
            pending.geometryShape = geometry;
        }
        return {};
    }

    // Once the meshes are in place, as the clusters' contract asks.
    void bindClusters() {
        for (PendingCluster& pending : clusters_)
            if (pending.geometryShape)
                pending.cluster->bind(pending.geometryShape, std::move(pending.bound), std::move(pending.checked));
    }

    Payload& in_;
    std::unique_ptr<Scene> scene_;
    // Points to nodes that scene_ owns, in the answer's order.
    std::vector<Node*> nodes_;
    // A future from std::async waits in its destructor, so no builder outlives this list even if
    // an exception skips placeMeshes.
    std::vector<PendingMesh> meshes_;
    std::vector<PendingCluster> clusters_;
};

// The next record's header, checked against what the source may still hold.
Result<RecordHeader> readHeader(TransferSource& source) {
    RecordHeader header;
    // The fields take 4 + 2 + 2 + 8 = 16 bytes, the whole of this payload.
    Payload in(source, transfer::kRecordHeaderBytes);
    if (!in.get(header.magic) || !in.get(header.version) || !in.get(header.kind) || !in.get(header.length))
        return fail("it ends inside a record header");
    if (header.magic != transfer::kMagic) return fail("a record does not start with the transfer magic word");
    if (header.version != transfer::kVersion)
        return fail("a record is of version " + std::to_string(header.version) + ", not " +
                    std::to_string(transfer::kVersion));
    // Measured after the header is read: in a buffer of 116 bytes, the first record may announce
    // 100 bytes but not 101.
    if (header.length > source.mostLeft())
        return fail("a record announces " + std::to_string(header.length) + " bytes, but at most " +
                    std::to_string(source.mostLeft()) + " follow");
    return header;
}

}  // namespace

Result<TransferAnswer> readTransferAnswer(TransferSource& source, const ProgressFunction& progress) {
    for (;;) {
        // Reached for an empty answer, and for one that stops after progress records without a
        // result.
        if (source.atEnd()) return fail("it ends before its last record");
        auto header = readHeader(source);
        if (!header) return header.error();
        Payload in(source, header->length);
        const auto kind = static_cast<RecordKind>(header->kind);
        if (kind == RecordKind::Progress) {
            float fraction = 0;
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (header->length != 4 || !in.get(fraction) || !(fraction >= 0.0f && fraction <= 1.0f))
                return fail("a progress record does not hold a fraction from 0 to 1");
            if (progress) progress(static_cast<double>(fraction));
            continue;
        }
        TransferAnswer result;
        if (kind == RecordKind::Failure) {
            if (header->length == 0 || header->length > transfer::kMaxTextBytes)
                return fail("its error is empty or longer than " + std::to_string(transfer::kMaxTextBytes) + " bytes");
            // The length was limited just above, so this allocates no more than kMaxTextBytes.
            std::string text(header->length, '\0');
            if (!in.bytes(text.data(), text.size())) return fail("its error is cut off");
            result.failure = visibleText(text, SIZE_MAX);
        } else if (kind == RecordKind::Scene) {
            // On an error the half-built scene goes with the reader, and the caller gets the
            // message alone.
            auto scene = SceneTransferReader(in).read();
            if (!scene) return scene.error();
            result.scene = std::move(scene.value());
        } else {
            return fail("a record is of kind " + std::to_string(header->kind) + ", which no worker sends");
        }
        // A result has to be the last thing sent, so even a further progress record is an error.
        if (!source.atEnd()) return fail("bytes follow the last record");
        return result;
    }
}

// The view has to last only for this call, since the values are copied out of it as they are read.
Result<TransferAnswer> readTransferAnswer(std::string_view answer, const ProgressFunction& progress) {
    BufferSource source(answer);
    return readTransferAnswer(source, progress);
}

}  // namespace host
