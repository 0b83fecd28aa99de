#include "MFnMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The checks below run over a million indices and colours on every
// colouring: they are passes without early exit, written for the compiler
// to vectorise (GCC does so at -O2 only when asked).
#if defined(__GNUC__) && !defined(__clang__)
#define SKINTINT_VECTORISED __attribute__((optimize("tree-vectorize")))
#else
#define SKINTINT_VECTORISED
#endif

// The first index that is not a vertex of a mesh of vertexCount vertices, or
// null; highestKnown is what the array knows of its values. Scans for the
// range first.
SKINTINT_VECTORISED const int* firstOutside(const MIntArray& indices, unsigned long highestKnown, int vertexCount) {
    if (highestKnown < static_cast<unsigned long>(vertexCount)) return nullptr;
    unsigned int highest = 0;  // a negative index wraps above every count
    for (int vertex : indices) highest = std::max(highest, static_cast<unsigned int>(vertex));
    if (indices.length() == 0 || highest < static_cast<unsigned int>(vertexCount)) return nullptr;
    for (const int& vertex : indices)
        if (vertex < 0 || vertex >= vertexCount) return &vertex;
    return nullptr;
}

// Whether any channel of the colours is not a finite number, checked on
// the bits two channels at a time, with no chain of float additions.
SKINTINT_VECTORISED bool anyNotFinite(const MColorArray& colors) {
    static_assert(sizeof(MColor) == 4 * sizeof(float), "a colour is four floats");
    const auto* bytes = reinterpret_cast<const unsigned char*>(colors.begin());
    const std::size_t words = colors.length() * (sizeof(MColor) / sizeof(std::uint64_t));
    std::uint64_t carries = 0;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word;
        std::memcpy(&word, bytes + w * sizeof word, sizeof word);
        carries |= MColorFacts::notFiniteCarries(word);
    }
    return MColorFacts::showsNotFinite(carries);
}

// The position of the first colour with a channel that is not a finite
// number (a scene file cannot hold it), or -1; knownFinite is what the
// array knows of its colours.
long firstNotFinite(const MColorArray& colors, bool knownFinite) {
    if (knownFinite || !anyNotFinite(colors)) return -1;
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
    if (const int* outside = firstOutside(vertexIndices, vertexIndices.facts().highest(), mesh->mesh().vertexCount()))
        return MStatus(MStatus::kInvalidParameter,
                       "vertex " + std::to_string(*outside) + " is not on mesh '" + mesh->name() + "'");
    if (const long j = firstNotFinite(colors, colors.facts().allFinite()); j >= 0)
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
