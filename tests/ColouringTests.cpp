// The colour ramp and which vertices each mode colours.
#include <gtest/gtest.h>

#include "support/TestHost.h"

namespace skintest {
namespace {

class ColouringTest : public ::testing::Test {
protected:
    void SetUp() override { host.useLimbScene(); }
    TestHost host;
};

// Elbow's weight on each armShape vertex and the colour it must get.
struct RampCase {
    int vertex;
    float weight;
    MColor expected;
};

const RampCase kRamp[] = {
    {0, 1.0f, MColor(1, 0, 0, 1)},                // pure red
    {1, 0.5f, MColor(1, 0.5f, 0, 1)},
    {2, 1.2f, MColor(1, 1.0f - 1.2f, 0, 1)},      // green below 0: not clamped
    {3, -0.25f, MColor(0.75f, 0, 1, 1)},
    {4, -1.0f, MColor(0, 0, 1, 1)},               // pure blue
    {7, 0.001f, MColor(1, 1.0f - 0.001f, 0, 1)},  // nearly yellow
};

TEST_F(ColouringTest, EachWeightGetsItsRampColour) {
    host.must("select arm");
    host.must("skinTint skinCluster1 elbow");
    const auto colors = host.colors("armShape");
    for (const RampCase& row : kRamp) {
        SCOPED_TRACE("vertex " + std::to_string(row.vertex) + ", weight " + std::to_string(row.weight));
        ASSERT_EQ(colors.count(row.vertex), 1u);
        EXPECT_EQ(colors.at(row.vertex), row.expected);
    }
}

TEST_F(ColouringTest, NearZeroFromBelowIsNearlyMagenta) {
    host.scene().addSkinCluster("tiny", host.scene().find("armShape").value()->asMesh(),
                                {host.scene().find("wrist").value()->asDag()},
                                host::SkinWeights::fromEntries(8, 1, {{0, 0, -0.001f}}).value());
    host.must("select arm");
    host.must("skinTint tiny wrist");
    EXPECT_EQ(host.colors("arm").at(0), MColor(1.0f - 0.001f, 0, 1, 1));
}

// Which vertices a selection and arguments colour, and how.
struct ModeCase {
    std::string selection;
    std::string arguments;
    std::vector<int> ramp;  // coloured from their weight
    std::vector<int> grey;  // coloured grey 0.3
};

const ModeCase kModes[] = {
    {"arm", "elbow", {0, 1, 2, 3, 4, 7}, {}},
    {"arm", "elbow 0 0.3", {0, 1, 2, 3, 4, 7}, {}},            // global: grey ignored
    {"arm.vtx[5:6]", "elbow 0", {0, 1, 2, 3, 4, 7}, {}},       // global: the whole mesh
    {"arm.vtx[1:5]", "elbow 1", {1, 2, 3, 4}, {}},             // local without grey
    {"arm.vtx[1:6]", "elbow 1 0.3", {1, 2, 3, 4}, {5, 6}},     // local with grey
    {"arm", "elbow 1 0.3", {0, 1, 2, 3, 4, 7}, {5, 6}},        // local, whole object selected
    {"|arm|armShape.vtx[*]", "elbow 1 0.3", {0, 1, 2, 3, 4, 7}, {5, 6}},
    {"arm.vtx[5]", "elbow 1", {}, {}},                         // nothing to colour, still success
};

TEST_F(ColouringTest, ModesColourTheVerticesTheyVisit) {
    for (const ModeCase& row : kModes) {
        SCOPED_TRACE("select " + row.selection + "; skinTint skinCluster1 " + row.arguments);
        host.useLimbScene();
        host.must("select " + row.selection);

        const Outcome outcome = host.run("skinTint skinCluster1 " + row.arguments);
        ASSERT_TRUE(outcome.ok) << outcome.err;
        EXPECT_EQ(outcome.out, "skinTint command executed1!\n");

        std::map<int, MColor> expected{{6, kPreset}};  // vertices not listed keep theirs
        for (const RampCase& ramp : kRamp)
            if (std::find(row.ramp.begin(), row.ramp.end(), ramp.vertex) != row.ramp.end())
                expected[ramp.vertex] = ramp.expected;
        for (int v : row.grey) expected[v] = MColor(0.3f, 0.3f, 0.3f, 1);
        EXPECT_EQ(host.colors("armShape"), expected);
    }
}

TEST_F(ColouringTest, GreyAboveOneIsPassedOnUnclamped) {
    host.must("select arm.vtx[5]");
    host.must("skinTint skinCluster1 elbow 1 3.5");
    EXPECT_EQ(host.colors("arm").at(5), MColor(3.5f, 3.5f, 3.5f, 1));
}

TEST_F(ColouringTest, OnlyTheFirstSelectedItemIsColoured) {
    host.must("select arm leg");
    host.must("skinTint skinCluster1 elbow");
    EXPECT_FALSE(host.colors("arm").empty());
    EXPECT_TRUE(host.colors("leg").empty());
}

}  // namespace
}  // namespace skintest
