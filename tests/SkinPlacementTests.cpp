// Where a skinned shape stands, decided from its node's placement and the
// placements its skin's influences give it, and the affine inverse that
// undoes the node's. The readers' use of it is tested with their files
// (GltfReadingTests, FbxReadingTests, ImportWorkerTests).
#include <gtest/gtest.h>

#include <cmath>

#include "scene/Mesh.h"
#include "scene/SkinPlacement.h"

namespace skintest {
namespace {

using host::Matrix4;
using host::SkinPlacement;
using Outcome = SkinPlacement::Outcome;

void expectNear(const Matrix4& a, const Matrix4& b, float tolerance) {
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

const Matrix4 kTurned = Matrix4::translation({3, -2, 7}) *
                        Matrix4::eulerRotation({30, -50, 110}, Matrix4::EulerOrder::ZXY) *
                        Matrix4::scaling({2, 0.5, 4});

TEST(SkinPlacementTest, AnAffineInverseUndoesItsTransform) {
    const struct {
        const char* what;
        Matrix4 matrix;
    } rows[] = {
        {"turned, moved, stretched", kTurned},
        {"mirrored", Matrix4::translation({1, 2, 3}) * Matrix4::scaling({-1, 1, 1})},
        {"sheared", [] {
             Matrix4 m;
             m.m[4] = 0.75f;  // x += 0.75 y
             m.m[12] = -4;
             return m;
         }()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto inverse = row.matrix.affineInverse();
        ASSERT_TRUE(inverse.has_value());
        expectNear(*inverse * row.matrix, Matrix4(), 1e-6f);
        expectNear(row.matrix * *inverse, Matrix4(), 1e-6f);
    }
    EXPECT_FALSE(Matrix4::scaling({1, 0, 1}).affineInverse()) << "flattened space has no inverse";
    EXPECT_FALSE((Matrix4::translation({1, 1, 1}) * Matrix4::scaling({1e-39, 1, 1})).affineInverse())
        << "an inverse too large for floats";
}

// A box from (0 0 0) to (1 1 1), so that its size (its diagonal, sqrt 3)
// and the reach of its corners are known.
host::Mesh unitBox() {
    return host::Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                      {{0, 1, 2, 3}, {4, 5, 6, 7}});
}

TEST(SkinPlacementTest, TheShapeGoesWhereItsInfluencesAgreeToPutIt) {
    const host::Mesh box = unitBox();
    const Matrix4 node = Matrix4::translation({0, 5, 0}) * Matrix4::scaling({2, 2, 2});
    const Matrix4 own = Matrix4::translation({0, 0, 1});  // the shape's matrix under its node, as given
    const Matrix4 bound = Matrix4::translation({10, 0, 0});
    // Agreement is within a thousandth of the box's size, 1.7e-3, and a
    // millionth of its reach as bound places it (11): 1.74e-3 along each axis.
    const Matrix4 nearBound = Matrix4::translation({10.0012, 0, 0.0012});
    const Matrix4 offBound = Matrix4::translation({10.0025, 0, 0});
    // Far from the origin a float's steps are coarser than the box's
    // thousandth: there agreement allows for them (0.1 at 1e5), and a turn
    // shows only beyond them.
    const Matrix4 far = Matrix4::translation({1e5, 0, 0});
    const Matrix4 nearFar = Matrix4::translation({1e5 + 0.0625, 0, 0.03125});
    const Matrix4 turnedFar = far * Matrix4::eulerRotation({0, 0, 15}, Matrix4::EulerOrder::XYZ);
    const Matrix4 turnedAway = Matrix4::translation({1000, 0, 0}) * Matrix4::eulerRotation({0, 0, 5}, Matrix4::EulerOrder::XYZ);
    // A half turn about the box's upright axis puts its corners on each
    // other: the same points, but not the same placement.
    const Matrix4 turnedInPlace = bound * Matrix4::translation({1, 1, 0}) *
                                  Matrix4::eulerRotation({0, 0, 180}, Matrix4::EulerOrder::XYZ);
    Matrix4 infinite = bound;
    infinite.m[12] = INFINITY;

    const struct {
        const char* what;
        Matrix4 node;
        std::vector<Matrix4> placements;
        Outcome outcome;
        Matrix4 world;  // where the shape then stands
    } rows[] = {
        {"no influence places it", node, {}, Outcome::Unbound, node * own},
        {"one influence", node, {bound}, Outcome::Placed, bound},
        {"influences within the agreement", node, {bound, nearBound, bound}, Outcome::Placed, bound},
        {"an influence beyond it", node, {bound, nearBound, offBound}, Outcome::Disagreeing, node * own},
        {"far from the origin, within a float's steps", node, {far, nearFar}, Outcome::Placed, far},
        {"far from the origin, turned beyond them", node, {far, turnedFar}, Outcome::Disagreeing, node * own},
        {"a thousand from the origin, turned 5 degrees", node, {Matrix4::translation({1000, 0, 0}), turnedAway},
         Outcome::Disagreeing, node * own},
        {"the same points, turned", node, {bound, turnedInPlace}, Outcome::Disagreeing, node * own},
        {"a node that flattens space", Matrix4::scaling({1, 1, 0}), {bound}, Outcome::Unplaceable,
         Matrix4::scaling({1, 1, 0}) * own},
        {"a placement that is not finite", node, {bound, infinite}, Outcome::Unplaceable, node * own},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const SkinPlacement placement = host::placeSkinnedShape(row.node, own, row.placements, box);
        EXPECT_EQ(placement.outcome, row.outcome);
        expectNear(row.node * placement.local, row.world, 1e-5f);
        if (row.outcome != Outcome::Placed) {
            EXPECT_EQ(placement.local, own) << "as given";
        }
    }
}

// Where the node already puts the shape where the skin does, its matrix is
// kept exactly, not replaced by a rounded inverse times the same place.
TEST(SkinPlacementTest, AShapeAlreadyInPlaceKeepsItsMatrix) {
    const Matrix4 own = Matrix4::translation({0.1, 0.2, 0.3});
    const Matrix4 placed = kTurned * own;
    const SkinPlacement placement = host::placeSkinnedShape(kTurned, own, {placed, placed}, unitBox());
    EXPECT_EQ(placement.outcome, Outcome::Placed);
    EXPECT_EQ(placement.local, own);
}

}  // namespace
}  // namespace skintest
