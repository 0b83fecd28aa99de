// Saving the coloured sample in each format and reading the file back gives
// the same points, in the same order, and the same colours to within one
// step of the format's encoding; what the format cannot hold is stated.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/ColorEncoding.h"
#include "base/FileText.h"
#include "files/SceneFiles.h"
#include "sample/SampleLimb.h"
#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

struct Format {
    std::string extension;
    float colorStep;     // largest colour difference after the trip
    bool clamps;         // colours outside [0, 1] come back clamped
    bool keepsUncolored; // a vertex without a colour comes back without one
};

const Format kFormats[] = {
    {".json", 0.0f, false, true},
    {".glb", 1e-6f, true, false},
    {".gltf", 1e-6f, true, false},
    {".ply", 0.5f / 255.0f + 1e-6f, true, false},
};

const host::Mesh& sampleMesh(const host::Scene& scene) {
    // A PLY file holds no names: its one mesh is the scene's only mesh.
    for (const auto& node : scene.nodes())
        if (const host::MeshShape* shape = node->asMesh()) return shape->mesh();
    static const host::Mesh none;
    ADD_FAILURE() << "no mesh";
    return none;
}

TEST(SaveRoundTripTest, EachFormatGivesBackPointsAndColours) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    host.must("select limb");
    host.must("skinTint skinCluster1 elbow");
    host::Mesh& original = host.scene().find("limbShape").value()->asMesh()->mesh();
    original.setColor(0, MColor(1.5f, -0.2f, 0.25f, 1.0f));  // beyond what files hold
    ASSERT_GT(original.coloredVertexCount(), 0);
    ASSERT_LT(original.coloredVertexCount(), original.vertexCount()) << "some vertices are left uncoloured";

    const std::string folder = scratchFolder("RoundTrip");
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.extension);
        const std::string path = folder + "/limb" + format.extension;
        ASSERT_TRUE(host::writeSceneFile(host.scene(), path).ok());
        auto again = host::readSceneFile(path);
        ASSERT_TRUE(again.ok()) << again.error().message;
        const host::Mesh& read = sampleMesh(*again.value());
        ASSERT_EQ(read.vertexCount(), original.vertexCount());
        for (int v = 0; v < original.vertexCount(); ++v) {
            SCOPED_TRACE("vertex " + std::to_string(v));
            const host::Point3& a = original.points()[static_cast<std::size_t>(v)];
            const host::Point3& b = read.points()[static_cast<std::size_t>(v)];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z);
            if (!original.hasColor(v)) {
                ASSERT_EQ(read.hasColor(v), !format.keepsUncolored);
                if (!format.keepsUncolored) {
                    ASSERT_EQ(read.color(v), host::kUncoloredColor);
                }
                continue;
            }
            ASSERT_TRUE(read.hasColor(v));
            const MColor expected = format.clamps ? host::clampedColor(original.color(v)) : original.color(v);
            const MColor& got = read.color(v);
            for (auto [e, g] : {std::pair{expected.r, got.r}, {expected.g, got.g}, {expected.b, got.b}, {expected.a, got.a}})
                ASSERT_LE(std::fabs(e - g), format.colorStep) << e << " came back as " << g;
        }
    }
}

// A mesh that no command coloured looks the same in every file: the neutral
// grey, in glTF as COLOR_0 (without it viewers show white), as in PLY and
// in pictures.
TEST(SaveRoundTripTest, AMeshWithoutColoursIsSavedGreyInEveryFormat) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    ASSERT_EQ(sampleMesh(host.scene()).coloredVertexCount(), 0);
    const std::string folder = scratchFolder("Uncoloured");
    for (const char* extension : {".glb", ".gltf", ".ply"}) {
        SCOPED_TRACE(extension);
        const std::string path = folder + "/limb" + extension;
        ASSERT_TRUE(host::writeSceneFile(host.scene(), path).ok());
        auto again = host::readSceneFile(path);
        ASSERT_TRUE(again.ok()) << again.error().message;
        const host::Mesh& read = sampleMesh(*again.value());
        ASSERT_EQ(read.coloredVertexCount(), read.vertexCount());
        for (int v = 0; v < read.vertexCount(); ++v)
            for (auto [e, g] : {std::pair{0.6f, read.color(v).r}, {0.6f, read.color(v).g}, {0.6f, read.color(v).b}, {1.0f, read.color(v).a}})
                ASSERT_LE(std::fabs(e - g), 0.5f / 255.0f + 1e-6f) << "vertex " << v;
    }
}

// Every mesh's points in the world, in scene order: what PLY holds as one mesh.
std::vector<host::Point3> worldPoints(const host::Scene& scene) {
    std::vector<host::Point3> points;
    for (const auto& node : scene.nodes())
        if (const host::MeshShape* shape = node->asMesh()) {
            const host::Matrix4 world = shape->worldMatrix();
            for (const host::Point3& p : shape->mesh().points()) points.push_back(world.transformPoint(p));
        }
    return points;
}

// A skinned character placed by its skin, not by its nodes (JSON keeps the
// shapes' own matrices, glTF the shapes' world matrices, PLY world points):
// each file gives back every point where it stood.
TEST(SaveRoundTripTest, SkinnedMeshesStayWhereTheirSkinPutThem) {
    auto scene = host::readSceneFile(std::string(ASSIMP_TEST_MODELS) + "/X/BCN_Epileptic.X");
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    ASSERT_FALSE(scene.value()->find("HeadShape").value()->asDag()->localMatrix().isIdentity())
        << "the head's shape undoes its node's placement";
    const std::vector<host::Point3> original = worldPoints(*scene.value());
    const std::string folder = scratchFolder("SkinnedRoundTrip");
    for (const char* extension : {".json", ".glb", ".gltf", ".ply"}) {
        SCOPED_TRACE(extension);
        const std::string path = folder + "/figure" + extension;
        ASSERT_TRUE(host::writeSceneFile(*scene.value(), path).ok());
        auto again = host::readSceneFile(path);
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_EQ(again.value()->takeNotes(), std::vector<std::string>{});
        const std::vector<host::Point3> read = worldPoints(*again.value());
        ASSERT_EQ(read.size(), original.size());
        for (std::size_t v = 0; v < read.size(); ++v) {
            ASSERT_NEAR(read[v].x, original[v].x, 1e-6f) << "point " << v;
            ASSERT_NEAR(read[v].y, original[v].y, 1e-6f) << "point " << v;
            ASSERT_NEAR(read[v].z, original[v].z, 1e-6f) << "point " << v;
        }
    }
}

TEST(SaveRoundTripTest, GltfColoursAreLinearOnAnUnlitWhiteMaterial) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    host.scene().find("limbShape").value()->asMesh()->mesh().setColor(0, MColor(0.5f, 1, 0, 1));
    const std::string path = scratchFolder("GltfText") + "/limb.gltf";
    ASSERT_TRUE(host::writeSceneFile(host.scene(), path).ok());
    const std::string text = host::readFileText(path).value();
    EXPECT_NE(text.find("\"KHR_materials_unlit\""), std::string::npos);
    EXPECT_EQ(text.find("\"baseColorFactor\""), std::string::npos) << "left at glTF's default, white";
    EXPECT_NE(text.find("\"COLOR_0\""), std::string::npos);
    // The stored value of display 0.5 is the sRGB-decoded 0.2140.
    EXPECT_NEAR(host::displayToLinear(0.5f), 0.2140f, 1e-4f);
    EXPECT_NEAR(host::linearToDisplay(host::displayToLinear(0.5f)), 0.5f, 1e-6f);
}

TEST(SaveRoundTripTest, SavingRefusesWhatItCannotWrite) {
    TestHost host;
    const std::string folder = scratchFolder("SaveRefusals");
    auto unknown = host::writeSceneFile(host.scene(), folder + "/limb.obj");
    ASSERT_FALSE(unknown.ok());
    // The refusal lists every format a save writes, the review page included.
    EXPECT_NE(unknown.error().message.find("(.json, .gltf, .glb, .ply or .html)"), std::string::npos);
    auto empty = host::writeSceneFile(host.scene(), folder + "/empty.ply");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message, "cannot save '" + folder + "/empty.ply': the scene has no mesh to save");
}

}  // namespace
}  // namespace skintest
