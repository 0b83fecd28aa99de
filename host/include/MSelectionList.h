#pragma once
#include <vector>

#include "MApiDefs.h"
#include "MDagPath.h"
#include "MObject.h"
#include "MStatus.h"

// An ordered list of selected items. An item is a dependency node, or a DAG
// path with an optional component (for a mesh: some of its vertices).
class HOST_API MSelectionList {
public:
    MSelectionList() = default;

    unsigned int length(MStatus* ReturnStatus = nullptr) const;
    // Fails, leaving path and component untouched, when index is out of range
    // or the item is not a DAG node. component is the null object for an item
    // that is a whole node.
    MStatus getDagPath(unsigned int index, MDagPath& path, MObject& component) const;
    MStatus getDagPath(unsigned int index, MDagPath& path) const;
    MStatus getDependNode(unsigned int index, MObject& node) const;

    // Adds a path with an optional vertex component. A component for a path
    // already in the list with a component is merged into that item.
    MStatus add(const MDagPath& path, const MObject& component = MObject::kNullObj);
    MStatus add(const MObject& node);
    MStatus clear();

private:
    struct Item {
        MObject node;
        MDagPath path;
        MObject component;
    };
    std::vector<Item> items_;
};
