/*
 * Builds a model's two matrices from its FBX properties. modelPlacement reads twelve vectors into
 * one array, picks the Euler order through eulerOrder, multiplies the matrices and returns them
 * only if they are finite; the first property that cannot be read ends the work with its error.
 * Nothing is kept between calls.
 */
#include "formats/fbx/FbxTransform.h"

namespace host::fbx {

namespace {

using Vector3 = std::array<double, 3>;
constexpr Vector3 kZero{0, 0, 0};
constexpr Vector3 kOne{1, 1, 1};

Vector3 negated(const Vector3& v) { return {-v[0], -v[1], -v[2]}; }

// RotationOrder 0 to 5 are the Euler orders; 6, spheric XYZ, turns as XYZ.
Result<Matrix4::EulerOrder> eulerOrder(std::int64_t code) {
    static constexpr Matrix4::EulerOrder kOrders[7] = {
        Matrix4::EulerOrder::XYZ, Matrix4::EulerOrder::XZY, Matrix4::EulerOrder::YZX, Matrix4::EulerOrder::YXZ,
        Matrix4::EulerOrder::ZXY, Matrix4::EulerOrder::ZYX, Matrix4::EulerOrder::XYZ};
    // Checked before the table is indexed: -1 or 7 would read outside its seven entries.
    if (code < 0 || code > 6) return fail("property 'RotationOrder' is " + std::to_string(code) + ", which is no rotation order");
    return kOrders[code];
}

}  // namespace

Result<FbxPlacement> modelPlacement(const FbxProperties& properties) {
    Vector3 values[12];
    static constexpr const char* kNames[12] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling", "RotationOffset",
                                               "RotationPivot", "PreRotation", "PostRotation", "ScalingOffset",
                                               "ScalingPivot", "GeometricTranslation", "GeometricRotation",
                                               "GeometricScaling"};
    for (int i = 0; i < 12; ++i) {
        // Indexes 2 and 11 are Lcl Scaling and GeometricScaling; a default of zero there would
        // flatten the model to a point.
        const bool isScale = i == 2 || i == 11;
        auto value = properties.vector3(kNames[i], isScale ? kOne : kZero);
        if (!value) return value.error();
        values[i] = value.value();
    }
    // Binds by position, so kNames, the scale indexes above and this list must change together.
    const auto& [t, r, s, rotationOffset, rotationPivot, pre, post, scalingOffset, scalingPivot, gt, gr, gs] = values;
    auto code = properties.integer("RotationOrder", 0);
    if (!code) return code.error();
    auto order = eulerOrder(code.value());
    if (!order) return order.error();

    FbxPlacement placement;
    // Read from the right: with ScalingPivot (1, 0, 0) and scale 2, the point (1, 0, 0) moves to
    // the origin, stays there when scaled and returns to (1, 0, 0).
    placement.local = Matrix4::translation(t) * Matrix4::translation(rotationOffset) * Matrix4::translation(rotationPivot) *
                      Matrix4::eulerRotation(pre, Matrix4::EulerOrder::XYZ) * Matrix4::eulerRotation(r, order.value()) *
                      Matrix4::inverseEulerRotation(post, Matrix4::EulerOrder::XYZ) *
                      Matrix4::translation(negated(rotationPivot)) * Matrix4::translation(scalingOffset) *
                      Matrix4::translation(scalingPivot) * Matrix4::scaling(s) * Matrix4::translation(negated(scalingPivot));
    placement.geometric =
        Matrix4::translation(gt) * Matrix4::eulerRotation(gr, Matrix4::EulerOrder::XYZ) * Matrix4::scaling(gs);
    // Finite properties can still overflow here: a translation of 1e39 fits a double but not a
    // float.
    if (!placement.local.isFinite() || !placement.geometric.isFinite())
        return fail("its placement is not finite as single-precision numbers");
    return placement;
}

}  // namespace host::fbx
