#include "MFnDagNode.h"

#include "api/ObjectAccess.h"

MFnDagNode::MFnDagNode(const MObject& object, MStatus* ReturnStatus) {
    host::setStatus(ReturnStatus, MFnDagNode::setObject(object));
}

MFnDagNode::MFnDagNode(const MDagPath& path, MStatus* ReturnStatus) {
    host::setStatus(ReturnStatus, setObject(path));
}

MStatus MFnDagNode::setObject(const MObject& object) {
    host::Node* node = host::ObjectAccess::node(object);
    if (!node || !node->asDag()) {
        object_ = MObject::kNullObj;
        return MStatus(MStatus::kInvalidParameter, "the object is not a DAG node");
    }
    object_ = object;
    return MStatus::kSuccess;
}

MStatus MFnDagNode::setObject(const MDagPath& path) { return setObject(path.node()); }

MString MFnDagNode::fullPathName(MStatus* ReturnStatus) const {
    MDagPath path;
    MStatus status = getPath(path);
    host::setStatus(ReturnStatus, status);
    return status ? path.fullPathName() : MString();
}

MStatus MFnDagNode::getPath(MDagPath& path) const {
    host::Node* node = host::ObjectAccess::node(object_);
    if (!node || !node->asDag()) return MStatus(MStatus::kInvalidParameter, "the function set is not attached");
    path = host::ObjectAccess::dagPath(*node->asDag());
    return MStatus::kSuccess;
}
