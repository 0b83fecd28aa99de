// What the host's commands tell a user who asks wrong or asks for help: the
// nearest name, ls's types, render's sizes; and clearing a mesh's colours
// between joints.
#include <gtest/gtest.h>

#include "scene/Scene.h"
#include "shell/NearestName.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

struct NearestCase {
    std::string typed;
    std::vector<std::string> candidates;
    std::optional<std::string> nearest;
};

TEST(NearestNameTest, SuggestsOnlyANameCloseEnoughToHaveBeenMeant) {
    const std::vector<std::string> bones = {"Bone", "Bone.001", "Bone.002", "Armature"};
    const NearestCase cases[] = {
        {"bone", bones, "Bone"},              // case only
        {"BONE.001", bones, "Bone.001"},
        {"Bone.02", bones, "Bone.002"},       // a letter left out
        {"Bone.0002", bones, "Bone.002"},     // one too many
        {"Bnoe", bones, "Bone"},              // two swapped
        {"Armatrue", bones, "Armature"},
        {"elbow", bones, std::nullopt},       // nothing like it
        {"Bo", bones, std::nullopt},          // two edits are too many for two letters
        {"--pgn", {"--plugin", "--png", "--script"}, "--png"},
        {"jont", {"joint", "mesh", "skinCluster", "transform"}, "joint"},
        {"x", {}, std::nullopt},
        {std::string(100, 'a'), {std::string(100, 'A')}, std::string(100, 'A')},  // long: case only
        {std::string(100, 'a'), {std::string(99, 'a')}, std::nullopt},
    };
    for (const NearestCase& row : cases) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(host::nearestName(row.typed, row.candidates), row.nearest);
    }
}

TEST(ListTypeTest, AnUnknownTypeIsAnErrorThatListsTheTypes) {
    TestHost host(false);
    host.useLimbScene();
    Outcome outcome = host.run("ls -type jont");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "Error: ls: unknown type 'jont': did you mean 'joint'?\n"
              "  the types: joint, mesh, objectSet, skinCluster, transform\n");
    outcome = host.run("ls -type -sl");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "Error: ls: unknown type '-sl'\n  the types: joint, mesh, objectSet, skinCluster, transform\n");
    outcome = host.run("ls -type");
    EXPECT_EQ(outcome.err, "Error: ls: -type needs a type (ls [-type TYPE] [-sl])\n");

    // A type the host makes lists nothing in a scene without it, and that is no error;
    // a type a file brought lists its nodes.
    host.host().replaceScene(std::make_unique<host::Scene>());
    host.scene().addNode("rigSet", "objectSet");
    outcome = host.run("ls -type joint");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    outcome = host.run("ls -type objectSet");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.out, "rigSet  objectSet\n");
}

TEST(RenderArgumentsTest, SayWhatIsWrongWithTheSizes) {
    TestHost host(false);
    host.useLimbScene();
    const std::pair<const char*, const char*> cases[] = {
        {"render", "render: name the picture to write (render FILE.png [WIDTH HEIGHT])"},
        {"render r.png 100",
         "render: '100' is a width without a height: give both, or neither for 800 600 (render FILE.png [WIDTH HEIGHT])"},
        {"render r.png 100 80 60", "render: one file and two sizes at most; '60' is one too many (render FILE.png [WIDTH HEIGHT])"},
        {"render r.png 100 wide", "render: 'wide' is not a picture size (64 to 8192 pixels)"},
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line);
        const Outcome outcome = host.run(line);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, std::string("Error: ") + error + "\n");
    }
}

// Stepping from one joint to the next in global mode leaves the first
// joint's colours where the second weighs nothing; clearColors between them
// leaves the second alone, as on a mesh that was never coloured.
TEST(ClearColorsTest, SteppingThroughJointsShowsEachAlone) {
    std::map<int, MColor> wristAlone;
    {
        TestHost alone;  // one host at a time
        alone.useLimbScene();
        alone.must("clearColors arm");
        alone.must("select arm");
        alone.must("skinTint skinCluster1 wrist");
        wristAlone = alone.colors("armShape");
    }

    TestHost host;
    host.useLimbScene();
    host.must("select arm");
    host.must("skinTint skinCluster1 elbow");
    host.must("skinTint skinCluster1 wrist");
    EXPECT_NE(host.colors("armShape"), wristAlone);  // elbow's colours stayed on some vertices
    host.must("clearColors");                       // the selected mesh
    EXPECT_TRUE(host.colors("armShape").empty());
    host.must("skinTint skinCluster1 wrist");
    EXPECT_EQ(host.colors("armShape"), wristAlone);
}

TEST(ClearColorsTest, ClearsNothingUnlessEveryNameIsAMesh) {
    TestHost host;
    host.useLimbScene();
    host.must("select arm");
    host.must("skinTint skinCluster1 elbow");
    const auto coloured = host.colors("armShape");
    ASSERT_FALSE(coloured.empty());
    const std::pair<const char*, const char*> cases[] = {
        {"clearColors arm nobody", "clearColors: no object matches name: nobody"},
        {"clearColors arm shoulder", "clearColors: 'shoulder' has no mesh"},
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line);
        const Outcome outcome = host.run(line);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, std::string("Error: ") + error + "\n");
        EXPECT_EQ(host.colors("armShape"), coloured);
    }
    host.must("select shoulder");
    EXPECT_EQ(host.run("clearColors").err, "Error: clearColors: name a mesh or select one: clearColors [NAME...]\n");
    host.must("clearColors arm|armShape leg");
    EXPECT_TRUE(host.colors("armShape").empty());
    EXPECT_TRUE(host.colors("legShape").empty());
}

}  // namespace
}  // namespace skintest
