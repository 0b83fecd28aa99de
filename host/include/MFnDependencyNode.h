#pragma once
#include "MApiDefs.h"
#include "MObject.h"
#include "MStatus.h"
#include "MString.h"

// Function set for any scene node. A function set holds a handle, never the
// node: it is valid while that handle is.
class HOST_API MFnDependencyNode {
public:
    MFnDependencyNode() = default;
    explicit MFnDependencyNode(const MObject& object, MStatus* ReturnStatus = nullptr);
    virtual ~MFnDependencyNode() = default;

    // Fails, and detaches, when object is not a node this set works on.
    virtual MStatus setObject(const MObject& object);
    MObject object(MStatus* ReturnStatus = nullptr) const;

    MString name(MStatus* ReturnStatus = nullptr) const;
    MString typeName(MStatus* ReturnStatus = nullptr) const;

protected:
    MObject object_;
};
