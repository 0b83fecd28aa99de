// Every other format, read with Assimp as the file stores it: no
// post-processing that joins, drops, splits or reorders vertices or weights.
// Assimp splits a mesh by material; the meshes under one node become one
// mesh shape again, and their bones, merged by name in first-seen order, one
// skin cluster.
#include "worker/AssimpReader.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/FileText.h"
#include "base/PathNames.h"
#include "scene/MeshAssembly.h"
#include "scene/Scene.h"
#include "scene/SkinnedSceneBuilder.h"
#include "worker/FolderFileSystem.h"

namespace host {

namespace {

// Assimp's readers report the reading of the file as the first half of
// its scale, and the post-processing steps, of which the host asks none,
// as the second: the first half is nearly all of the work here (what is
// left is building Assimp's scene and ours from it).
class ProgressRelay : public Assimp::ProgressHandler {
public:
    explicit ProgressRelay(const ProgressFunction& progress) : progress_(progress) {}
    bool Update(float percentage) override {
        if (progress_ && percentage >= 0.0f) progress_(std::min(static_cast<double>(percentage) * 2, 1.0) * kFileShare);
        return true;
    }

private:
    static constexpr double kFileShare = 0.9;
    const ProgressFunction& progress_;
};

// Whether the first bytes of a file could be text: UTF-16 by its byte order
// mark, or none of the control bytes that no text holds (tab, line ends,
// form feed and DOS's end-of-file mark may appear).
bool looksLikeText(std::string_view head) {
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") return true;
    for (char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' && byte != '\r' && byte != 0x1a)
            return false;
    }
    return true;
}

// Whether Assimp's error on a file it could not read says something about
// that file. It does when Assimp chose its reader by the file's name and the
// content could be of that kind. When the name is none of Assimp's, Assimp
// guessed the reader from a word in the content (an .mtl that mentions
// Blender goes to the Blender reader), and a picture named .obj is no OBJ
// file: the reader's complaint ("OBJ: Invalid face index.") would only
// mislead.
bool errorFitsTheFile(const Assimp::Importer& importer, const std::string& path) {
    // Formats that are text only: a file under such a name that is not text
    // is not of that format.
    static const std::set<std::string> kTextFormats = {
        ".ac",   ".ac3d", ".acc", ".ase",  ".ask", ".bvh",     ".csm",     ".dae",       ".enff", ".irr", ".irrmesh",
        ".lws",  ".md5anim", ".md5camera", ".md5mesh", ".nff", ".obj", ".off", ".ogex", ".raw", ".smd", ".vta", ".x3d",
        ".xml",
    };
    const std::string extension = lowerExtension(path);
    if (extension.empty() || !importer.IsExtensionSupported(extension)) return false;
    if (!kTextFormats.count(extension)) return true;
    auto head = readFileHead(path, 4096);
    return !head || looksLikeText(head.value());
}

// The one place where Assimp's ways of failing become our errors. The
// importer owns the scene it returns.
Result<const aiScene*> readWithAssimp(Assimp::Importer& importer, const std::string& path,
                                      const ProgressFunction& progress,
                                      const FolderFileSystem::ReferenceOpened& onReferenceOpened) {
    // Keep what the file stores: bones without weights, pivots folded into
    // their nodes rather than extra helper nodes, nothing a weight display
    // does not show.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_REMOVE_EMPTY_BONES, false);
    // FBX is ours (formats/fbx), never Assimp's, whatever a file's name
    // says; an unregistered loader comes back to its caller to delete.
    if (Assimp::BaseImporter* fbx = importer.GetImporter("fbx"); fbx && importer.UnregisterLoader(fbx) == aiReturn_SUCCESS)
        delete fbx;
    importer.SetProgressHandler(new ProgressRelay(progress));  // the importer deletes it
    auto* files = new FolderFileSystem(path, onReferenceOpened);
    importer.SetIOHandler(files);  // and this
    const aiScene* scene = nullptr;
    std::string reason;
    try {
        scene = importer.ReadFile(path, 0);
        if (!scene) reason = importer.GetErrorString();
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "Assimp gave no reason";
    }
    if (!files->refusal().empty()) return fail(path + ": cannot read the file: " + files->refusal());
    if (!scene) {
        if (reason.find("No suitable reader found") != std::string::npos || !errorFitsTheFile(importer, path))
            return fail(path + ": not a format the host can read");
        return fail(path + ": cannot read the file: " + (reason.empty() ? "Assimp gave no reason" : reason));
    }
    if (!scene->mRootNode) return fail(path + ": cannot read the file: it has no node hierarchy");
    return scene;
}

Matrix4 toMatrix(const aiMatrix4x4& a) {
    Matrix4 matrix;
    const float rows[4][4] = {{a.a1, a.a2, a.a3, a.a4}, {a.b1, a.b2, a.b3, a.b4}, {a.c1, a.c2, a.c3, a.c4},
                              {a.d1, a.d2, a.d3, a.d4}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix.m[static_cast<std::size_t>(c * 4 + r)] = rows[r][c];
    return matrix;
}

// Assimp draws the skeleton of a file without meshes as a mesh of its own
// (its SkeletonMeshBuilder): the scene's one mesh, unnamed, at the root,
// each bone weighing its vertices 1, with a material named
// "SkeletonMaterial" or the scene marked incomplete. Such a mesh is no part
// of the file.
bool isDrawnSkeleton(const aiScene& file) {
    const aiNode& root = *file.mRootNode;
    if (file.mNumMeshes != 1 || !file.mMeshes || !file.mMeshes[0] || root.mNumMeshes != 1 || !root.mMeshes ||
        root.mMeshes[0] != 0)
        return false;
    const aiMesh& mesh = *file.mMeshes[0];
    if (mesh.mName.length != 0 || mesh.mNumBones == 0 || !mesh.mBones) return false;
    for (unsigned int b = 0; b < mesh.mNumBones; ++b) {
        const aiBone* bone = mesh.mBones[b];
        if (!bone || (bone->mNumWeights > 0 && !bone->mWeights)) return false;
        for (unsigned int w = 0; w < bone->mNumWeights; ++w)
            if (bone->mWeights[w].mWeight != 1.0f) return false;
    }
    aiString material;
    const bool skeletonMaterial = mesh.mMaterialIndex < file.mNumMaterials && file.mMaterials &&
                                  file.mMaterials[mesh.mMaterialIndex] &&
                                  file.mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_NAME, material) == AI_SUCCESS &&
                                  std::strcmp(material.C_Str(), "SkeletonMaterial") == 0;
    return skeletonMaterial || (file.mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0;
}

// Formats whose every node is a bone (motion capture, Valve's and Doom's
// skeletons), as Assimp names its readers: their nodes are joints even when
// the file has no mesh to bind them.
bool isSkeletonFormat(const aiScene& file) {
    aiString format;
    if (!file.mMetaData || !file.mMetaData->Get("SourceAsset_Format", format)) return false;
    const std::string_view name = format.C_Str();
    for (std::string_view reader : {"BVH Importer", "CharacterStudio Motion Importer", "Valve SMD Importer", "Doom 3 / MD5"})
        if (name.substr(0, reader.size()) == reader) return true;
    return false;
}

// A mesh shape and the bones that weigh it, bound once every node is made.
struct BonedShape {
    MeshShape* shape;
    std::vector<std::string> bones;  // influence order
    std::vector<WeightEntry> weights;
    std::vector<SkinBind> offsets;  // each bone's offset matrix, once per mesh that names it
    std::string where;
};

class AssimpSceneReader {
public:
    AssimpSceneReader(const aiScene& file, const std::string& path)
        : file_(file),
          builder_(path),
          zUpByConvention_(lowerExtension(path) == ".smd" || lowerExtension(path) == ".vta"),
          drawnSkeleton_(isDrawnSkeleton(file)),
          allJoints_(drawnSkeleton_ && isSkeletonFormat(file)) {}

    Result<std::unique_ptr<Scene>> read() {
        Status read = collectBoneNames();
        if (read) read = makeNodes();
        if (read) read = bindSkins();
        if (!read) return read.error();
        if (shapeCount_ == 0) {
            if (skippedPrimitives_ > 0) return builder_.fault("no faces in the file, only lines or points");
            if (jointsByName_.empty()) return builder_.fault("no mesh in the file (is it a scene file?)");
            builder_.note("it has a skeleton and no mesh");
        }
        if (skippedPrimitives_ > 0)
            builder_.note("left out " + std::to_string(skippedPrimitives_) + " line and point primitives (only faces are read)");
        readUpDirection();
        return builder_.build();
    }

private:
    Error at(const std::string& where, const std::string& what) const { return builder_.at(where, what); }

    // The node's meshes that the file holds (not the skeleton Assimp drew).
    unsigned int meshCountOf(const aiNode& node) const {
        return drawnSkeleton_ && &node == file_.mRootNode ? 0 : node.mNumMeshes;
    }

    const aiMesh* meshAt(unsigned int index) const {
        return index < file_.mNumMeshes && file_.mMeshes ? file_.mMeshes[index] : nullptr;
    }

    // Joints are the nodes that bones name; known before any node is made.
    // A drawn skeleton's bones are Assimp's, not the file's: in a skeleton
    // format every node is a joint, in any other none is.
    Status collectBoneNames() {
        if (drawnSkeleton_) return {};
        for (unsigned int m = 0; m < file_.mNumMeshes; ++m) {
            const aiMesh* mesh = meshAt(m);
            if (!mesh) return at("mesh " + std::to_string(m), "is missing");
            if (mesh->mNumBones > 0 && !mesh->mBones) return at("mesh " + std::to_string(m), "its bone list is missing");
            for (unsigned int b = 0; b < mesh->mNumBones; ++b) {
                if (!mesh->mBones[b]) return at("mesh " + std::to_string(m), "bone " + std::to_string(b) + " is missing");
                boneNames_.insert(mesh->mBones[b]->mName.C_Str());
            }
        }
        return {};
    }

    // Parents before children, depth first. A root without meshes is only
    // the file's container: its children become the top of the DAG, with
    // its transform folded into theirs.
    Status makeNodes() {
        struct Visit {
            const aiNode* node;
            DagNode* parent;
            Matrix4 folded;
        };
        std::vector<Visit> stack;
        const aiNode* root = file_.mRootNode;
        const bool skipRoot = meshCountOf(*root) == 0 && root->mNumChildren > 0 && !isJoint(*root, true);
        if (skipRoot) {
            if (!root->mChildren) return at("the root node", "its child list is missing");
            for (unsigned int c = root->mNumChildren; c-- > 0;)
                stack.push_back({root->mChildren[c], nullptr, toMatrix(root->mTransformation)});
        } else {
            stack.push_back({root, nullptr, Matrix4()});
        }
        int ordinal = 0;
        std::unordered_set<const aiNode*> visited;
        while (!stack.empty()) {
            const Visit visit = stack.back();
            stack.pop_back();
            if (!visit.node) return at("the node hierarchy", "a child node is missing");
            if (!visited.insert(visit.node).second) return at("the node hierarchy", "a node is its own ancestor or has two parents");
            ++ordinal;
            auto made = makeNode(*visit.node, visit.parent, visit.folded, ordinal);
            if (!made) return made.error();
            if (visit.node->mNumChildren > 0 && !visit.node->mChildren)
                return at("node '" + made.value()->name() + "'", "its child list is missing");
            for (unsigned int c = visit.node->mNumChildren; c-- > 0;)
                stack.push_back({visit.node->mChildren[c], made.value(), Matrix4()});
        }
        return {};
    }

    // Assimp names the root it makes up to hold a file's nodes "$dummy_root",
    // "$CSM_DummyRoot", "<MD5_Root>" and the like: no joint of the file.
    bool isJoint(const aiNode& node, bool isRoot) const {
        if (!allJoints_) return boneNames_.count(node.mName.C_Str()) != 0;
        return !isRoot || (node.mName.length > 0 && node.mName.data[0] != '$' && node.mName.data[0] != '<');
    }

    Result<DagNode*> makeNode(const aiNode& node, DagNode* parent, const Matrix4& folded, int ordinal) {
        const std::string fileName = node.mName.C_Str();
        const bool isJoint = this->isJoint(node, &node == file_.mRootNode);
        const Matrix4 local = folded * toMatrix(node.mTransformation);
        DagNode& dag = builder_.addNode(fileName, ordinal, parent, isJoint, local);
        const std::string& name = dag.name();
        if (!local.isFinite()) return at("node '" + name + "'", "its transform is not finite");
        if (isJoint) jointsByName_.emplace(fileName, &dag);  // the first node of a name wins
        if (meshCountOf(node) == 0) return &dag;
        if (!node.mMeshes) return at("node '" + name + "'", "its mesh list is missing");
        Status shaped = makeShape(node, dag);
        if (!shaped) return shaped.error();
        return &dag;
    }

    // The node's meshes as one shape; none when they hold no faces at all.
    Status makeShape(const aiNode& node, DagNode& dag) {
        const std::string where = "the mesh of node '" + dag.name() + "'";
        MeshAssembly assembly;
        BonedShape cluster{nullptr, {}, {}, {}, where};
        std::unordered_map<std::string, int> influenceOf;
        for (unsigned int k = 0; k < node.mNumMeshes; ++k) {
            const aiMesh* mesh = meshAt(node.mMeshes[k]);
            if (!mesh) return at(where, "mesh " + std::to_string(node.mMeshes[k]) + " does not exist");
            Status added = addMesh(*mesh, assembly, cluster, influenceOf);
            if (!added) return at(where, added.error().message);
        }
        if (assembly.faceCount() == 0) return {};
        auto mesh = assembly.takeMesh();
        if (!mesh) return at(where, mesh.error().message);
        cluster.weights = std::move(assembly.weights());
        cluster.shape = &builder_.addShape(dag, std::move(mesh.value()));
        ++shapeCount_;
        if (!cluster.bones.empty()) clusters_.push_back(std::move(cluster));
        return {};
    }

    // Points and lines are no faces to colour: they are counted and left
    // out, and a mesh of nothing else brings neither its vertices nor its
    // bones' weights.
    Status addMesh(const aiMesh& mesh, MeshAssembly& assembly, BonedShape& cluster,
                   std::unordered_map<std::string, int>& influenceOf) {
        if (mesh.mNumFaces > 0 && !mesh.mFaces) return fail("its face list is missing");
        unsigned int polygons = 0;
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) polygons += mesh.mFaces[f].mNumIndices >= 3 ? 1 : 0;
        // A point cloud is a mesh of vertices and no faces at all.
        skippedPrimitives_ += mesh.mNumFaces > 0 ? mesh.mNumFaces - polygons : mesh.mNumVertices;
        if (polygons == 0) return {};

        const unsigned int count = mesh.mNumVertices;
        if (count > 0 && !mesh.mVertices) return fail("mesh '" + std::string(mesh.mName.C_Str()) + "' has no positions");
        Status room = assembly.reserveMore(count);
        if (!room) return room;
        const int base = assembly.pointCount();
        for (unsigned int v = 0; v < count; ++v) {
            const aiVector3D& p = mesh.mVertices[v];
            const Point3 point{p.x, p.y, p.z};
            if (!isFinite(point)) return fail("vertex " + std::to_string(base + static_cast<int>(v)) + " is not a finite point");
            assembly.addPoint(point);
        }
        if (const aiColor4D* colors = mesh.mColors[0]) {
            for (unsigned int v = 0; v < count; ++v)
                assembly.setColor(base + static_cast<int>(v), MColor(colors[v].r, colors[v].g, colors[v].b, colors[v].a));
        }
        std::vector<int> corners;
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices < 3) continue;
            if (!face.mIndices) return fail("a face has no corners");
            corners.clear();
            for (unsigned int c = 0; c < face.mNumIndices; ++c) {
                if (face.mIndices[c] >= count)
                    return fail("a face uses vertex " + std::to_string(face.mIndices[c]) + " of a mesh with " +
                                std::to_string(count) + " vertices");
                corners.push_back(base + static_cast<int>(face.mIndices[c]));
            }
            assembly.addFace(corners.data(), static_cast<int>(corners.size()));
        }
        for (unsigned int b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            const std::string boneName = bone.mName.C_Str();
            const auto [it, added] = influenceOf.emplace(boneName, static_cast<int>(cluster.bones.size()));
            if (added) cluster.bones.push_back(boneName);
            const Matrix4 offset = toMatrix(bone.mOffsetMatrix);
            if (!offset.isFinite()) return fail("bone '" + boneName + "': its offset matrix is not finite");
            cluster.offsets.push_back({it->second, offset});
            if (bone.mNumWeights > 0 && !bone.mWeights) return fail("bone '" + boneName + "' has no weight list");
            for (unsigned int w = 0; w < bone.mNumWeights; ++w) {
                const aiVertexWeight& weight = bone.mWeights[w];
                if (weight.mVertexId >= count)
                    return fail("bone '" + boneName + "' weighs vertex " + std::to_string(weight.mVertexId) +
                                ", which does not exist (the mesh has " + std::to_string(count) + ")");
                if (!std::isfinite(weight.mWeight)) return fail("bone '" + boneName + "' has a weight that is not finite");
                if (weight.mWeight == 0.0f) continue;
                assembly.addWeight({base + static_cast<int>(weight.mVertexId), it->second, weight.mWeight});
            }
        }
        return {};
    }

    // A bone that names no node gets a joint of its own at the top of the DAG.
    DagNode* jointFor(const std::string& boneName) {
        if (auto it = jointsByName_.find(boneName); it != jointsByName_.end()) return it->second;
        DagNode& joint = builder_.addBoneJoint(boneName, static_cast<int>(jointsByName_.size()));
        jointsByName_.emplace(boneName, &joint);
        nodelessJoints_.insert(&joint);
        return &joint;
    }

    // A skinned shape stands where its bones put it: world(bone) x offset.
    // A bone without a node of the file has no world to put it anywhere.
    Status bindSkins() {
        for (BonedShape& pending : clusters_) {
            std::vector<DagNode*> influences;
            influences.reserve(pending.bones.size());
            for (const std::string& bone : pending.bones) influences.push_back(jointFor(bone));
            std::vector<SkinBind> binds;
            for (const SkinBind& offset : pending.offsets)
                if (!nodelessJoints_.count(influences[static_cast<std::size_t>(offset.influence)])) binds.push_back(offset);
            Status bound = builder_.addSkin(*pending.shape, std::move(influences), std::move(pending.weights), pending.where,
                                            binds);
            if (!bound) return bound;
        }
        return {};
    }

    // Where a file states which way is up (FBX's UpAxis and UpAxisSign), or
    // its format has it by convention: an SMD file (and its vertex
    // animation, .vta) comes from an engine whose world is Z-up, and Assimp
    // keeps its coordinates as they are. Assimp turns a Collada file's Z-up
    // into Y-up at the root itself, and a DirectX file says nothing: they
    // stay Y-up.
    void readUpDirection() {
        int axis = -1, sign = 1;
        if (!file_.mMetaData || !file_.mMetaData->Get("UpAxis", axis)) {
            if (zUpByConvention_) builder_.setUpDirection({0, 0, 1});
            return;
        }
        file_.mMetaData->Get("UpAxisSign", sign);
        if (axis < 0 || axis > 2 || (sign != 1 && sign != -1)) return;
        Point3 up{0, 0, 0};
        (axis == 0 ? up.x : axis == 1 ? up.y : up.z) = static_cast<float>(sign);
        builder_.setUpDirection(up);
    }

    const aiScene& file_;
    SkinnedSceneBuilder builder_;
    const bool zUpByConvention_;
    const bool drawnSkeleton_;
    const bool allJoints_;  // a skeleton without a mesh
    std::unordered_set<std::string> boneNames_;
    std::unordered_map<std::string, DagNode*> jointsByName_;
    std::unordered_set<const DagNode*> nodelessJoints_;  // made for bones that name no node
    std::vector<BonedShape> clusters_;
    int shapeCount_ = 0;
    unsigned long long skippedPrimitives_ = 0;
};

}  // namespace

Result<std::unique_ptr<Scene>> readAssimpScene(const std::string& path, const ProgressFunction& progress,
                                               AssimpMemory memory,
                                               const std::function<void(std::uint64_t bytes)>& onReferenceOpened) {
    auto importer = std::make_unique<Assimp::Importer>();
    auto file = readWithAssimp(*importer, path, progress, onReferenceOpened);
    auto scene = file ? AssimpSceneReader(*file.value(), path).read() : Result<std::unique_ptr<Scene>>(file.error());
    if (memory == AssimpMemory::KeptToTheEnd) (void)importer.release();
    return scene;
}

}  // namespace host
