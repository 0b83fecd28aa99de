#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/CoreApi.h"
#include "base/Result.h"
#include "scene/Matrix4.h"
#include "scene/Mesh.h"
#include "scene/SkinWeights.h"

namespace host {

class DagNode;
class MeshShape;
class Scene;

// A bind matrix a file gives an influence of a skin: at the skin's bind
// pose, the influence puts the mesh's points at its world matrix times
// this (see scene/SkinPlacement.h).
struct SkinBind {
    int influence;  // a position in the skin's influences
    Matrix4 matrix;
};

// Builds a scene the way every file reader brings one in, so that they all
// name and bind alike: nodes in the order the reader makes them (parents
// first), each a transform or a joint; a node's mesh as one shape under it,
// named "<node>Shape"; and each skin as a skin cluster named skinCluster1,
// skinCluster2, ... in the order the skins were added, after every other
// node, with its influences in the order given. The scene comes out whole
// from build(), or not at all.
class HOSTCORE_API SkinnedSceneBuilder {
public:
    // path names the file in errors.
    explicit SkinnedSceneBuilder(std::string path);
    ~SkinnedSceneBuilder();
    SkinnedSceneBuilder(const SkinnedSceneBuilder&) = delete;
    SkinnedSceneBuilder& operator=(const SkinnedSceneBuilder&) = delete;

    // "path: where: what", the form of every reader's error; "path: what".
    Error at(const std::string& where, const std::string& what) const;
    Error fault(const std::string& what) const;

    // A node named as the file names it, made usable ('|', which separates
    // DAG paths, and control characters become '_', but for NUL, for which
    // readSceneFile refuses the file); an unnamed node becomes
    // "transformN" or "jointN". parent is a node made before, or null.
    DagNode& addNode(const std::string& fileName, int ordinal, DagNode* parent, bool isJoint, const Matrix4& local);
    // A joint at the top of the DAG for a bone that names no node of the
    // file; an unnamed bone becomes "boneN".
    DagNode& addBoneJoint(const std::string& boneName, int ordinal);
    // The node's mesh, as a shape under it.
    MeshShape& addShape(DagNode& node, Mesh mesh);
    // A skin cluster binding shape to influences (nodes made here), with
    // weights given by the shape's vertex numbers and positions in
    // influences. Fails, naming where, on a vertex or influence out of range
    // or a pair given twice.
    //
    // binds are the file's bind matrices, for influences it can place (an
    // influence may have several, one per part of the shape). Those of the
    // influences that weigh a vertex decide where the shape stands: where
    // they agree, its local matrix puts it where the skin does; where they
    // do not, or none weighs anything, it keeps its placement, the first
    // case with a note (drawn as stored, not posed). Influences' world
    // matrices are read here: call once every node is placed.
    Status addSkin(MeshShape& shape, std::vector<DagNode*> influences, std::vector<WeightEntry> weights,
                   const std::string& where, const std::vector<SkinBind>& binds = {});
    // The same with weights already checked (SkinWeights::fromRows, for a
    // reader that makes them row by row); fails unless they are the
    // shape's and the influences'.
    Status addSkin(MeshShape& shape, std::vector<DagNode*> influences, SkinWeights weights, const std::string& where,
                   const std::vector<SkinBind>& binds = {});

    // A note on what the file holds but the scene will not (see Scene::addNote).
    void note(const std::string& what);
    void setUpDirection(const Point3& up);

    // The scene, with the skin clusters after the other nodes. Once only.
    std::unique_ptr<Scene> build();

private:
    void placeBySkin(MeshShape& shape, const std::vector<DagNode*>& influences, const SkinWeights& weights,
                     const std::vector<SkinBind>& binds, const std::string& where);

    struct PendingSkin {
        MeshShape* shape;
        std::vector<DagNode*> influences;
        SkinWeights weights;
    };

    std::string path_;
    std::unique_ptr<Scene> scene_;
    std::vector<PendingSkin> skins_;
};

}  // namespace host
