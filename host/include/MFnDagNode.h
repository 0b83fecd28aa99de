#pragma once
#include "MApiDefs.h"
#include "MDagPath.h"
#include "MFnDependencyNode.h"

// Function set for a DAG node (transform, joint, mesh shape).
class HOST_API MFnDagNode : public MFnDependencyNode {
public:
    MFnDagNode() = default;
    explicit MFnDagNode(const MObject& object, MStatus* ReturnStatus = nullptr);
    explicit MFnDagNode(const MDagPath& path, MStatus* ReturnStatus = nullptr);

    MStatus setObject(const MObject& object) override;
    MStatus setObject(const MDagPath& path);

    MString fullPathName(MStatus* ReturnStatus = nullptr) const;
    MStatus getPath(MDagPath& path) const;
};
