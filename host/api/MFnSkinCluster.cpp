#include "MFnSkinCluster.h"

#include "api/ObjectAccess.h"

namespace {

const host::SkinCluster* clusterOf(const MObject& object) {
    const host::Node* node = host::ObjectAccess::node(object);
    return node ? node->asSkinCluster() : nullptr;
}

MStatus notACluster() { return MStatus(MStatus::kInvalidParameter, "the function set is not on a skin cluster"); }

}  // namespace

MFnSkinCluster::MFnSkinCluster(const MObject& object, MStatus* ReturnStatus) {
    host::setStatus(ReturnStatus, MFnSkinCluster::setObject(object));
}

MStatus MFnSkinCluster::setObject(const MObject& object) {
    if (!clusterOf(object)) {
        object_ = MObject::kNullObj;
        return notACluster();
    }
    object_ = object;
    return MStatus::kSuccess;
}

unsigned int MFnSkinCluster::influenceObjects(MDagPathArray& paths, MStatus* ReturnStatus) const {
    paths.clear();
    const host::SkinCluster* cluster = clusterOf(object_);
    if (!cluster) {
        host::setStatus(ReturnStatus, notACluster());
        return 0;
    }
    for (host::DagNode* influence : cluster->influences()) paths.append(host::ObjectAccess::dagPath(*influence));
    host::setStatus(ReturnStatus, MStatus::kSuccess);
    return paths.length();
}

MStatus MFnSkinCluster::getWeights(const MDagPath& path, const MObject& components, unsigned int influenceIndex,
                                   MFloatArray& weights) const {
    weights.clear();
    const host::SkinCluster* cluster = clusterOf(object_);
    if (!cluster) return notACluster();
    const host::MeshShape* mesh = host::meshOf(path);
    if (!mesh || mesh != cluster->geometry())
        return MStatus(MStatus::kInvalidParameter,
                       "skin cluster '" + cluster->name() + "' does not deform '" + path.fullPathName().asStdString() + "'");
    if (influenceIndex >= cluster->influences().size())
        return MStatus(MStatus::kInvalidParameter, "influence index " + std::to_string(influenceIndex) +
                                                       " is out of range on '" + cluster->name() + "'");
    const host::SkinWeights& stored = cluster->weights();
    const int vertexCount = mesh->mesh().vertexCount();
    const int influence = static_cast<int>(influenceIndex);
    if (components.isNull()) {
        weights.reserve(static_cast<unsigned int>(vertexCount));
        for (int v = 0; v < vertexCount; ++v) weights.append(stored.weight(v, influence));
        return MStatus::kSuccess;
    }
    const auto component = host::ObjectAccess::component(components);
    if (component.mesh != mesh)
        return MStatus(MStatus::kInvalidParameter, "the component is not a vertex component of this mesh");
    if (!component.vertices) {
        if (component.vertex < 0 || component.vertex >= vertexCount)
            return MStatus(MStatus::kInvalidParameter, "vertex " + std::to_string(component.vertex) + " does not exist");
        weights.append(stored.weight(component.vertex, influence));
        return MStatus::kSuccess;
    }
    for (int v : component.vertices->indices())
        if (v < 0 || v >= vertexCount)
            return MStatus(MStatus::kInvalidParameter, "vertex " + std::to_string(v) + " does not exist");
    weights.reserve(static_cast<unsigned int>(component.vertices->size()));
    for (int v : component.vertices->indices()) weights.append(stored.weight(v, influence));
    return MStatus::kSuccess;
}
