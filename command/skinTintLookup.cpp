#include <MDagPathArray.h>
#include <MFn.h>
#include <MFnDagNode.h>
#include <MGlobal.h>
#include <MItDependencyNodes.h>
#include <MSelectionList.h>

#include "command/skinTintMessages.h"
#include "command/skinTintStages.h"

namespace {

// Takes the mesh and the selected vertices from the first selected item.
MStatus takeSelectedMesh(skinTintTarget& target) {
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    if (list.length() == 0) return failWith(skinTintMessages::nothingSelected);

    MObject selected;
    list.getDependNode(0, selected);
    const MStatus pathStatus = list.getDagPath(0, target.node, target.component);
    MStatus meshStatus = MStatus::kFailure;
    if (pathStatus) target.meshFn = MFnMesh(target.node, &meshStatus);
    if (!meshStatus) return failWith(MString(skinTintMessages::noMeshSelected) + MFnDependencyNode(selected).name());
    return MStatus::kSuccess;
}

// The first skin cluster whose node name is skinClusterName, in the host's
// node order; the null object when there is none.
MObject findSkinCluster(const MString& skinClusterName) {
    MObject object;
    for (MItDependencyNodes iter(MFn::kInvalid); !iter.isDone(); iter.next()) {
        object = iter.item();
        if (object.apiType() != MFn::kSkinClusterFilter) continue;
        MFnSkinCluster skinCluster2(object);
        if (skinCluster2.name() == skinClusterName) return object;
    }
    return MObject::kNullObj;
}

// Position of the first influence whose node name is jointName, or -1.
int findInfluenceIndex(const MFnSkinCluster& skinCluster, const MString& jointName) {
    MDagPathArray joints;
    skinCluster.influenceObjects(joints);
    MFnDagNode nodeFn;
    for (unsigned int i = 0; i < joints.length(); ++i) {
        nodeFn.setObject(joints[i].node());
        if (nodeFn.name() == jointName) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

static_assert(MFn::kSkinClusterFilter == 671, "skin clusters have type code 671 in API 201000");

MStatus lookUpInfluence(const skinTintArguments& arguments, skinTintTarget& target) {
    const MStatus selection = takeSelectedMesh(target);
    if (!selection) return selection;

    const MObject object = findSkinCluster(arguments.skinClusterName);
    // Attached only on a match: without one the influence list stays empty.
    if (!object.isNull()) target.skinCluster.setObject(object);

    target.jointIndex = findInfluenceIndex(target.skinCluster, arguments.jointName);
    if (target.jointIndex == -1) return failWith(skinTintMessages::jointNotFound);
    return MStatus::kSuccess;
}
