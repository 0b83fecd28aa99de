// check: a skin with one planted fault of each kind, found by vertex, in text
// and in JSON read back; clean skins pass; the rules' flags; the failure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <nlohmann/json.hpp>

#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

using nlohmann::json;

// Places the vertices one unit apart on the x axis with a single triangle over the first three, so
// count must be at least 3. Vertices from 3 on belong to no face, which is enough here because the
// rules look at weights per vertex.
host::Mesh points(int count) {
    std::vector<host::Point3> at;
    for (int i = 0; i < count; ++i) at.push_back({float(i), 0.0f, 0.0f});
    return host::Mesh(std::move(at), {{0, 1, 2}});
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// "faulty" deforms bodyShape with influences root, a, b, c, d, e, f. Each
// vertex from 1 to 8 breaks one rule and only that one; 0, 9 and 10 keep
// the rules at their edges. root and f weigh no vertex (f has a stored 0).
void buildFaultyScene(host::Scene& scene) {
    host::DagNode& body = scene.addTransform("body");
    host::MeshShape& shape = scene.addMesh("bodyShape", &body, points(11));
    std::vector<host::DagNode*> joints;
    host::DagNode* parent = nullptr;
    // Each joint becomes the child of the one before it: the old parent is passed to addJoint,
    // then replaced by the new joint, whose pointer is also stored. The order of the names fixes
    // the influence indices, root 0 to f 6.
    for (const char* name : {"root", "a", "b", "c", "d", "e", "f"}) joints.push_back(parent = &scene.addJoint(name, parent));
    // These stand for the influence indices in the weights below and must keep the order of the
    // names above.
    enum { root, a, b, c, d, e, f };
    // An entry is vertex, influence, weight. The weights are chosen so that neighbouring rules
    // stay quiet: vertex 3 has 0.75 + 0.5 - 0.25 = 1, so only the negative weight counts, and
    // vertex 4 is 0.0005 over 1, inside the sum's tolerance of 0.001 but still above 1.
    scene.addSkinCluster("faulty", &shape, joints,
                         skinWeightsOf(11, 7,
                              {
                                  {0, a, 1.0f},                                                  // clean
                                  {1, a, 0.5f},                                                  // sum 0.5
                                  {2, a, 0.2f}, {2, b, 0.2f}, {2, c, 0.2f}, {2, d, 0.2f}, {2, e, 0.2f},  // 5 influences
                                  {3, a, 0.75f}, {3, b, 0.5f}, {3, c, -0.25f},                   // negative, sums to 1
                                  {4, a, 1.0005f},                                               // above 1, within tolerance
                                  // 5: no weight stored
                                  {6, a, 0.0f}, {6, f, 0.0f},                                    // only zeros stored
                                  {7, a, kNaN},                                                  // not finite
                                  {8, a, 1.0f}, {8, b, -kInfinity},                              // not finite
                                  {9, a, 0.25f}, {9, b, 0.25f}, {9, c, 0.25f}, {9, d, 0.25f},    // 4 influences: allowed
                                  {10, a, 0.9995f},                                              // within tolerance
                              }));
}

// What the JSON must say under one key of a cluster's findings. The vertices are in ascending
// order, as the command lists them.
struct FindingRow {
    const char* key;
    std::vector<int> vertices;
    // What broke the rule, smallest and largest: none for the findings without a measure.
    std::optional<std::pair<double, double>> range;
};

// Expected under the default rules, 4 influences and a tolerance of 0.001. The weight 1.0005 is
// stored as a float, so its expected value is that float widened to double, not the double 1.0005.
// A new kind of finding needs a row here, since the JSON test compares the number of findings with
// the size of this table.
const FindingRow kPlantedFaults[] = {
    {"sumNotOne", {1}, {{0.5, 0.5}}},
    {"tooManyInfluences", {2}, {{5, 5}}},
    {"negative", {3}, {{-0.25, -0.25}}},
    {"aboveOne", {4}, {{double(1.0005f), double(1.0005f)}}},
    {"unweighted", {5, 6}, std::nullopt},
    {"notFinite", {7, 8}, std::nullopt},
};

class CheckTest : public ::testing::Test {
protected:
    // Each test starts with the faulty cluster in its scene. Tests that add their own clusters
    // name them in the command, because a check without names would include this one and fail.
    void SetUp() override { buildFaultyScene(host.scene()); }
    TestHost host{false};  // check needs no module
};

TEST_F(CheckTest, JsonNamesEachPlantedFaultByVertex) {
    const Outcome outcome = host.run("check -json");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "Error: check: the weights of 1 of 1 skin cluster break the rules\n");
    const json document = json::parse(outcome.out);
    EXPECT_EQ(document["version"], 1);
    // No flag was given, so these are the defaults.
    EXPECT_EQ(document["rules"], json({{"maxInfluences", 4}, {"tolerance", 0.001}}));
    EXPECT_EQ(document["passed"], false);
    ASSERT_EQ(document["clusters"].size(), 1u);
    const json& cluster = document["clusters"][0];
    EXPECT_EQ(cluster["name"], "faulty");
    EXPECT_EQ(cluster["mesh"], "|body|bodyShape");
    EXPECT_EQ(cluster["vertexCount"], 11);
    EXPECT_EQ(cluster["influenceCount"], 7);
    EXPECT_EQ(cluster["passed"], false);
    EXPECT_EQ(cluster["findings"].size(), std::size(kPlantedFaults));
    for (const FindingRow& row : kPlantedFaults) {
        SCOPED_TRACE(row.key);
        const json& finding = cluster["findings"][row.key];
        EXPECT_EQ(finding["count"], row.vertices.size());
        EXPECT_EQ(finding["first"].get<std::vector<int>>(), row.vertices);
        // All the vertices fit in the list of the first ten, so none are left over.
        EXPECT_EQ(finding["more"], 0);
        if (row.range) {
            EXPECT_DOUBLE_EQ(finding["smallest"].get<double>(), row.range->first);
            EXPECT_DOUBLE_EQ(finding["largest"].get<double>(), row.range->second);
        } else {
            // A finding without a measure leaves both keys out rather than giving null or zero.
            EXPECT_FALSE(finding.contains("smallest") || finding.contains("largest"));
        }
    }
    // The joint root has no entry at all and f has just a stored 0 on vertex 6: both count as
    // weighing no vertex. They are listed beside the findings, not among them.
    EXPECT_EQ(cluster["unusedInfluences"],
              json::parse(R"({"count": 2, "first": [{"index": 0, "name": "root"}, {"index": 6, "name": "f"}],
                              "more": 0})"));
}

TEST_F(CheckTest, TextSaysEachFaultOnItsLine) {
    const Outcome outcome = host.run("check faulty");
    EXPECT_FALSE(outcome.ok);
    // The non-finite weights appear on their own line alone: the minus infinity of vertex 8 is not
    // reported as the lowest negative weight, and neither vertex 7 nor 8 is listed for its sum.
    EXPECT_EQ(outcome.out,
              "faulty (|body|bodyShape: 11 vertices, 7 influences)\n"
              "  weights not summing to 1 (within 0.001): 1 vertex (sum 0.5): 1\n"
              "  more than 4 influences: 1 vertex (5 influences): 2\n"
              "  negative weights: 1 vertex (lowest -0.25): 3\n"
              "  weights above 1: 1 vertex (highest 1.0005): 4\n"
              "  no weight at all: 2 vertices: 5, 6\n"
              "  weights not finite: 2 vertices: 7, 8\n"
              "  influences that weigh no vertex (allowed): root (index 0), f (index 6)\n");
    EXPECT_EQ(outcome.err, "Error: check: the weights of 1 of 1 skin cluster break the rules\n");
}

// One row per vertex that breaks a rule, with what the rules saw of it:
// sums, lowest and highest weights of the finite weights only.
TEST_F(CheckTest, CsvHasOneRowPerFaultyVertex) {
    const Outcome outcome = host.run("check -csv");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "Error: check: the weights of 1 of 1 skin cluster break the rules\n");
    // Stored zeros are not counted as influences, so vertex 6 shows 0 like vertex 5, which stores
    // nothing. Non-finite weights are counted but not measured: vertex 7 shows 1 influence and
    // blank measures, while vertex 8 shows 2 and the measures of its one finite weight.
    EXPECT_EQ(outcome.out,
              "cluster,mesh,vertex,influences,sum,lowest,highest,breaks\n"
              "faulty,|body|bodyShape,1,1,0.5,0.5,0.5,sumNotOne\n"
              "faulty,|body|bodyShape,2,5,1,0.2,0.2,tooManyInfluences\n"
              "faulty,|body|bodyShape,3,3,1,-0.25,0.75,negative\n"
              "faulty,|body|bodyShape,4,1,1.0005,1.0005,1.0005,aboveOne\n"
              "faulty,|body|bodyShape,5,0,,,,unweighted\n"
              "faulty,|body|bodyShape,6,0,,,,unweighted\n"
              "faulty,|body|bodyShape,7,1,,,,notFinite\n"
              "faulty,|body|bodyShape,8,2,1,1,1,notFinite\n");
    // A vertex that breaks several rules names them all, in the order of the findings.
    EXPECT_NE(host.run("check -csv -max-influences 2").out.find(
                  "faulty,|body|bodyShape,3,3,1,-0.25,0.75,tooManyInfluences negative\n"),
              std::string::npos);
}

// Names come from files: a comma or a quote stays inside its field, and a
// name a spreadsheet would run as a formula is not one.
TEST_F(CheckTest, CsvFieldsHoldAnyName) {
    host::DagNode& joint = host.scene().addJoint("j");
    host::MeshShape& shape = host.scene().addMesh("odd \"shape\"", nullptr, points(3));
    // Only vertex 0 breaks a rule, with a sum of 0.5, so one row follows the heading. In it the
    // cluster's name gets an apostrophe in front and quotes for its comma, and the quotes in the
    // mesh's path are doubled.
    host.scene().addSkinCluster("=SUM(1,2)", &shape, {&joint}, skinWeightsOf(3, 1, {{0, 0, 0.5f}, {1, 0, 1.0f}, {2, 0, 1.0f}}));
    const Outcome outcome = host.run("check -csv =SUM(1,2)");
    EXPECT_EQ(outcome.out,
              "cluster,mesh,vertex,influences,sum,lowest,highest,breaks\n"
              "\"'=SUM(1,2)\",\"|odd \"\"shape\"\"\",0,1,0.5,0.5,0.5,sumNotOne\n");
}

// Each flag moves its rule's edge: vertices 2 and 1 pass, 9 and 10 fail.
TEST_F(CheckTest, TheRulesFollowTheFlags) {
    // Both edges are inclusive: 5 influences pass a limit of 5, and a sum of 0.5 is exactly 0.5
    // away from 1 and passes a tolerance of 0.5.
    json loose = json::parse(host.run("check -json -max-influences 5 -tolerance 0.5").out)["clusters"][0]["findings"];
    EXPECT_EQ(loose["tooManyInfluences"]["count"], 0);
    EXPECT_EQ(loose["sumNotOne"]["count"], 0);
    // With a limit of 3 the four influences of vertex 9 are too many. The sums 1.0005 and 0.9995
    // are both 0.0005 from 1, beyond 0.0001, so vertices 4 and 10 join vertex 1. The flags also
    // work before -json as well as after it.
    json strict = json::parse(host.run("check -max-influences 3 -tolerance 0.0001 -json").out)["clusters"][0]["findings"];
    EXPECT_EQ(strict["tooManyInfluences"]["first"].get<std::vector<int>>(), (std::vector<int>{2, 9}));
    EXPECT_EQ(strict["sumNotOne"]["first"].get<std::vector<int>>(), (std::vector<int>{1, 4, 10}));
    // What broke each rule, over all its vertices: the sums 0.5, 1.0005 and 0.9995, the counts 5 and 4.
    EXPECT_DOUBLE_EQ(strict["sumNotOne"]["smallest"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(strict["sumNotOne"]["largest"].get<double>(), double(1.0005f));
    EXPECT_EQ(strict["tooManyInfluences"]["smallest"], 4);
    EXPECT_EQ(strict["tooManyInfluences"]["largest"], 5);
    // Where several vertices differ, the text gives the range of the sums but just the highest
    // count of influences.
    const std::string text = host.run("check -max-influences 3 -tolerance 0.0001").out;
    EXPECT_NE(text.find("  weights not summing to 1 (within 1e-04): 3 vertices (sums 0.5 to 1.0005): 1, 4, 10\n"
                        "  more than 3 influences: 2 vertices (up to 5 influences): 2, 9\n"),
              std::string::npos)
        << text;
    EXPECT_NE(host.run("check -tolerance 1e-7").out.find("(within 1e-07)"), std::string::npos);
}

TEST_F(CheckTest, ManyFaultsNameTheFirstTenAndCountTheRest) {
    std::vector<host::WeightEntry> entries;
    // Vertices 0 to 24 get a negative weight and 25 to 29 get no entry, so one finding passes the
    // limit of ten names and the other, with 5, stays under it.
    for (int v = 0; v < 25; ++v) entries.push_back({v, 0, -1.0f});
    host::DagNode& joint = host.scene().addJoint("j");
    host::MeshShape& shape = host.scene().addMesh("manyShape", nullptr, points(30));
    host.scene().addSkinCluster("many", &shape, {&joint}, skinWeightsOf(30, 1, entries));

    const Outcome outcome = host.run("check many");
    EXPECT_NE(outcome.out.find("  negative weights: 25 vertices (lowest -1): 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 and 15 more\n"
                               "  no weight at all: 5 vertices: 25, 26, 27, 28, 29\n"),
              std::string::npos)
        << outcome.out;
    // The count covers all 25 vertices while the list stops at 10, which leaves 25 - 10 = 15 for
    // "more".
    const json negative = json::parse(host.run("check many -json").out)["clusters"][0]["findings"]["negative"];
    EXPECT_EQ(negative["count"], 25);
    EXPECT_EQ(negative["first"].size(), 10u);
    EXPECT_EQ(negative["more"], 15);
}

TEST_F(CheckTest, CleanClustersPassInOneLineEach) {
    // Both clusters below deform the same mesh with the same two joints. In the second one all the
    // weight is on index 1, so index 0, spare, weighs nothing, which is reported but does not fail
    // the check.
    host::DagNode& joint = host.scene().addJoint("spare");
    host::DagNode& other = host.scene().addJoint("helper");
    host::MeshShape& shape = host.scene().addMesh("cleanShape", nullptr, points(3));
    host.scene().addSkinCluster("clean", &shape, {&joint, &other},
                                skinWeightsOf(3, 2, {{0, 0, 1.0f}, {1, 0, 0.5f}, {1, 1, 0.5f}, {2, 1, 1.0f}}));
    host.scene().addSkinCluster("unused", &shape, {&joint, &other}, skinWeightsOf(3, 2, {{0, 1, 1.0f}, {1, 1, 1.0f}, {2, 1, 1.0f}}));

    // A cluster named twice is checked and printed once, at its first place.
    Outcome outcome = host.run("check clean unused clean");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.out,
              "clean (|cleanShape: 3 vertices, 2 influences): clean\n"
              "unused (|cleanShape: 3 vertices, 2 influences): clean; influences that weigh no vertex: spare (index 0)\n");
    outcome = host.run("check unused -json");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(json::parse(outcome.out)["passed"], true);

    // Every cluster of the scene when none is named: the faulty one fails the whole check.
    outcome = host.run("check");
    // The scene now holds three clusters: the fixture's faulty one and the two added here, hence 1
    // of 3.
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "Error: check: the weights of 1 of 3 skin clusters break the rules\n");
}

// Names come from files and may be any bytes: the document stays JSON.
TEST_F(CheckTest, NamesThatAreNotUtf8StillMakeAJsonDocument) {
    host::DagNode& joint = host.scene().addJoint("bone\xFF\xFE");
    host::DagNode& used = host.scene().addJoint("used");
    host::MeshShape& shape = host.scene().addMesh("oddShape", nullptr, points(3));
    // All the weight goes to the second joint so that the first is listed as unused and its odd
    // name reaches the document as well.
    host.scene().addSkinCluster("odd\xC3", &shape, {&joint, &used}, skinWeightsOf(3, 2, {{0, 1, 1.0f}, {1, 1, 1.0f}, {2, 1, 1.0f}}));
    // The cluster is found by the raw bytes of its name; the replacement happens only in what is
    // printed. Each bad byte becomes one U+FFFD, written EF BF BD: one for the lone C3, two for FF
    // FE.
    const Outcome outcome = host.run("check -json \"odd\xC3\"");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    const json document = json::parse(outcome.out);
    EXPECT_EQ(document["clusters"][0]["name"], "odd\xEF\xBF\xBD");
    EXPECT_EQ(document["clusters"][0]["unusedInfluences"]["first"][0]["name"], "bone\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(CheckTest, AClusterThatDeformsNoMeshHasNoVertexToBreakARule) {
    host::DagNode& joint = host.scene().addJoint("loose");
    // Without a mesh the weights have 0 rows and 1 column. No vertex can break a rule, so the
    // cluster passes, yet its joint still counts as weighing nothing. The text says that it
    // deforms nothing where the JSON has a null mesh.
    host.scene().addSkinCluster("unbound", nullptr, {&joint}, skinWeightsOf(0, 1, {}));
    Outcome outcome = host.run("check unbound");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.out,
              "unbound (deforms nothing: 0 vertices, 1 influence): clean; influences that weigh no vertex: loose (index 0)\n");
    const json cluster = json::parse(host.run("check unbound -json").out)["clusters"][0];
    EXPECT_TRUE(cluster["mesh"].is_null());
    EXPECT_EQ(cluster["passed"], true);
}

// The error is the text between "Error: " and the newline, both added by the test.
struct BadCheck {
    std::string arguments;
    std::string error;
};

// A bad value is quoted in its message, while a missing value, an unknown flag or two formats at
// once bring the usage line. A word after a flag that takes a value is read as that value even if
// it starts with a minus, as -1 and -0.1 do.
const BadCheck kBadChecks[] = {
    {"-max-influences 0", "check: -max-influences takes a whole number of 1 or more, not '0'"},
    {"-max-influences -1", "check: -max-influences takes a whole number of 1 or more, not '-1'"},
    {"-max-influences 2.5", "check: -max-influences takes a whole number of 1 or more, not '2.5'"},
    {"-max-influences 99999999999", "check: -max-influences takes a whole number of 1 or more, not '99999999999'"},
    {"-tolerance -0.1", "check: -tolerance takes a number of 0 or more, not '-0.1'"},
    {"-tolerance nan", "check: -tolerance takes a number of 0 or more, not 'nan'"},
    {"-tolerance", "check: -tolerance needs a value (check [CLUSTER...] [-max-influences N] [-tolerance T] [-json|-csv])"},
    {"-verbose", "check: unknown flag '-verbose' (check [CLUSTER...] [-max-influences N] [-tolerance T] [-json|-csv])"},
    {"-json -csv", "check: -json and -csv: give one of them (check [CLUSTER...] [-max-influences N] [-tolerance T] [-json|-csv])"},
    {"nobody", "check: no object matches name: nobody"},
    {"bodyShape", "check: 'bodyShape' is a mesh, not a skin cluster"},
};

// The scene has a faulty cluster, so empty output shows that a bad request is refused before any
// result is printed.
TEST_F(CheckTest, BadRequestsSayWhatIsWrongAndPrintNothing) {
    for (const BadCheck& row : kBadChecks) {
        SCOPED_TRACE(row.arguments);
        const Outcome outcome = host.run("check " + row.arguments);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, "Error: " + row.error + "\n");
        EXPECT_EQ(outcome.out, "");
    }
}

// Builds its own host instead of using the fixture, whose scene is already filled. A single
// transform is enough to turn the error for an empty scene into a pass, and the JSON form then
// gives an empty list in place of the sentence.
TEST(CheckSceneTest, AnEmptySceneIsAnErrorAndASceneWithoutSkinsPasses) {
    TestHost host(false);
    Outcome outcome = host.run("check");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err, "Error: check: the scene is empty: give a scene file\n");
    host.scene().addTransform("lonely");
    outcome = host.run("check");
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.out, "check: no skin cluster in the scene\n");
    outcome = host.run("check -json");
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(json::parse(outcome.out)["clusters"], json::array());
}

}  // namespace
}  // namespace skintest
