#pragma once
#include <functional>

#include "base/Result.h"

namespace host {

class DagNode;
class Host;
class Mesh;
class SkinCluster;

// Sees the mesh of a cluster coloured for one joint; its failure ends the
// sweep. mesh is null for an influence whose node name an earlier influence
// of the cluster has already: the command finds joints by name, so it
// cannot show that one.
using JointColourVisit = std::function<Status(int influence, const DagNode& joint, const Mesh* mesh)>;

// The colours the module's skinTint command gives a skin cluster's mesh for
// each of its joints, as a user would get them: for each influence, in
// influence order, the mesh's colours are cleared, the mesh is selected and
// "skinTint CLUSTER JOINT" (global mode) runs through the host's command
// runner, quietly; then visit sees the mesh. Afterwards the mesh's colours,
// the selection and the console are as they were, whether the sweep
// succeeded or not. Fails when the command is not loaded, the cluster deforms
// no mesh or is not the first skin cluster of its name (the command would
// find another), the command fails for a joint (the error says which and
// why), or visit fails.
Status sweepJointColours(Host& host, const SkinCluster& cluster, const JointColourVisit& visit);

}  // namespace host
