#pragma once
#include "MApiDefs.h"
#include "MColorArray.h"
#include "MDagPath.h"
#include "MFnDagNode.h"
#include "MIntArray.h"
#include "MStatus.h"

class MDGModifier;

// Function set for a polygon mesh shape. Attached to a transform's path it
// works on the transform's mesh shape.
class HOST_API MFnMesh : public MFnDagNode {
public:
    MFnMesh() = default;
    explicit MFnMesh(const MDagPath& path, MStatus* ReturnStatus = nullptr);
    explicit MFnMesh(const MObject& object, MStatus* ReturnStatus = nullptr);

    using MFnDagNode::setObject;
    MStatus setObject(const MObject& object) override;

    int numVertices(MStatus* ReturnStatus = nullptr) const;
    int numPolygons(MStatus* ReturnStatus = nullptr) const;

    // Sets colors[j] on vertex vertexIndices[j], for every j; other vertices
    // keep their colours. Without a modifier the change is made at once;
    // with one it is queued on it. Fails, changing nothing, when the lengths
    // differ, an index is not a vertex of the mesh or a channel is not a
    // finite number (a scene file could not hold it). Colours are not
    // clamped otherwise.
    MStatus setVertexColors(const MColorArray& colors, const MIntArray& vertexIndices,
                            MDGModifier* modifier = nullptr);
    // Fails when the vertex has no colour.
    MStatus getVertexColor(int vertexIndex, MColor& color) const;
};
