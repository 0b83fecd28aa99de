#include "MItGeometry.h"

#include "api/ObjectAccess.h"

MItGeometry::MItGeometry(const MDagPath& path, const MObject& component, MStatus* ReturnStatus) {
    host::MeshShape* mesh = host::meshOf(path);
    if (!mesh) {
        host::setStatus(ReturnStatus, MStatus(MStatus::kInvalidParameter, "the path has no mesh"));
        return;
    }
    const int vertexCount = mesh->mesh().vertexCount();
    if (component.isNull()) {
        mesh_ = mesh;
        count_ = vertexCount;
        host::setStatus(ReturnStatus, MStatus::kSuccess);
        return;
    }
    const auto selected = host::ObjectAccess::component(component);
    if (selected.mesh != mesh) {
        host::setStatus(ReturnStatus, MStatus(MStatus::kInvalidParameter, "the component is not on this mesh"));
        return;
    }
    mesh_ = mesh;
    vertices_ = selected.vertices ? selected.vertices
                                  : std::make_shared<const host::VertexSet>(std::vector<int>{selected.vertex});
    // Components are checked when selected; vertices beyond the mesh are
    // dropped here all the same, so index() always names a real vertex.
    const auto& indices = vertices_->indices();
    if (!indices.empty() && (indices.front() < 0 || indices.back() >= vertexCount)) {
        std::vector<int> kept;
        for (int v : indices)
            if (v >= 0 && v < vertexCount) kept.push_back(v);
        vertices_ = std::make_shared<const host::VertexSet>(std::move(kept));
    }
    count_ = vertices_->size();
    host::setStatus(ReturnStatus, MStatus::kSuccess);
}

bool MItGeometry::isDone(MStatus* ReturnStatus) const {
    host::setStatus(ReturnStatus, MStatus::kSuccess);
    return position_ >= count_;
}

MStatus MItGeometry::next() {
    if (position_ < count_) ++position_;
    return MStatus::kSuccess;
}

MObject MItGeometry::component(MStatus* ReturnStatus) const {
    if (position_ >= count_) {
        host::setStatus(ReturnStatus, MStatus(MStatus::kFailure, "the iterator is done"));
        return MObject::kNullObj;
    }
    host::setStatus(ReturnStatus, MStatus::kSuccess);
    return host::ObjectAccess::vertexComponent(*static_cast<host::MeshShape*>(mesh_), index());
}

int MItGeometry::index(MStatus* ReturnStatus) const {
    if (position_ >= count_) {
        host::setStatus(ReturnStatus, MStatus(MStatus::kFailure, "the iterator is done"));
        return -1;
    }
    host::setStatus(ReturnStatus, MStatus::kSuccess);
    return vertices_ ? vertices_->indices()[position_] : position_;
}

int MItGeometry::count(MStatus* ReturnStatus) const {
    host::setStatus(ReturnStatus, MStatus::kSuccess);
    return count_;
}
