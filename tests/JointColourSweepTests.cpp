// The colours of every joint of a cluster, as the command gives them one by
// one, with the scene left as it was.
#include <gtest/gtest.h>

#include "scene/Scene.h"
#include "shell/JointColourSweep.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

std::map<int, MColor> coloursOf(const host::Mesh& mesh) {
    std::map<int, MColor> colors;
    for (int v = 0; v < mesh.vertexCount(); ++v)
        if (mesh.hasColor(v)) colors[v] = mesh.color(v);
    return colors;
}

// The skin cluster of that name (the limb scene has a transform named like one).
host::SkinCluster& cluster(TestHost& host, const std::string& name) {
    for (const auto& node : host.scene().nodes())
        if (node->asSkinCluster() && node->name() == name) return *node->asSkinCluster();
    throw std::runtime_error("no skin cluster " + name);
}

// What the command gives each joint of skinCluster1 on a mesh without colours.
std::vector<std::map<int, MColor>> commandColoursOnACleanArm() {
    std::vector<std::map<int, MColor>> colours;
    for (const char* joint : {"shoulder", "elbow", "wrist"}) {
        TestHost fresh;
        fresh.useLimbScene();
        fresh.scene().find("armShape").value()->asMesh()->mesh().clearColors();
        fresh.must("select arm");
        fresh.must(std::string("skinTint skinCluster1 ") + joint);
        colours.push_back(fresh.colors("armShape"));
    }
    return colours;
}

TEST(JointColourSweepTest, EachJointGetsTheCommandsColoursOnACleanMesh) {
    const auto expected = commandColoursOnACleanArm();
    TestHost host;
    host.useLimbScene();
    host.must("select leg");
    const auto before = host.colors("armShape");

    std::vector<std::string> seen;
    const auto status = host::sweepJointColours(
        host.host(), cluster(host, "skinCluster1"), [&](int influence, const host::DagNode& joint, const host::Mesh* mesh) {
            SCOPED_TRACE(joint.name());
            EXPECT_EQ(influence, static_cast<int>(seen.size()));
            EXPECT_NE(mesh, nullptr);
            if (mesh) {
                EXPECT_EQ(coloursOf(*mesh), expected[seen.size()]);
            }
            seen.push_back(joint.name());
            return host::Status();
        });
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(seen, (std::vector<std::string>{"shoulder", "elbow", "wrist"}));
    EXPECT_EQ(host.colors("armShape"), before);
    EXPECT_EQ(host.run("ls -sl").out, "|leg  transform\n");
    EXPECT_EQ(host.takeOut(), "");  // the command's result text stayed inside the sweep
}

TEST(JointColourSweepTest, AJointNamedLikeAnEarlierOneHasNoColours) {
    TestHost host;
    host.useLimbScene();
    std::vector<bool> coloured;
    const auto status = host::sweepJointColours(host.host(), cluster(host, "skinCluster2"),
                                                [&](int, const host::DagNode&, const host::Mesh* mesh) {
                                                    coloured.push_back(mesh != nullptr);
                                                    return host::Status();
                                                });
    ASSERT_TRUE(status.ok()) << status.error().message;
    // hip, hip|elbow, then shoulder|elbow, whose name "elbow" is taken.
    EXPECT_EQ(coloured, (std::vector<bool>{true, true, false}));
}

TEST(JointColourSweepTest, AVisitThatFailsEndsTheSweepAndLeavesTheSceneAsItWas) {
    TestHost withModule;
    withModule.useLimbScene();
    withModule.must("select arm");
    const auto before = withModule.colors("armShape");
    const auto stop = host::sweepJointColours(withModule.host(), cluster(withModule, "skinCluster1"),
                                              [](int influence, const host::DagNode&, const host::Mesh*) {
                                                  return influence == 1 ? host::Status(host::fail("enough"))
                                                                        : host::Status();
                                              });
    ASSERT_FALSE(stop.ok());
    EXPECT_EQ(stop.error().message, "enough");
    EXPECT_EQ(withModule.colors("armShape"), before);
    EXPECT_EQ(withModule.run("ls -sl").out, "|arm  transform\n");
}

TEST(JointColourSweepTest, WithoutTheCommandThereIsNothingToSweep) {
    TestHost withoutModule(false);
    withoutModule.useLimbScene();
    const auto unloaded = host::sweepJointColours(withoutModule.host(), cluster(withoutModule, "skinCluster1"),
                                                  [](int, const host::DagNode&, const host::Mesh*) { return host::Status(); });
    ASSERT_FALSE(unloaded.ok());
    EXPECT_NE(unloaded.error().message.find("not loaded"), std::string::npos);
}

}  // namespace
}  // namespace skintest
