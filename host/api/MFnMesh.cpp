#include "MFnMesh.h"

#include <algorithm>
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


MStatus noMesh() { return MStatus(MStatus::kInvalidParameter, "the function set is not on a mesh"); }

// The first index that is not a vertex of a mesh of vertexCount vertices, or
// null. Scans for the range first, in one pass without early exit that the
// compiler can vectorise: a million indices are checked on every colouring.
const int* firstOutside(const MIntArray& indices, int vertexCount) {
    unsigned int highest = 0;  // a negative index wraps above every count
    for (int vertex : indices) highest = std::max(highest, static_cast<unsigned int>(vertex));
    if (indices.length() == 0 || highest < static_cast<unsigned int>(vertexCount)) return nullptr;
    for (const int& vertex : indices)
        if (vertex < 0 || vertex >= vertexCount) return &vertex;
    return nullptr;
}

// The position of the first colour with a channel that is not a finite
// number (a scene file cannot hold it), or -1. One pass without branches
// first: x - x is 0 for every finite x and NaN for an infinity or a NaN.
long firstNotFinite(const MColorArray& colors) {
    float sum = 0.0f;
    for (const MColor& c : colors) sum += (c.r - c.r) + (c.g - c.g) + (c.b - c.b) + (c.a - c.a);
    if (sum == 0.0f) return -1;
    for (unsigned int j = 0; j < colors.length(); ++j) {
        const MColor& c = colors[j];
        if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a)) return j;
    }
    return -1;
}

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
    if (const int* outside = firstOutside(vertexIndices, mesh->mesh().vertexCount()))
        return MStatus(MStatus::kInvalidParameter,
                       "vertex " + std::to_string(*outside) + " is not on mesh '" + mesh->name() + "'");
    if (const long j = firstNotFinite(colors); j >= 0)
        return MStatus(MStatus::kInvalidParameter, "the colour for vertex " +
                                                       std::to_string(vertexIndices[static_cast<unsigned int>(j)]) +
                                                       " is not a finite number");
    if (modifier) {
        host::ObjectAccess::queue(*modifier).changes.push_back(
            std::make_unique<host::MeshColorChange>(*mesh, colors, vertexIndices));
        return MStatus::kSuccess;
    }
    mesh->mesh().setColors(vertexIndices.begin(), colors.begin(), vertexIndices.length());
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
