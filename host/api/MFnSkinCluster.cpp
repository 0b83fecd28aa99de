#include "MFnSkinCluster.h"

#include <algorithm>
#include <cstdint>

#include "api/ObjectAccess.h"

namespace {

const host::SkinCluster* clusterOf(const MObject& object) {
    const host::Node* node = host::ObjectAccess::node(object);
    return node ? node->asSkinCluster() : nullptr;
}

// The failures are built out of line, so that the path that succeeds, taken
// once per vertex, stays short.
[[gnu::noinline, gnu::cold]] MStatus notACluster() {
    return MStatus(MStatus::kInvalidParameter, "the function set is not on a skin cluster");
}

[[gnu::noinline, gnu::cold]] MStatus notDeforming(const host::SkinCluster& cluster, const MDagPath& path) {
    return MStatus(MStatus::kInvalidParameter,
                   "skin cluster '" + cluster.name() + "' does not deform '" + path.fullPathName().asStdString() + "'");
}

[[gnu::noinline, gnu::cold]] MStatus influenceOutOfRange(const host::SkinCluster& cluster, unsigned int index) {
    return MStatus(MStatus::kInvalidParameter,
                   "influence index " + std::to_string(index) + " is out of range on '" + cluster.name() + "'");
}

[[gnu::noinline, gnu::cold]] MStatus notAComponentOf() {
    return MStatus(MStatus::kInvalidParameter, "the component is not a vertex component of this mesh");
}

[[gnu::noinline, gnu::cold]] MStatus noSuchVertex(int vertex) {
    return MStatus(MStatus::kInvalidParameter, "vertex " + std::to_string(vertex) + " does not exist");
}

// Every vertex (vertices null) or those of a set, checked first so that a
// failure leaves weights empty.
[[gnu::noinline]] MStatus readSeveral(const host::SkinWeights& stored, int vertexCount, const host::VertexSet* vertices,
                                      int influence, MFloatArray& weights) {
    if (!vertices) {
        weights.reserve(static_cast<unsigned int>(vertexCount));
        for (int v = 0; v < vertexCount; ++v) weights.append(stored.weight(v, influence));
        return MStatus::kSuccess;
    }
    for (int v : vertices->indices())
        if (v < 0 || v >= vertexCount) return noSuchVertex(v);
    weights.reserve(static_cast<unsigned int>(vertices->size()));
    for (int v : vertices->indices()) weights.append(stored.weight(v, influence));
    return MStatus::kSuccess;
}

}  // namespace

MFnSkinCluster::MFnSkinCluster(const MObject& object, MStatus* ReturnStatus) {
    host::setStatus(ReturnStatus, MFnSkinCluster::setObject(object));
}

MStatus MFnSkinCluster::setObject(const MObject& object) {
    view_ = WeightView();
    const host::SkinCluster* cluster = clusterOf(object);
    if (!cluster) {
        object_ = MObject::kNullObj;
        return notACluster();
    }
    object_ = object;
    if (const host::MeshShape* mesh = cluster->geometry()) {
        static_assert(sizeof(unsigned int) == sizeof(std::uint32_t), "the weights are stored as 32-bit numbers");
        const host::SkinWeights& stored = cluster->weights();
        view_.mesh = mesh;
        view_.influenceCount = static_cast<unsigned int>(cluster->influences().size());
        view_.vertexCount = static_cast<unsigned int>(std::min(mesh->mesh().vertexCount(), stored.vertexCount()));
        view_.rowStarts = stored.rowStarts().data();
        view_.influences = stored.rowInfluences().data();
        view_.weights = stored.rowWeights().data();
    }
    return MStatus::kSuccess;
}

unsigned int MFnSkinCluster::influenceObjects(MDagPathArray& paths, MStatus* ReturnStatus) const {
    paths.clear();
    const host::SkinCluster* cluster = clusterOf(object_);
    if (!cluster) {
        host::setStatus(ReturnStatus, notACluster());
        return 0;
    }
    paths.reserve(static_cast<unsigned int>(cluster->influences().size()));
    for (host::DagNode* influence : cluster->influences()) paths.append(host::ObjectAccess::dagPath(*influence));
    host::setStatus(ReturnStatus, MStatus::kSuccess);
    return paths.length();
}

namespace {

// What every weight query checks first: the function set is on a cluster,
// which deforms the mesh of path, and has an influence of that index.
MStatus checkQuery(const MObject& object, const MDagPath& path, unsigned int influenceIndex,
                   const host::SkinCluster*& cluster, const host::MeshShape*& mesh) {
    cluster = clusterOf(object);
    if (!cluster) return notACluster();
    mesh = host::meshOf(path);
    if (!mesh || mesh != cluster->geometry()) return notDeforming(*cluster, path);
    if (influenceIndex >= cluster->influences().size()) return influenceOutOfRange(*cluster, influenceIndex);
    return MStatus::kSuccess;
}

}  // namespace

MStatus MFnSkinCluster::getWeightsChecked(const MDagPath& path, const MObject& components, unsigned int influenceIndex,
                                          MFloatArray& weights) const {
    weights.clear();
    const host::SkinCluster* cluster = nullptr;
    const host::MeshShape* mesh = nullptr;
    if (MStatus checked = checkQuery(object_, path, influenceIndex, cluster, mesh); !checked) return checked;
    if (mesh == view_.mesh) view_.checkedPath = host::ObjectAccess::dagNode(path);
    const int influence = static_cast<int>(influenceIndex);
    const auto component = host::ObjectAccess::component(components);
    if (component.mesh == mesh && !component.vertices) {
        // One unsigned compare: a negative vertex wraps above any count.
        if (static_cast<unsigned int>(component.vertex) >= static_cast<unsigned int>(mesh->mesh().vertexCount()))
            return noSuchVertex(component.vertex);
        weights.append(cluster->weights().weight(component.vertex, influence));
        return MStatus::kSuccess;
    }
    if (!components.isNull() && component.mesh != mesh) return notAComponentOf();
    return readSeveral(cluster->weights(), mesh->mesh().vertexCount(), component.vertices, influence, weights);
}

MStatus MFnSkinCluster::vertexWeightChecked(const MDagPath& path, bool onClusterMesh, int vertex,
                                            unsigned int influenceIndex, float& weight) const {
    const host::SkinCluster* cluster = nullptr;
    const host::MeshShape* mesh = nullptr;
    if (MStatus checked = checkQuery(object_, path, influenceIndex, cluster, mesh); !checked) return checked;
    if (mesh == view_.mesh) view_.checkedPath = host::ObjectAccess::dagNode(path);
    // The cluster's mesh is view_.mesh here: the component is on it or on
    // another mesh.
    if (!onClusterMesh) return notAComponentOf();
    // One unsigned compare: a negative vertex wraps above any count.
    if (static_cast<unsigned int>(vertex) >= static_cast<unsigned int>(mesh->mesh().vertexCount()))
        return noSuchVertex(vertex);
    weight = cluster->weights().weight(vertex, static_cast<int>(influenceIndex));
    return MStatus::kSuccess;
}
