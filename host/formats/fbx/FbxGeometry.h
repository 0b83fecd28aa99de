#pragma once
#include <string>

#include "base/Result.h"
#include "formats/fbx/FbxArrays.h"
#include "formats/fbx/FbxBudget.h"
#include "formats/fbx/FbxDocument.h"
#include "scene/MeshAssembly.h"

namespace host::fbx {

// Why a mesh geometry holds nothing to draw ("it has no Vertices", ...),
// or empty when it holds points and polygons. Files keep such geometries
// beside good ones (an empty prop in a character); readers leave them out.
std::string emptyGeometryReason(const FbxNode& geometry);

// Appends a mesh geometry to assembly as the file stores it: its control
// points (Vertices) in file order, its polygons (PolygonVertexIndex, where
// a negative index -i-1 is point i closing its polygon; polygons of fewer
// than three corners are no faces and are left out) and, when the first
// LayerElementColor gives one per control point (ByControlPoint or
// ByVertice, Direct or IndexToDirect), the vertex colours as stored.
// Colours per polygon corner cannot be held per point and are skipped.
// The lists come from lists (decoded ahead there, or now); what the
// assembly keeps is claimed from budget first. Errors say which array
// holds what, without the file or node.
struct AppendedGeometry {
    int pointCount = 0;
    bool cornerColorsSkipped = false;  // colours were given per polygon corner
};
Result<AppendedGeometry> appendGeometry(const FbxNode& geometry, FbxDecodedLists& lists, MeshAssembly& assembly,
                                        FbxBudget& budget);
// Adds to lists the lists appendGeometry takes first, to decode ahead.
void addGeometryLists(const FbxNode& geometry, FbxDecodedLists& lists);

}  // namespace host::fbx
