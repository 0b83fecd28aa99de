#pragma once
#include "base/Result.h"
#include "formats/fbx/FbxDocument.h"
#include "scene/MeshAssembly.h"

namespace host::fbx {

// Appends a mesh geometry to assembly as the file stores it: its control
// points (Vertices) in file order, its polygons (PolygonVertexIndex, where
// a negative index -i-1 is point i closing its polygon; polygons of fewer
// than three corners are no faces and are left out) and, when the first
// LayerElementColor gives one per control point (ByControlPoint or
// ByVertice, Direct or IndexToDirect), the vertex colours as stored.
// Colours per polygon corner cannot be held per point and are skipped.
// Errors say which array holds what, without the file or node.
struct AppendedGeometry {
    int pointCount = 0;
    bool cornerColorsSkipped = false;  // colours were given per polygon corner
};
Result<AppendedGeometry> appendGeometry(const FbxNode& geometry, MeshAssembly& assembly);

}  // namespace host::fbx
