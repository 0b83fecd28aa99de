#pragma once
#include "base/Result.h"
#include "formats/fbx/FbxProperties.h"
#include "scene/Matrix4.h"

namespace host::fbx {

// Where a model sits, from its properties, each defaulting as FBX does
// (zero, or one for scales; rotations in degrees):
//
//   local = T * Roff * Rp * Rpre * R * Rpost^-1 * Rp^-1 * Soff * Sp * S * Sp^-1
//
// T, R, S the Lcl Translation, Rotation (in RotationOrder) and Scaling;
// Roff, Rp, Soff, Sp the RotationOffset, RotationPivot, ScalingOffset and
// ScalingPivot; Rpre, Rpost the PreRotation and PostRotation (XYZ). The
// geometric transform (GeometricTranslation, Rotation, Scaling: Tg * Rg *
// Sg) moves only the model's own geometry, not its children.
struct FbxPlacement {
    Matrix4 local;
    Matrix4 geometric;
};

// Fails, saying which property, on values that are not finite or an
// unknown RotationOrder.
Result<FbxPlacement> modelPlacement(const FbxProperties& properties);

}  // namespace host::fbx
