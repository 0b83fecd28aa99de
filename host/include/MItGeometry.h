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
                         MStatus* ReturnStatus = nullptr) {
        // The host hands its answer back by value, so that the iterator's
        // own address is never given away: a loop keeps it in registers.
        Opened opened = open(path, component);
        mesh_ = opened.mesh;
        vertices_ = std::move(opened.vertices);
        indices_ = opened.indices;
        count_ = opened.count;
        if (ReturnStatus) *ReturnStatus = opened.status;
    }

    // The calls of a loop over the vertices are inline: it makes them once
    // per vertex.
    bool isDone(MStatus* ReturnStatus = nullptr) const {
        if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
        return position_ >= count_;
    }
    MStatus next() {
        if (position_ < count_) ++position_;
        return MStatus::kSuccess;
    }
    // The vertex under the iterator as a one-vertex component; no allocation.
    MObject component(MStatus* ReturnStatus = nullptr) const {
        MObject vertex;
        if (position_ >= count_) {
            if (ReturnStatus) *ReturnStatus = doneStatus();
            return vertex;
        }
        if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
        vertex.type_ = MFn::kMeshVertComponent;
        vertex.node_ = mesh_;
        vertex.vertex_ = indices_[position_];
        return vertex;
    }
    int index(MStatus* ReturnStatus = nullptr) const {
        if (position_ >= count_) {
            if (ReturnStatus) *ReturnStatus = doneStatus();
            return -1;
        }
        if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
        return indices_[position_];
    }
    int count(MStatus* ReturnStatus = nullptr) const {
        if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
        return count_;
    }

private:
    struct Opened {
        MStatus status;
        host::Node* mesh = nullptr;
        std::shared_ptr<const host::VertexSet> vertices;
        const int* indices = nullptr;
        int count = 0;
    };
    // The mesh of path and the vertices to visit; on failure a status and
    // nothing to visit.
    static Opened open(const MDagPath& path, const MObject& component);
    static MStatus doneStatus();

    host::Node* mesh_ = nullptr;
    std::shared_ptr<const host::VertexSet> vertices_;  // the vertices to visit, at least count_
    const int* indices_ = nullptr;                     // vertices_'s indices
    int position_ = 0;
    int count_ = 0;
};
