// glTF 2.0 files, read by a reader of our own (GltfDocument, GltfBuffers,
// GltfAccessors, GltfPrimitiveReader): nodes become transforms (joints
// where a skin names them), each node's mesh, all its primitives, one mesh
// shape, and each node's skin a skin cluster whose influences are its
// joints. Meshes of only lines or points are left out with a note.
#include "formats/gltf/GltfReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "base/FileAccess.h"
#include "base/FileText.h"
#include "base/Text.h"
#include "formats/gltf/GltfAccessors.h"
#include "formats/gltf/GltfBuffers.h"
#include "formats/gltf/GltfDocument.h"
#include "formats/gltf/GltfPrimitiveReader.h"
#include "scene/HierarchyOrder.h"
#include "scene/Scene.h"
#include "scene/SkinnedSceneBuilder.h"

namespace host {

namespace {

// Extensions that change how a mesh's data is stored: without them, its
// accessors hold nothing this reader can decode.
constexpr std::string_view kStorageExtensions[] = {"KHR_draco_mesh_compression", "EXT_meshopt_compression"};

// A mesh shape waiting for its skin, which binds once every joint is made.
struct SkinnedShape {
    // Points into what builder_.addShape returned, and bindSkins uses it after all the nodes are
    // made, so the shape must stay where it is until then.
    MeshShape* shape;
    // Index into document_.skins, checked by makeNode before it is stored, so bindSkins can index
    // with it directly.
    int skin;
    WeightRows rows;
    std::string where;
};

// Reads one document into one scene and is used once: read() runs the steps in order, and
// bindSkins and build() use up what the earlier steps gathered. The lambda given to
// primitiveReader_ holds this, so the object must not be moved or copied.
class GltfSceneReader {
public:
    // fileBytes: the file's size and that of the buffer files it names.
    // progress is told the share of the buffers read.
    GltfSceneReader(const GltfDocument& document, GltfBuffers& buffers, const std::string& path, std::uint64_t fileBytes,
                    ProgressFunction progress)
        : document_(document), buffers_(buffers), accessors_(document, buffers, fileBytes),
          primitiveReader_(accessors_, [this] { reportProgress(); }), builder_(path), progress_(std::move(progress)) {}

    // The order matters. Joints are found before makeNodes, since addNode is told at once whether
    // a node is one; inverse binds and nodes must exist before bindSkins; the check of unread data
    // follows the accessors' reads; and the last note depends on madeShape_. The first failure
    // skips the remaining steps.
    Result<std::unique_ptr<Scene>> read() {
        Status read = checkContents();
        if (read) read = findJoints();
        if (read) read = readInverseBinds();
        if (read) read = makeNodes();
        if (read) read = checkUnreadData();
        if (read) read = bindSkins();
        if (read) read = noteLinesAndPoints();
        if (!read) return read.error();
        return builder_.build();
    }

private:
    static std::string nodeAt(int i) { return "node " + std::to_string(i); }

    // What must hold before anything is read: a file that would read as
    // nothing, or as less than it holds, is refused rather than read so.
    Status checkContents() {
        // Only required extensions are looked at; a file that merely lists one of these as used is
        // not refused here.
        for (const std::string& extension : document_.extensionsRequired)
            for (std::string_view storage : kStorageExtensions)
                if (extension == storage)
                    return builder_.fault("its meshes are stored with the extension " + extension +
                                          ", which this reader does not decode");
        const std::size_t sceneCount = document_.scenes.size();
        // A file may name no scene. Any other value must be an index: with two scenes, 1 passes
        // and 2 is refused, and a negative one turns into a huge size_t and is refused too. The
        // index is checked but selects nothing, as makeNodes works from the document's whole node
        // list.
        if (document_.scene != kNoIndex && static_cast<std::size_t>(document_.scene) >= sceneCount)
            return builder_.fault("scene " + std::to_string(document_.scene) + " does not exist (the file has " +
                                  std::to_string(sceneCount) + (sceneCount == 1 ? " scene)" : " scenes)"));
        for (std::size_t s = 0; s < sceneCount; ++s)
            for (int root : document_.scenes[s])
                if (root < 0 || static_cast<std::size_t>(root) >= document_.nodes.size())
                    return builder_.at("scene " + std::to_string(s), "node " + std::to_string(root) + " does not exist");
        if (document_.nodes.empty()) return builder_.fault("the file holds no nodes: there is nothing in it to read");
        return {};
    }

    // Takes the joints of all skins, whether or not a node uses them; a joint shared by two skins
    // is kept once. The range check here is what lets bindSkins look joints up in made_ without
    // testing them again.
    Status findJoints() {
        const std::size_t count = document_.nodes.size();
        for (std::size_t s = 0; s < document_.skins.size(); ++s)
            for (int joint : document_.skins[s].joints) {
                if (joint < 0 || static_cast<std::size_t>(joint) >= count)
                    return builder_.at("skin " + std::to_string(s), "joint " + std::to_string(joint) + " is not a node");
                joints_.insert(joint);
            }
        return {};
    }

    // Each skin's inverse bind matrices, one per joint; a skin without
    // them binds every joint with the identity.
    Status readInverseBinds() {
        // One entry per skin from the start, so a skin passed over below keeps an empty entry,
        // which bindSkins takes to mean identities.
        inverseBinds_.resize(document_.skins.size());
        for (std::size_t s = 0; s < document_.skins.size(); ++s) {
            const GltfSkin& skin = document_.skins[s];
            if (skin.inverseBindMatrices < 0) continue;
            const std::string where = "skin " + std::to_string(s);
            // The count must match before anything is read, because the array is sized by the
            // joints and the accessor is read straight into it: 4 matrices for 3 joints would run
            // past its end.
            auto count = accessors_.count(skin.inverseBindMatrices);
            if (!count) return builder_.at(where, "inverseBindMatrices: " + count.error().message);
            if (count.value() != skin.joints.size())
                return builder_.at(where, "inverseBindMatrices: accessor " + std::to_string(skin.inverseBindMatrices) +
                                              " holds " + std::to_string(count.value()) + " matrices for " +
                                              std::to_string(skin.joints.size()) + " joints");
            std::vector<Matrix4>& matrices = inverseBinds_[s];
            matrices.resize(skin.joints.size());
            // The whole vector is filled through a pointer to its first float, which works only if
            // matrices lie one after another with no padding.
            static_assert(sizeof(Matrix4) == 16 * sizeof(float), "a matrix is its 16 floats");
            auto checked = accessors_.matrices(skin.inverseBindMatrices);
            GltfScratch scratch;
            // A skin with no joints leaves the vector empty, and matrices[0] would then be out of
            // range.
            Status read = checked ? accessors_.read(checked.value(), matrices.empty() ? nullptr : matrices[0].m.data(), scratch)
                                  : Status(checked.error());
            if (!read) return builder_.at(where, "inverseBindMatrices: " + read.error().message);
            for (std::size_t j = 0; j < matrices.size(); ++j) {
                const auto& m = matrices[j].m;
                // Tested before the last row, since a NaN there would also fail that comparison
                // and be reported as the wrong fault.
                if (!matrices[j].isFinite())
                    return builder_.at(where, "inverse bind matrix " + std::to_string(j) + " is not finite");
                // The floats are stored column by column, so the bottom row is every fourth one:
                // 3, 7, 11 and 15. The comparison is exact, with no tolerance for rounding.
                if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
                    return builder_.at(where, "inverse bind matrix " + std::to_string(j) +
                                                  " is no placement (its last row is not 0 0 0 1)");
            }
        }
        return {};
    }

    // A data URI is base64 throughout, the bytes no accessor uses too.
    Status checkUnreadData() {
        GltfScratch scratch;
        Status checked = buffers_.checkUnread(scratch);
        if (!checked) return builder_.fault(checked.error().message);
        return {};
    }

    // Nodes may be listed in any order in the file. Going parents first means made_ already holds
    // a node's parent when makeNode needs it: if node 0 is a child of node 1, node 1 is made
    // first.
    Status makeNodes() {
        std::vector<std::vector<int>> children(document_.nodes.size());
        for (std::size_t n = 0; n < document_.nodes.size(); ++n) children[n] = document_.nodes[n].children;
        auto hierarchy = parentsFirstOrder(children, nodeAt);
        if (!hierarchy) return builder_.fault(hierarchy.error().message);
        // Indexed by the node's number in the document, not by its place in the order, because
        // children, parents and skins all refer to that number.
        made_.assign(document_.nodes.size(), nullptr);
        for (int n : hierarchy->order) {
            const int parent = hierarchy->parents[static_cast<std::size_t>(n)];
            Status made = makeNode(static_cast<std::size_t>(n), parent < 0 ? nullptr : made_[static_cast<std::size_t>(parent)]);
            if (!made) return made;
        }
        return {};
    }

    // The node itself is made before its mesh is looked at, so a node whose mesh is left out still
    // keeps its place in the hierarchy and can carry children.
    Status makeNode(std::size_t n, DagNode* parent) {
        const GltfNode& node = document_.nodes[n];
        const bool isJoint = joints_.count(static_cast<int>(n)) != 0;
        DagNode& dag = builder_.addNode(node.name, static_cast<int>(n), parent, isJoint, node.local);
        made_[n] = &dag;
        if (node.mesh < 0) return {};

        if (static_cast<std::size_t>(node.mesh) >= document_.meshes.size())
            return builder_.at(nodeAt(static_cast<int>(n)), "mesh " + std::to_string(node.mesh) + " does not exist");
        // Checked now because the index is stored in skinned_ and used unchecked in bindSkins.
        if (node.skin >= 0 && static_cast<std::size_t>(node.skin) >= document_.skins.size())
            return builder_.at(nodeAt(static_cast<int>(n)), "skin " + std::to_string(node.skin) + " does not exist");
        const std::string where = "mesh " + std::to_string(node.mesh);
        const auto& primitives = document_.meshes[static_cast<std::size_t>(node.mesh)].primitives;
        // One primitive with faces is enough for the mesh to be read. The set keeps a mesh index
        // once, however many nodes use that mesh.
        if (!hasFaces(primitives)) {
            // A guide line or a cloud of points beside the skin: nothing to colour.
            linesAndPoints_.insert(node.mesh);
            return {};
        }
        // A fresh assembly for each node: a mesh used by two nodes is read twice and becomes two
        // shapes, each able to have its own skin.
        MeshAssembly assembly;
        // A mesh without a skin has nothing to bind weights to: they are not read.
        WeightRows rows;
        WeightRows* weights = node.skin >= 0 ? &rows : nullptr;
        // The primitives go into the same assembly and rows in file order, which keeps weight rows
        // in step with vertices. The number in an error counts all primitives, those of lines and
        // points included.
        for (std::size_t p = 0; p < primitives.size(); ++p) {
            Status read = primitiveReader_.read(primitives[p], assembly, weights);
            if (!read) return builder_.at(where + " primitive " + std::to_string(p), read.error().message);
        }
        auto mesh = assembly.takeMesh();
        if (!mesh) return builder_.at(where, mesh.error().message);
        MeshShape& shape = builder_.addShape(dag, std::move(mesh.value()));
        madeShape_ = true;
        // Binding waits because a joint may come later in the order than the node with the mesh,
        // and its made_ entry would still be null. The rows are moved, so they cannot be used here
        // afterwards.
        if (weights) skinned_.push_back({&shape, node.skin, std::move(rows), where});
        return {};
    }

    static bool hasFaces(const std::vector<GltfPrimitive>& primitives) {
        return std::any_of(primitives.begin(), primitives.end(),
                           [](const GltfPrimitive& p) { return p.mode >= kGltfTriangles; });
    }

    // Meshes of lines or points alone are left out with a note; a file of
    // nothing else has no surface to show at all.
    Status noteLinesAndPoints() {
        // A file whose nodes have no meshes at all also returns here, and so is not refused for
        // lacking faces.
        if (linesAndPoints_.empty()) return {};
        if (!madeShape_) return builder_.fault("no mesh has faces: the file holds only lines or points");
        std::string which;
        std::size_t listed = 0;
        for (int mesh : linesAndPoints_) {
            // The counter is compared before it grows, so the sixth mesh ends the list: seven
            // meshes give five entries and ", ...", while exactly five give no dots. The total in
            // the note still counts them all.
            if (listed++ == 5) {
                which += ", ...";
                break;
            }
            which += (which.empty() ? "mesh " : ", mesh ") + std::to_string(mesh);
            const std::string& name = document_.meshes[static_cast<std::size_t>(mesh)].name;
            if (!name.empty()) which += " " + quote(name, 40);
        }
        builder_.note("left out " + std::to_string(linesAndPoints_.size()) +
                      (linesAndPoints_.size() == 1 ? " mesh" : " meshes") + " of only lines or points (" + which + ")");
        return {};
    }

    // Runs once, after makeNodes: every joint then has its node, and the weight rows are moved out
    // of skinned_ as they are used.
    Status bindSkins() {
        for (SkinnedShape& pending : skinned_) {
            const GltfSkin& skin = document_.skins[static_cast<std::size_t>(pending.skin)];
            const std::vector<Matrix4>& inverseBinds = inverseBinds_[static_cast<std::size_t>(pending.skin)];
            std::vector<DagNode*> influences;
            std::vector<SkinBind> binds;
            influences.reserve(skin.joints.size());
            binds.reserve(skin.joints.size());
            for (std::size_t j = 0; j < skin.joints.size(); ++j) {
                // Influences keep the order of the skin's joint list, since glTF's JOINTS_n values
                // are places in that list and not node numbers. With joints 7 and 3, a value of 1
                // means node 3.
                influences.push_back(made_[static_cast<std::size_t>(skin.joints[j])]);
                // When the entry is not empty, readInverseBinds has made sure it holds one matrix
                // per joint, so j is in range.
                binds.push_back({static_cast<int>(j), inverseBinds.empty() ? Matrix4() : inverseBinds[j]});
            }
            const std::string where = pending.where + " with skin " + std::to_string(pending.skin);
            // The influence count is taken here, before addSkin below moves the vector away.
            auto weights = SkinWeights::fromRows(pending.shape->mesh().vertexCount(), static_cast<int>(influences.size()),
                                                 std::move(pending.rows.starts), std::move(pending.rows.influences),
                                                 std::move(pending.rows.weights));
            if (!weights) return builder_.at(where, weights.error().message);
            // The skin places the mesh; its node's own placement does not.
            Status bound = builder_.addSkin(*pending.shape, std::move(influences), std::move(weights.value()), where, binds);
            // Returned as it is, because addSkin was already given where.
            if (!bound) return bound;
        }
        return {};
    }

    // Reached through the lambda held by primitiveReader_. The test is needed because calling an
    // empty std::function throws.
    void reportProgress() const {
        if (progress_) progress_(buffers_.shareRead());
    }

    // The document and the buffers are held by reference and must outlive the reader.
    const GltfDocument& document_;
    GltfBuffers& buffers_;
    // Must stay declared before primitiveReader_, which keeps a reference to it: members are built
    // in the order of declaration.
    GltfAccessors accessors_;
    GltfPrimitiveReader primitiveReader_;
    SkinnedSceneBuilder builder_;
    ProgressFunction progress_;
    std::set<int> joints_;
    // One per document node, null until makeNode fills it in.
    std::vector<DagNode*> made_;
    std::vector<std::vector<Matrix4>> inverseBinds_;  // per skin; empty: identities
    std::vector<SkinnedShape> skinned_;
    std::set<int> linesAndPoints_;
    bool madeShape_ = false;
};

// The path is taken as UTF-8 and given back as UTF-8, whatever the platform's own narrow encoding.
// "art/fox.gltf" gives "art", and a bare file name gives an empty string.
std::string folderOf(const std::string& path) { return std::filesystem::u8path(path).parent_path().u8string(); }

// The scene of a document, its JSON where json says, its buffers as
// GltfBuffers::open finds them; progress from `from` on for the buffers.
Result<std::unique_ptr<Scene>> readDocument(Result<GltfDocument> document, GltfJsonText json, const std::string& path,
                                            std::uint64_t fileSize, std::unique_ptr<GlbChunk> chunk,
                                            const ProgressFunction& progress, double from) {
    // Both callers pass the parse result on unchecked, so its error gets the file's path here.
    if (!document) return fail(path + ": " + document.error().message);
    auto buffers = GltfBuffers::open(document.value(), std::move(json), folderOf(path), std::move(chunk));
    if (!buffers) return fail(path + ": " + buffers.error().message);
    ProgressFunction share;
    // Maps the buffers' share onto what is left of the progress: from 0.5, half the buffers read
    // gives 0.75. Capturing by reference works because the scene is read before this function
    // returns. Without a progress function, share stays empty and reportProgress does nothing.
    if (progress) share = [&](double done) { progress(from + (1 - from) * done); };
    return GltfSceneReader(document.value(), buffers.value(), path, fileSize + buffers->bufferFileBytes(), share).read();
}

// Needs four readable bytes at any alignment, which is why they are copied rather than read
// through a cast pointer. They are taken in the machine's own byte order: 02 00 00 00 gives 2 on a
// little-endian machine.
std::uint32_t wordAt(const unsigned char* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);  // little-endian, as glTF is
    return value;
}

constexpr std::uint32_t kJsonChunk = 0x4E4F534A;    // "JSON"
constexpr std::uint32_t kBinaryChunk = 0x004E4942;  // "BIN\0"

}  // namespace

Result<std::unique_ptr<Scene>> readGltfFile(const std::string& path, const ProgressFunction& progress) {
    auto file = FileReader::open(path);
    if (!file) return file.error();
    FileReader& reader = file.value();
    // Reading the JSON through is the first half of the work; the base64
    // read again where accessors need it, the second.
    auto document = readGltfDocument(reader, [&](double done) {
        if (progress) progress(0.5 * done);
    });
    // No text is kept in memory here: the second member reads ranges of the file again on demand.
    // It refers to the reader, which lives until readDocument has returned.
    GltfJsonText json{{}, [&reader](std::uint64_t at, void* into, std::size_t count) { return reader.readAt(at, into, count); }};
    return readDocument(std::move(document), std::move(json), path, reader.size(), nullptr, progress, 0.5);
}

// The first 20 bytes are the 12-byte file header (magic, version, total length) and the first
// chunk's length and type. Each length is checked against the file's size before it is used to
// allocate or to read.
Result<std::unique_ptr<Scene>> readGlbFile(const std::string& path, const ProgressFunction& progress) {
    auto file = openRegularFile(path);
    if (!file) return file.error();
    const std::uint64_t fileSize = file->size();
    const auto broken = [&](const std::string& why) { return fail(path + ": not a readable .glb file: " + why); };
    unsigned char header[20];
    // A short file gives fewer bytes than asked for, so the count is tested before any part of
    // header is used: 12 for the file header, 20 for the chunk's fields.
    auto got = file->readAt(0, header, sizeof header);
    if (!got) return fail(path + ": " + got.error().message);
    if (got.value() < 12 || std::memcmp(header, "glTF", 4) != 0) return broken("it does not start with a glTF header");
    // Looked at before the length, so that a file of another version is told so rather than called
    // broken.
    const std::uint32_t version = wordAt(header + 4);
    if (version != 2)
        return fail(path + ": the file is a glTF " + (version == 1 ? std::string("1.0") : "version " + std::to_string(version)) +
                    " binary file, which this host does not read: it reads glTF 2.0 (convert the file to glTF 2.0 first)");
    // The field has 32 bits, so a file of 4 GiB or more can never match it.
    const std::uint64_t length = wordAt(header + 8);
    if (length != fileSize)
        return broken("its header gives a length of " + std::to_string(length) + " bytes, but the file holds " +
                      std::to_string(fileSize));
    if (got.value() < 20 || wordAt(header + 16) != kJsonChunk) return broken("its first chunk is not JSON");
    const std::uint64_t jsonLength = wordAt(header + 12);
    // The 20 bytes already passed are taken off first: a 100-byte file has room for at most 80
    // bytes of JSON. Testing before the string is made keeps a false length from allocating up to
    // 4 GiB.
    if (jsonLength > length - 20) return broken("its JSON chunk reaches past the end of the file");
    std::string json(static_cast<std::size_t>(jsonLength), '\0');
    got = file->readAt(20, json.data(), json.size());
    if (!got) return fail(path + ": " + got.error().message);
    if (got.value() != json.size()) return fail(path + ": the file became shorter while it was read");

    // The binary chunk, when there is one, comes second.
    std::unique_ptr<GlbChunk> chunk;
    const std::uint64_t chunkAt = 20 + jsonLength;
    unsigned char chunkHeader[8];
    // Fewer than 8 bytes cannot hold a chunk header, so the file is then read as having no binary
    // chunk. A second chunk of another type is passed over in the same way.
    if (length - chunkAt >= 8) {
        got = file->readAt(chunkAt, chunkHeader, sizeof chunkHeader);
        if (!got) return fail(path + ": " + got.error().message);
        if (got.value() != sizeof chunkHeader) return fail(path + ": the file became shorter while it was read");
        if (wordAt(chunkHeader + 4) == kBinaryChunk) {
            const std::uint64_t chunkLength = wordAt(chunkHeader);
            // Chunk header and data must both fit: with 100 bytes left from chunkAt, the data may
            // take 92.
            if (chunkLength > length - chunkAt - 8) return broken("its binary chunk reaches past the end of the file");
            // The open file moves into the chunk, which reads from it later, so file must not be
            // used after this; fileSize was taken earlier for that reason.
            chunk = std::make_unique<GlbChunk>(GlbChunk{std::move(file.value()), chunkAt + 8, chunkLength});
        }
    }
    // The text is copied into GltfJsonText, not moved, since the order in which arguments are
    // evaluated is not fixed and readGltfDocument needs it whole. Progress starts from 0, as
    // parsing the JSON in memory reports none.
    return readDocument(readGltfDocument(json), GltfJsonText{json, {}}, path, fileSize, std::move(chunk), progress, 0);
}

}  // namespace host
