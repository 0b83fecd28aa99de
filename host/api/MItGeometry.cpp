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
    vertices_ = selected.vertices ? host::ObjectAccess::sharedVertices(component)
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
    indices_ = vertices_->indices().data();
    host::setStatus(ReturnStatus, MStatus::kSuccess);
}

MStatus MItGeometry::doneStatus() { return MStatus(MStatus::kFailure, "the iterator is done"); }

int MItGeometry::count(MStatus* ReturnStatus) const {
    host::setStatus(ReturnStatus, MStatus::kSuccess);
    return count_;
}
