/*
 * Turns node drafts into scene nodes in two phases, since a skin cluster may name nodes that stand
 * after it in the file. addNode checks one draft, makes its node and records the pointer at the
 * node's file index in made_; a cluster's draft is also kept in clusters_. Once the last node is
 * in, bindClusters resolves the kept indices through made_ and binds each cluster. A returned
 * Problem stops the work at the first thing wrong, and takeScene hands over the result.
 */
#include "formats/json/SceneJsonBuilder.h"

#include <cstdint>
#include <string>

#include "formats/json/MeshFromDraft.h"
#include "scene/Scene.h"

namespace host::jsonscene {

namespace {

enum class Kind { Plain, Transform, Joint, Mesh, SkinCluster };

// The match is exact and case-sensitive. A type not listed here is no error: it becomes Plain, and
// addNode makes a node that keeps the type string as written.
Kind kindOf(const std::string& type) {
    if (type == "transform") return Kind::Transform;
    if (type == "joint") return Kind::Joint;
    if (type == "mesh") return Kind::Mesh;
    if (type == "skinCluster") return Kind::SkinCluster;
    return Kind::Plain;
}

bool isDagKind(Kind kind) { return kind == Kind::Transform || kind == Kind::Joint || kind == Kind::Mesh; }

}  // namespace

// Defined here, as is the destructor, because the header only declares Scene, and unique_ptr needs
// the complete type to delete it.
SceneJsonBuilder::SceneJsonBuilder() : scene_(std::make_unique<Scene>()) {}

SceneJsonBuilder::~SceneJsonBuilder() = default;

// Leaves scene_ null, so addNode must not be called afterwards.
std::unique_ptr<Scene> SceneJsonBuilder::takeScene() { return std::move(scene_); }

Problem SceneJsonBuilder::addNode(NodeDraft node, std::size_t index, const JsonPlace& at) {
    if (!node.name.present) return problemAt(at, "\"name\" is missing");
    if (node.name.problem) return node.name.problem;
    if (!node.type.present) return problemAt(at, "\"type\" is missing");
    if (node.type.problem) return node.type.problem;
    const std::string& type = node.type.value;
    const Kind kind = kindOf(type);

    DagNode* parent = nullptr;
    if (node.parent.present) {
        const JsonPlace parentAt = at.member("parent");
        if (!isDagKind(kind)) return problemAt(parentAt, "a " + type + " node has no parent");
        const int parentIndex = node.parent.value;
        // Only earlier nodes are in made_, so this bound also keeps the lookup below in range, and
        // no node can become its own ancestor. For node 3, parents 0 to 2 pass; a negative index
        // turns into a huge std::size_t and is refused.
        if (parentIndex == kWild || static_cast<std::size_t>(parentIndex) >= index)
            return problemAt(parentAt, "must be the index of an earlier DAG node");
        parent = made_[static_cast<std::size_t>(parentIndex)]->asDag();
        if (!parent) return problemAt(parentAt, "node " + std::to_string(parentIndex) + " is not a DAG node");
    }

    Node* made = nullptr;
    switch (kind) {
        case Kind::Transform: made = &scene_->addTransform(node.name.value, parent); break;
        case Kind::Joint: made = &scene_->addJoint(node.name.value, parent); break;
        case Kind::Plain: made = &scene_->addNode(node.name.value, type); break;
        case Kind::SkinCluster: made = &scene_->addSkinCluster(node.name.value, nullptr, {}, SkinWeights()); break;
        case Kind::Mesh: {
            auto mesh = meshFromDraft(node, at);
            if (!mesh) return mesh.error().message;
            made = &scene_->addMesh(node.name.value, parent, std::move(mesh.value()));
            break;
        }
    }
    // One push for each node keeps made_[k] equal to the file's node k, which the parent, geometry
    // and influence lookups rely on.
    made_.push_back(made);
    if (node.matrix.present) {
        const JsonPlace matrixAt = at.member("matrix");
        if (!isDagKind(kind)) return problemAt(matrixAt, "a " + type + " node has no matrix");
        if (node.matrix.problem) return node.matrix.problem;
        Matrix4 matrix;
        matrix.m = node.matrix.value;
        made->asDag()->setLocalMatrix(matrix);
    }
    // This must stay last: the draft is moved away here, and type is a reference into it.
    if (kind == Kind::SkinCluster) clusters_.push_back({index, made->asSkinCluster(), std::move(node)});
    return std::nullopt;
}

// Run this once: binding moves the weight columns out of the kept drafts.
Problem SceneJsonBuilder::bindClusters(const JsonPlace& nodesAt) {
    for (PendingCluster& pending : clusters_) {
        if (Problem problem = bindCluster(pending, nodesAt.item(pending.index))) return problem;
    }
    return std::nullopt;
}

Problem SceneJsonBuilder::bindCluster(PendingCluster& pending, const JsonPlace& at) {
    NodeDraft& node = pending.draft;
    const std::size_t nodeCount = made_.size();
    const JsonPlace geometryAt = at.member("geometry");
    if (!node.geometry.present) return problemAt(at, "\"geometry\" is missing");
    if (node.geometry.problem) return node.geometry.problem;
    if (!node.geometry.value.inRange(0, nodeCount))
        return problemAt(geometryAt, outOfRange(node.geometry.value.text(0), nodeCount));
    const int geometryIndex = node.geometry.value.values[0];
    MeshShape* geometry = made_[static_cast<std::size_t>(geometryIndex)]->asMesh();
    if (!geometry) return problemAt(geometryAt, "node " + std::to_string(geometryIndex) + " is not a mesh");

    const JsonPlace influencesAt = at.member("influences");
    if (!node.influences.present) return problemAt(at, "\"influences\" is missing");
    if (node.influences.problem) return node.influences.problem;
    const IndexColumn& listed = node.influences.value;
    std::vector<DagNode*> influences;
    for (std::size_t k = 0; k < listed.values.size(); ++k) {
        if (!listed.inRange(k, nodeCount)) return problemAt(influencesAt.item(k), outOfRange(listed.text(k), nodeCount));
        DagNode* influence = made_[static_cast<std::size_t>(listed.values[k])]->asDag();
        if (!influence)
            return problemAt(influencesAt.item(k), "node " + std::to_string(listed.values[k]) + " is not a DAG node");
        influences.push_back(influence);
    }
    // Told only after the items read before the stop have passed, so that the earliest problem in
    // the list is the one reported.
    if (listed.stopped()) return listed.stop;

    const JsonPlace weightsAt = at.member("weights");
    std::vector<int> vertices;
    std::vector<std::uint32_t> influenceColumn;
    std::vector<float> weightColumn;
    // Weights are optional: without them the three columns stay empty and the cluster is bound
    // with no entries.
    if (node.weights.present) {
        if (node.weights.problem) return node.weights.problem;
        Weights& weights = node.weights.value;
        const auto vertexCount = static_cast<std::size_t>(geometry->mesh().vertexCount());
        for (std::size_t e = 0; e < weights.vertices.values.size(); ++e) {
            const JsonPlace entryAt = weightsAt.item(e);
            if (!weights.vertices.inRange(e, vertexCount))
                return problemAt(entryAt.item(0), outOfRange(weights.vertices.text(e), vertexCount));
            // An entry's influence is a position in this cluster's own list, not a node index:
            // with influences [7, 4], the entry [12, 1, 0.5] ties vertex 12 to node 4. The size
            // test guards against an influence column shorter than the vertex column.
            if (e < weights.influences.values.size() && !weights.influences.inRange(e, influences.size()))
                return problemAt(entryAt.item(1), outOfRange(weights.influences.text(e), influences.size()));
        }
        if (weights.vertices.stopped()) return weights.vertices.stop;
        vertices = std::move(weights.vertices.values);
        influenceColumn.assign(weights.influences.values.begin(), weights.influences.values.end());
        // The column had to be copied because its element type changes; swapping with an empty
        // vector frees the old buffer at once, where clear() would keep its capacity.
        std::vector<int>().swap(weights.influences.values);
        weightColumn = std::move(weights.weights);
    }
    auto bound = SkinWeights::fromColumns(geometry->mesh().vertexCount(), static_cast<int>(influences.size()),
                                          std::move(vertices), std::move(influenceColumn), std::move(weightColumn));
    if (!bound) return problemAt(weightsAt, bound.error().message);
    pending.cluster->bind(geometry, std::move(influences), std::move(bound.value()));
    return std::nullopt;
}

}  // namespace host::jsonscene
