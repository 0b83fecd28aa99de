#include "MFnMesh.h"

#include <cmath>
#include <vector>

#include "MDGModifier.h"
#include "api/MeshColorChange.h"
#include "api/ObjectAccess.h"

namespace {

host::MeshShape* meshAt(const MObject& object) {
    host::Node* node = host::ObjectAccess::node(object);
    return node ? node->asMesh() : nullptr;
}

bool isFinite(const MColor& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

MStatus noMesh() { return MStatus(MStatus::kInvalidParameter, "the function set is not on a mesh"); }

}  // namespace

MFnMesh::MFnMesh(const MDagPath& path, MStatus* ReturnStatus) {
    host::MeshShape* mesh = host::meshOf(path);
    host::setStatus(ReturnStatus, mesh ? setObject(host::ObjectAccess::nodeObject(*mesh))
                                       : MStatus(MStatus::kInvalidParameter, "the path has no mesh"));
}

MFnMesh::MFnMesh(const MObject& object, MStatus* ReturnStatus) {
    host::setStatus(ReturnStatus, MFnMesh::setObject(object));
}

MStatus MFnMesh::setObject(const MObject& object) {
    if (!meshAt(object)) {
        object_ = MObject::kNullObj;
        return noMesh();
    }
    object_ = object;
    return MStatus::kSuccess;
}

int MFnMesh::numVertices(MStatus* ReturnStatus) const {
    host::MeshShape* mesh = meshAt(object_);
    host::setStatus(ReturnStatus, mesh ? MStatus(MStatus::kSuccess) : noMesh());
    return mesh ? mesh->mesh().vertexCount() : 0;
}

int MFnMesh::numPolygons(MStatus* ReturnStatus) const {
    host::MeshShape* mesh = meshAt(object_);
    host::setStatus(ReturnStatus, mesh ? MStatus(MStatus::kSuccess) : noMesh());
    return mesh ? mesh->mesh().faceCount() : 0;
}

MStatus MFnMesh::setVertexColors(const MColorArray& colors, const MIntArray& vertexIndices, MDGModifier* modifier) {
    host::MeshShape* mesh = meshAt(object_);
    if (!mesh) return noMesh();
    if (colors.length() != vertexIndices.length())
        return MStatus(MStatus::kInvalidParameter, std::to_string(colors.length()) + " colours for " +
                                                       std::to_string(vertexIndices.length()) + " vertices");
    const int vertexCount = mesh->mesh().vertexCount();
    for (int vertex : vertexIndices)
        if (vertex < 0 || vertex >= vertexCount)
            return MStatus(MStatus::kInvalidParameter, "vertex " + std::to_string(vertex) + " is not on mesh '" +
                                                           mesh->name() + "'");
    for (unsigned int j = 0; j < colors.length(); ++j)
        if (!isFinite(colors[j]))
            return MStatus(MStatus::kInvalidParameter, "the colour for vertex " + std::to_string(vertexIndices[j]) +
                                                           " is not a finite number");
    if (modifier) {
        host::ObjectAccess::queue(*modifier).changes.push_back(
            std::make_unique<host::MeshColorChange>(*mesh, colors, vertexIndices));
        return MStatus::kSuccess;
    }
    host::Mesh& target = mesh->mesh();
    for (unsigned int j = 0; j < vertexIndices.length(); ++j) target.setColor(vertexIndices[j], colors[j]);
    return MStatus::kSuccess;
}

MStatus MFnMesh::getVertexColor(int vertexIndex, MColor& color) const {
    host::MeshShape* mesh = meshAt(object_);
    if (!mesh) return noMesh();
    if (vertexIndex < 0 || vertexIndex >= mesh->mesh().vertexCount() || !mesh->mesh().hasColor(vertexIndex))
        return MStatus(MStatus::kNotFound, "vertex " + std::to_string(vertexIndex) + " has no colour");
    color = mesh->mesh().color(vertexIndex);
    return MStatus::kSuccess;
}
