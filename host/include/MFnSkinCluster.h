#pragma once
#include "MApiDefs.h"
#include "MDagPath.h"
#include "MDagPathArray.h"
#include "MFloatArray.h"
#include "MFnDependencyNode.h"

// Function set for a skin-cluster deformer: the influences that move a mesh's
// vertices and the weight of each influence on each vertex.
class HOST_API MFnSkinCluster : public MFnDependencyNode {
public:
    MFnSkinCluster() = default;
    explicit MFnSkinCluster(const MObject& object, MStatus* ReturnStatus = nullptr);

    MStatus setObject(const MObject& object) override;

    // Paths of the influences, in the cluster's order: the position of an
    // influence in paths is its influence index. Returns the count.
    unsigned int influenceObjects(MDagPathArray& paths, MStatus* ReturnStatus = nullptr) const;

    // Replaces weights with the weight of influence influenceIndex on each
    // vertex of components (the null object: every vertex), in the
    // component's order. A pair without a stored weight weighs 0. Fails, and
    // leaves weights empty, when this cluster does not deform the mesh of
    // path (a transform stands for its mesh shape), when components is not a
    // vertex component of that mesh, or when influenceIndex is out of range.
    MStatus getWeights(const MDagPath& path, const MObject& components, unsigned int influenceIndex,
                       MFloatArray& weights) const;
};
