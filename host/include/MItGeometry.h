#pragma once
#include <memory>

#include "MApiDefs.h"
#include "MDagPath.h"
#include "MObject.h"
#include "MStatus.h"

// Visits the vertices of a mesh once each: all of them (null component), in
// index order, or those of a vertex component, in ascending order. A
// transform's path stands for its mesh shape. Without a mesh the iterator is
// done at once and the constructor's status is kInvalidParameter.
class HOST_API MItGeometry {
public:
    explicit MItGeometry(const MDagPath& path, const MObject& component = MObject::kNullObj,
                         MStatus* ReturnStatus = nullptr);

    bool isDone(MStatus* ReturnStatus = nullptr) const;
    MStatus next();
    // The vertex under the iterator as a one-vertex component; no allocation.
    MObject component(MStatus* ReturnStatus = nullptr) const;
    int index(MStatus* ReturnStatus = nullptr) const;
    int count(MStatus* ReturnStatus = nullptr) const;

private:
    host::Node* mesh_ = nullptr;
    std::shared_ptr<const host::VertexSet> vertices_;  // null: every vertex
    int position_ = 0;
    int count_ = 0;
};
