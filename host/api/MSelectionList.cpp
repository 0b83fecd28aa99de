#include "MSelectionList.h"

#include "api/ObjectAccess.h"

namespace {

MStatus outOfRange(unsigned int index, std::size_t length) {
    return MStatus(MStatus::kInvalidParameter,
                   "selection item " + std::to_string(index) + " does not exist (" + std::to_string(length) + " items)");
}

}  // namespace

unsigned int MSelectionList::length(MStatus* ReturnStatus) const {
    host::setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(items_.size());
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path, MObject& component) const {
    if (index >= items_.size()) return outOfRange(index, items_.size());
    const Item& item = items_[index];
    if (!item.path.isValid()) return MStatus(MStatus::kInvalidParameter, "the selected item is not a DAG node");
    path = item.path;
    component = item.component;
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path) const {
    MObject ignored;
    return getDagPath(index, path, ignored);
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& node) const {
    if (index >= items_.size()) return outOfRange(index, items_.size());
    node = items_[index].node;
    return MStatus::kSuccess;
}

MStatus MSelectionList::add(const MDagPath& path, const MObject& component) {
    if (!path.isValid()) return MStatus(MStatus::kInvalidParameter, "the DAG path is invalid");
    if (!component.isNull()) {
        const auto added = host::ObjectAccess::component(component);
        if (!added.mesh) return MStatus(MStatus::kInvalidParameter, "the component is not a vertex component");
        for (Item& item : items_) {
            const auto held = host::ObjectAccess::component(item.component);
            if (held.mesh != added.mesh) continue;
            const host::VertexSet heldSet = held.vertices ? *held.vertices : host::VertexSet({held.vertex});
            const host::VertexSet addedSet = added.vertices ? *added.vertices : host::VertexSet({added.vertex});
            item.component = host::ObjectAccess::vertexComponent(
                *added.mesh, std::make_shared<const host::VertexSet>(heldSet.unitedWith(addedSet)));
            return MStatus::kSuccess;
        }
    }
    items_.push_back({path.node(), path, component});
    return MStatus::kSuccess;
}

MStatus MSelectionList::add(const MObject& node) {
    host::Node* target = host::ObjectAccess::node(node);
    if (!target) return MStatus(MStatus::kInvalidParameter, "the object is not a node");
    MDagPath path;
    if (host::DagNode* dag = target->asDag()) path = host::ObjectAccess::dagPath(*dag);
    items_.push_back({node, path, MObject::kNullObj});
    return MStatus::kSuccess;
}

MStatus MSelectionList::clear() {
    items_.clear();
    return MStatus::kSuccess;
}
