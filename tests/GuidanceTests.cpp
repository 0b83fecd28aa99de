// What the host tells a user who asks wrong or asks for help: help and the
// usage text beside the module, the line below an error that names what
// there is (the module's own message above it left as it is), the nearest
// name, ls's types, render's sizes, skinhost's options; and clearing a
// mesh's colours between joints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/SkinHost.h"
#include "app/UnexpectedArguments.h"
#include "base/FileText.h"
#include "base/Text.h"
#include "files/SceneFiles.h"
#include "formats/json/SceneJsonWriter.h"
#include "scene/Scene.h"
#include "shell/NearestName.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

const std::string kUsageFirstLine =
    "skinTint SKINCLUSTER JOINT [LOCALMODE [BASECOL]]   colour the selected mesh by one joint's skin weights";

// A command line and the one error it must fail with.
using LineAndError = std::pair<const char*, const char*>;

void expectEachFails(TestHost& host, const std::vector<LineAndError>& cases) {
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line);
        const Outcome outcome = host.run(line);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, std::string("Error: ") + error + "\n");
    }
}

// The usage text the module's build put beside it.
std::string usageBesideTheModule() {
    const auto path = std::filesystem::u8path(modulePath()).parent_path() / "skinTint.usage.txt";
    auto text = host::readFileText(path.u8string());
    EXPECT_TRUE(text.ok()) << path.u8string();
    return text.ok() ? text.value() : std::string();
}

// The module copied alone into a scratch folder, with the usage text given
// beside it (none when usage is empty); returns the copy's path.
std::string moduleCopy(const std::string& test, const std::string& usage) {
    const auto folder = std::filesystem::u8path(scratchFolder(test));
    const auto copy = folder / std::filesystem::u8path(modulePath()).filename();
    std::filesystem::copy_file(std::filesystem::u8path(modulePath()), copy);
    if (!usage.empty()) std::ofstream(folder / "skinTint.usage.txt", std::ios::binary) << usage;
    return copy.u8string();
}

TEST(HelpTest, ListsEveryCommandAndTheModulesCallFromItsUsageText) {
    TestHost host;
    const Outcome outcome = host.run("help");
    EXPECT_TRUE(outcome.ok);
    for (const char* line : {"  clearColors [NAME...]   ", "  help [COMMAND]   ", "  ls [-type TYPE] [-sl]   ",
                             "  check [CLUSTER...] [-max-influences N] [-tolerance T] [-json|-csv]   "})
        EXPECT_NE(("\n" + outcome.out).find(std::string("\n") + line), std::string::npos) << line;
    EXPECT_NE(outcome.out.find("\n  " + kUsageFirstLine + " (plug-in 'skinTint')\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("help COMMAND says how to call one"), std::string::npos);
}

TEST(HelpTest, HelpSkinTintShowsTheTextBesideTheModule) {
    const std::string usage = usageBesideTheModule();
    ASSERT_EQ(usage.compare(0, kUsageFirstLine.size(), kUsageFirstLine), 0) << usage;
    TestHost host;
    const Outcome outcome = host.run("help skinTint");
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.out, usage);
    EXPECT_EQ(host.run("help select").out,
              "select [-r|-add|-clear] ITEM...   ITEM: NAME, |DAG|PATH, NAME.vtx[N], NAME.vtx[A:B], NAME.vtx[*]\n");
    const std::vector<LineAndError> errors = {
        {"help skinTnit", "help: no command 'skinTnit': did you mean 'skinTint'? (help lists them)"},
        {"help nothing", "help: no command 'nothing' (help lists them)"},
        {"help ls select", "help: name one command, or none for the list: help [COMMAND]"},
    };
    expectEachFails(host, errors);
}

#ifdef EXAMPLES_FOLDER
// The example the usage text gives runs as it says, on the file it names.
TEST(HelpTest, TheUsageTextsExampleRuns) {
    const std::string usage = usageBesideTheModule();
    const std::string marker = "Example, on examples/arm.json:\n";
    const auto at = usage.find(marker);
    ASSERT_NE(at, std::string::npos);
    TestHost host;
    host.must(std::string("import ") + EXAMPLES_FOLDER + "/arm.json");
    int run = 0;
    for (std::string_view line : host::splitLines(std::string_view(usage).substr(at + marker.size()))) {
        ++run;
        host.must(std::string(host::trimmed(line)));
    }
    EXPECT_EQ(run, 2);
    EXPECT_FALSE(host.colors("armShape").empty());
}
#endif

// A module without the text is still listed and described; a text beside
// it is read as any file: its control characters and stray bytes escaped.
TEST(HelpTest, AModuleWithoutAUsageTextOrWithAStrangeOne) {
    {
        TestHost host(false);
        host.useLimbScene();
        host.must("loadPlugin \"" + moduleCopy("HelpWithoutUsage", "") + "\"");
        EXPECT_NE(host.run("help").out.find("\n  skinTint   (plug-in 'skinTint')\n"), std::string::npos);
        EXPECT_EQ(host.run("help skinTint").out,
                  "skinTint   (plug-in 'skinTint', whose module carries no usage text: skinTint.usage.txt beside it)\n");
        host.must("select arm");
        const Outcome outcome = host.run("skinTint");  // no usage to add below the message
        EXPECT_EQ(outcome.err, "Error: skinTint.mll: must specify skinCluster name\n");
    }
    TestHost host(false);
    host.must("loadPlugin \"" + moduleCopy("HelpStrangeUsage", "skinTint X\x1b[2J   odd\xff\r\nsecond\n") + "\"");
    EXPECT_EQ(host.run("help skinTint").out, "skinTint X\\x1b[2J   odd\\xff\nsecond\n");
    host.useLimbScene();
    host.must("select arm");
    EXPECT_EQ(host.run("skinTint").err,
              "Error: skinTint.mll: must specify skinCluster name\n  usage: skinTint X\\x1b[2J (help skinTint says more)\n");
}

// Below message E, the host names what there is; the lookup cases are in
// LookupTests. A big rig's joints are listed in part, the near name always.
TEST(FailureHintTest, ABigRigsJointsAreListedInPartWithTheNearestName) {
    TestHost host;
    host::MeshShape& shape = host.scene().addMesh("body", nullptr, host::Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    std::vector<host::DagNode*> joints;
    for (int i = 0; i < 40; ++i) joints.push_back(&host.scene().addJoint("joint" + std::to_string(i)));
    auto weights = host::SkinWeights::fromEntries(3, 40, {{0, 0, 1.0f}, {1, 0, 1.0f}, {2, 0, 1.0f}});
    ASSERT_TRUE(weights.ok());
    host.scene().addSkinCluster("rig", &shape, joints, std::move(weights.value()));
    host.must("select body");
    const Outcome outcome = host.run("skinTint rig Joint39");
    EXPECT_FALSE(outcome.ok);
    std::string listed;
    for (int i = 0; i < 30; ++i) listed += (i ? ", joint" : "joint") + std::to_string(i);
    EXPECT_EQ(outcome.err, "Error: skinTint.mll: could not find specified joint on influenced skin cluster\n  rig has: " +
                               listed + " and 10 more (did you mean 'joint39'?)\n");
}

TEST(FailureHintTest, SelectNamesTheMeshesWhenNoNodeHasTheName) {
    TestHost host(false);
    EXPECT_EQ(host.run("select arm").err,
              "Error: select: no object matches name: arm (the scene is empty: give a scene file)\n");
    host.useLimbScene();
    const std::vector<LineAndError> cases = {
        {"select amr", "select: no object matches name: amr\n  the meshes: arm, leg (did you mean 'arm'?)"},
        {"select arm leggy", "select: no object matches name: leggy\n  the meshes: arm, leg"},
        {"select |nowhere|amr.vtx[0]", "select: no object matches name: |nowhere|amr\n  the meshes: arm, leg (did you mean 'arm'?)"},
        // A name that is there, on a path that is not, or on several nodes: the error says it all.
        {"select |leg|armShape", "select: no object matches name: |leg|armShape"},
        {"select elbow", "select: more than one object matches name: elbow (give its DAG path, like |parent|elbow)"},
    };
    expectEachFails(host, cases);
    host.host().replaceScene(std::make_unique<host::Scene>());
    host.scene().addJoint("root");
    EXPECT_EQ(host.run("select rot").err, "Error: select: no object matches name: rot\n");  // no mesh to name
}

// skinhost --up gives the scene the up a file does not state (the JSON
// scene says none when its up is y), and wins over one it does.
TEST(SkinHostUpTest, TheUpAxisGivenIsTheScenesUp) {
    const std::string folder = scratchFolder("SkinHostUp");
    host::Scene limb;
    buildLimbScene(limb);
    const std::string yUp = folder + "/limb.json";
    ASSERT_TRUE(host::writeFileText(yUp, host::writeSceneJson(limb)).ok());
    limb.setUpDirection({0, 0, 1});
    const std::string zUp = folder + "/limb-z.json";
    ASSERT_TRUE(host::writeFileText(zUp, host::writeSceneJson(limb)).ok());

    struct UpCase {
        const char* why;
        std::string scene;
        std::optional<host::UpAxis> up;
        float saved;  // the saved scene's up along z
    };
    const UpCase cases[] = {
        {"a file without an up, and none given", yUp, std::nullopt, 0.0f},
        {"z given for a file without an up", yUp, host::UpAxis::Z, 1.0f},
        {"a file that says z", zUp, std::nullopt, 1.0f},
        {"y given over a file that says z", zUp, host::UpAxis::Y, 0.0f},
    };
    for (const UpCase& row : cases) {
        SCOPED_TRACE(row.why);
        host::SkinHostOptions options;
        options.pluginPath = modulePath();
        options.scenePath = row.scene;
        options.up = row.up;
        options.outputPath = folder + "/saved.json";
        std::ostringstream out, err;
        std::istringstream lines;
        host::StreamInput in(lines);
        ASSERT_EQ(host::runSkinHost(options, host::Console{&out, &err}, in, false), host::kExitOk) << err.str();
        auto saved = host::readSceneFile(*options.outputPath);
        ASSERT_TRUE(saved.ok()) << saved.error().message;
        EXPECT_EQ(saved.value()->upDirection().z, row.saved);
        EXPECT_EQ(saved.value()->upDirection().y, 1.0f - row.saved);
    }
}

TEST(UnexpectedArgumentsTest, AMistypedOptionGetsTheNearestOne) {
    const std::vector<std::string> options = {"--help", "-h", "--plugin", "--command", "-c", "--png", "--output", "-o"};
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--pgn", "x.png"}, "'--pgn' is not an option of skinhost: did you mean --png?"},
        {{"-pgn"}, "'-pgn' is not an option of skinhost: did you mean --png?"},
        {{"--outptu", "--wobble"},
         "'--outptu' is not an option of skinhost: did you mean --output?\n'--wobble' is not an option of skinhost"},
        {{"-Z"}, "'-Z' is not an option of skinhost"},
        {{"b.json", "c.json"}, "not expected: 'b.json' 'c.json' (skinhost reads one scene file; commands go after -c)"},
    };
    for (const auto& [words, message] : cases) {
        SCOPED_TRACE(words.front());
        EXPECT_EQ(host::unexpectedArgumentsMessage(words, options), message);
    }
}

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
        {"Z", {"h", "c", "z"}, "z"},          // a short name: case only
        {"-Z", {"-h", "-c"}, std::nullopt},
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
    const std::vector<LineAndError> cases = {
        {"render", "render: name the picture to write (render FILE.png [WIDTH HEIGHT])"},
        {"render r.png 100",
         "render: '100' is a width without a height: give both, or neither for 800 600 (render FILE.png [WIDTH HEIGHT])"},
        {"render r.png 100 80 60", "render: one file and two sizes at most; '60' is one too many (render FILE.png [WIDTH HEIGHT])"},
        {"render r.png 100 wide", "render: 'wide' is not a picture size (64 to 8192 pixels)"},
    };
    expectEachFails(host, cases);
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
    const std::vector<LineAndError> cases = {
        {"clearColors arm nobody", "clearColors: no object matches name: nobody"},
        {"clearColors arm shoulder", "clearColors: 'shoulder' has no mesh"},
    };
    expectEachFails(host, cases);
    EXPECT_EQ(host.colors("armShape"), coloured);
    host.must("select shoulder");
    EXPECT_EQ(host.run("clearColors").err, "Error: clearColors: name a mesh or select one: clearColors [NAME...]\n");
    host.must("clearColors arm|armShape leg");
    EXPECT_TRUE(host.colors("armShape").empty());
    EXPECT_TRUE(host.colors("legShape").empty());
}

}  // namespace
}  // namespace skintest
