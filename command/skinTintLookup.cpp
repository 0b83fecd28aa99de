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
// Returns what is wrong with the selection (empty when nothing is), to be
// told only after the lookup.
MString takeSelectedMesh(skinTintTarget& target) {
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    if (list.length() == 0) return skinTintMessages::nothingSelected;

    MObject selected;
    list.getDependNode(0, selected);
    const MStatus pathStatus = list.getDagPath(0, target.node, target.component);
    MStatus meshStatus = MStatus::kFailure;
    if (pathStatus) target.meshFn = MFnMesh(target.node, &meshStatus);
    if (!meshStatus) return MString(skinTintMessages::noMeshSelected) + MFnDependencyNode(selected).name();
    return MString();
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
    const MString selectionFault = takeSelectedMesh(target);

    const MObject object = findSkinCluster(arguments.skinClusterName);
    // Attached only on a match: without one the influence list stays empty.
    if (!object.isNull()) target.skinCluster.setObject(object);

    target.jointIndex = findInfluenceIndex(target.skinCluster, arguments.jointName);
    // A joint the named cluster lacks is this message whatever is selected:
    // the selection's own faults come after it.
    if (target.jointIndex == -1) return failWith(skinTintMessages::jointNotFound);
    if (selectionFault.length() > 0) return failWith(selectionFault);
    return MStatus::kSuccess;
}
