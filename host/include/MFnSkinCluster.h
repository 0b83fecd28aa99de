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
    //
    // A loop over a mesh asks this once per vertex with a one-vertex
    // component (MItGeometry::component): that case is inline, once the
    // path has been checked by a first call, and costs no call into the
    // host. The function set reads the cluster's weights as they are when it
    // is attached; the host never changes a cluster's weights while a
    // command runs. Not for use by two threads at once.
    MStatus getWeights(const MDagPath& path, const MObject& components, unsigned int influenceIndex,
                       MFloatArray& weights) const {
        if (components.type_ != MFn::kMeshVertComponent || components.vertices_)
            return getWeightsChecked(path, components, influenceIndex, weights);
        float weight;
        MStatus status;
        const bool onClusterMesh = components.node_ == view_.mesh;
        if (onClusterMesh && path.node_ == view_.checkedPath && influenceIndex < view_.influenceCount &&
            static_cast<unsigned int>(components.vertex_) < view_.vertexCount)
            weight = view_.weight(static_cast<unsigned int>(components.vertex_), influenceIndex);
        else
            status = vertexWeightChecked(path, onClusterMesh, components.vertex_, influenceIndex, weight);
        if (status)
            weights.assignOne(weight);
        else
            weights.clear();
        return status;
    }

private:
    // Every check of the contract, for any component; remembers a path
    // found to stand for the deformed mesh.
    MStatus getWeightsChecked(const MDagPath& path, const MObject& components, unsigned int influenceIndex,
                              MFloatArray& weights) const;
    // The same for a one-vertex component, told by its vertex and whether it
    // is on the attached cluster's mesh: the caller's component never has
    // its address given away, so that a loop keeps it in registers.
    MStatus vertexWeightChecked(const MDagPath& path, bool onClusterMesh, int vertex, unsigned int influenceIndex,
                                float& weight) const;

    // The attached cluster's weights, stored row by row (vertex v's entries
    // are [rowStarts[v], rowStarts[v + 1]) of influences and weights), and
    // the mesh they deform. Empty while detached.
    struct WeightView {
        const host::Node* mesh = nullptr;
        const host::DagNode* checkedPath = nullptr;  // the last path checked to stand for mesh
        unsigned int influenceCount = 0;
        unsigned int vertexCount = 0;
        const unsigned int* rowStarts = nullptr;
        const unsigned int* influences = nullptr;
        const float* weights = nullptr;

        // A row is in rising influence order: past its last entry below
        // influence, the next one is influence or the row lacks it.
        float weight(unsigned int vertex, unsigned int influence) const {
            const unsigned int* const starts = rowStarts + vertex;
            const unsigned int* row = influences + starts[0];
            const unsigned int* const rowEnd = influences + starts[1];
            if (row == rowEnd) return 0.0f;
            if (*row < influence) {
                if (rowEnd[-1] < influence) return 0.0f;
                do ++row;
                while (*row < influence);
            }
            return *row == influence ? weights[row - influences] : 0.0f;
        }
    };
    mutable WeightView view_;
};
