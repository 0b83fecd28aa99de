#pragma once
#include <vector>

#include "base/CoreApi.h"
#include "scene/Matrix4.h"
#include "scene/Mesh.h"

namespace host {

// Where a skinned mesh stands. A skin moves its mesh's points through each
// influence: the influence's world matrix times its bind matrix (Assimp's
// bone offset, glTF's inverse bind matrix, FBX's cluster matrices) is where
// that influence puts the points at the skin's bind pose. A tool that skins
// the mesh draws it there at rest, whatever the placement of the mesh's own
// node says; where the influences put it in different ways, the file's
// current pose is not its bind pose, and no one placement shows it.
struct SkinPlacement {
    enum class Outcome {
        Placed,       // the influences agree; local puts the shape where they do
        Unbound,      // no influence places it: the shape keeps its placement
        Disagreeing,  // they put it in different places
        Unplaceable,  // its node flattens space, or a placement is not finite as floats
    };
    Outcome outcome = Outcome::Unbound;
    Matrix4 local;  // the shape's matrix under its node: where the skin puts it when Placed, else as given
};

// Two placements agree when they put each corner of the mesh's bounding box
// within kBindAgreement of the box's size (its diagonal, as the first
// placement puts it) of each other, plus kFloatRounding of its reach (its
// largest coordinate as any places it). Over a mesh, an affine map moves no
// point further from another's image than it moves one of its box's
// corners, so this bounds the difference at every point. A thousandth of
// the mesh's size is below a pixel of a picture of it, and ten times what
// exporters' rounding leaves (a model 100 units long whose joints' world
// matrices times their inverse bind matrices are the identity to within
// 0.01); the reach's part is a few roundings of a float so far from the
// origin, where a float has no finer steps.
inline constexpr double kBindAgreement = 1e-3;
inline constexpr double kFloatRounding = 1e-6;

// The placement of a shape with matrix `local` under a node placed at
// nodeWorld, given the world placement each influence that weighs its
// points gives them at bind (bindPlacements, in influence order). When they
// all agree with the first, the shape goes there: local = inverse(nodeWorld)
// * the first, so that its world matrix is the skin's; where the node
// already puts it there (within the agreement), local stays as given.
HOSTCORE_API SkinPlacement placeSkinnedShape(const Matrix4& nodeWorld, const Matrix4& local,
                                             const std::vector<Matrix4>& bindPlacements, const Mesh& mesh);

}  // namespace host
