#include "scene/Node.h"

namespace host {

Node::Node(std::string name, std::string typeName, MFn::Type apiType)
    : name_(std::move(name)), typeName_(std::move(typeName)), apiType_(apiType) {}

Node::~Node() = default;

DagNode::DagNode(std::string name, std::string typeName, MFn::Type apiType, DagNode* parent)
    : Node(std::move(name), std::move(typeName), apiType), parent_(parent) {
    if (parent_) parent_->children_.push_back(this);
}

std::string DagNode::fullPathName() const {
    // Built in one pass from the top: inserting at the front, name by name,
    // costs the square of the depth.
    std::vector<const DagNode*> chain;
    std::size_t length = 0;
    for (const DagNode* node = this; node; node = node->parent_) {
        chain.push_back(node);
        length += 1 + node->name().size();
    }
    std::string path;
    path.reserve(length);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path.append(1, '|').append((*it)->name());
    return path;
}

Matrix4 DagNode::worldMatrix() const {
    Matrix4 world = localMatrix_;
    for (const DagNode* node = parent_; node; node = node->parent_) world = node->localMatrix_ * world;
    return world;
}

MeshShape* DagNode::meshShape() {
    if (MeshShape* self = asMesh()) return self;
    for (DagNode* child : children_)
        if (MeshShape* shape = child->asMesh()) return shape;
    return nullptr;
}

MeshShape::MeshShape(std::string name, DagNode* parent, Mesh mesh)
    : DagNode(std::move(name), "mesh", MFn::kMesh, parent), mesh_(std::move(mesh)) {}

SkinCluster::SkinCluster(std::string name, MeshShape* geometry, std::vector<DagNode*> influences, SkinWeights weights)
    : Node(std::move(name), "skinCluster", MFn::kSkinClusterFilter),
      geometry_(geometry),
      influences_(std::move(influences)),
      weights_(std::move(weights)) {}

void SkinCluster::bind(MeshShape* geometry, std::vector<DagNode*> influences, SkinWeights weights) {
    geometry_ = geometry;
    influences_ = std::move(influences);
    weights_ = std::move(weights);
}

}  // namespace host
