// compare: the scene against an earlier version of it saved to a file, in
// text and in JSON read back; against itself; a skin against its mirror;
// the requests it refuses; and the JSON's members against the table of
// docs/compare-format.md.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "base/FileText.h"
#include "base/Text.h"
#include "files/SceneFiles.h"
#include "scene/Scene.h"
#include "support/SkinVersions.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

using nlohmann::json;

// The host holds the later version; the earlier one is saved in a scratch
// folder of the test's own.
class CompareTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. An ASSERT that fails here makes gtest skip the test's
    // body, so no test runs against a file that was not written.
    void SetUp() override {
        host::Scene earlier;
        buildVersion(earlier, false);
        // The running test's name becomes the folder's name, so the tests of this fixture do not
        // write over each other's earlier.json and later.json.
        const std::string folder = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        earlierFile = folder + "/earlier.json";
        ASSERT_TRUE(host::writeSceneFile(earlier, earlierFile).ok());
        buildVersion(host.scene(), true);
        // The later version is saved as well, so that a test can hold the scene against a file
        // with the same content.
        laterFile = folder + "/later.json";
        ASSERT_TRUE(host::writeSceneFile(host.scene(), laterFile).ok());
    }

    TestHost host{false};  // compare needs no module
    std::string earlierFile, laterFile;
};

// Weights are compared as later minus earlier: b on vertex 2 goes from 0.25 to 0.75, hence +0.5.
// The influences are expected from the most changed vertices to the fewest: 3, 2, 2, 1, 1.
TEST_F(CompareTest, TextSaysWhatChangedAndTheCommandFails) {
    const Outcome outcome = host.run("compare " + earlierFile);
    EXPECT_FALSE(outcome.ok);
    // The two lines after the influences follow from the rows above them. Vertex 6 is listed under
    // b alone, so nothing balances its change and its sum moves. Vertex 3 gains new while c stays
    // at 0.5, and vertex 4 loses old, so their numbers of influences change.
    EXPECT_EQ(outcome.out,
              "skinCluster1 (|body|bodyShape: 7 vertices)\n"
              "  b: 3 vertices, largest change +0.5 at vertex 2 (0.25 to 0.75): 1, 2, 6\n"
              "  a: 2 vertices, largest change -0.5 at vertex 2 (0.75 to 0.25): 1, 2\n"
              "  c: 2 vertices, largest change -0.5 at vertex 3 (1 to 0.5): 3, 4\n"
              "  new (added): 1 vertex, largest change +0.5 at vertex 3 (0 to 0.5): 3\n"
              "  old (removed): 1 vertex, largest change -0.25 at vertex 4 (0.25 to 0): 4\n"
              "  sum of weights changed: 1 vertex: 6\n"
              "  number of influences changed: 2 vertices: 3, 4\n"
              "|leg|legShape: 5 vertices, 4 in " + earlierFile + ": its skins are not compared\n"
              "mesh only in the scene: |wing|wingShape\n"
              "mesh only in " + earlierFile + ": |hat|hatShape\n"
              "skin cluster only in the scene: skinCluster3 (|wing|wingShape)\n"
              "skin cluster only in " + earlierFile + ": skinCluster3 (|hat|hatShape)\n");
    // The total is 1 of 1 because the leg's cluster cannot be compared and is left out of both
    // numbers. The 2 meshes are the wing and the hat, and the 2 clusters are both called
    // skinCluster3: a shared name does not pair clusters that sit on different meshes.
    EXPECT_EQ(outcome.err, "Error: compare: the skins differ from " + earlierFile +
                               ": 1 of 1 skin cluster changed beyond 0.001; 1 mesh has another vertex count; 2 "
                               "meshes and 2 skin clusters are in only one of the two\n");
}

TEST_F(CompareTest, JsonHoldsTheWholeReportAndFailsTheSameWay) {
    const Outcome outcome = host.run("compare -json " + earlierFile);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.err.find("Error: compare: the skins differ from"), std::string::npos);
    // The parse throws on any text after the document, so this also holds the output to JSON
    // alone; the error message goes to err.
    const json document = json::parse(outcome.out);
    EXPECT_EQ(document["file"], earlierFile);
    // Exactly one of file and mirror is set, by the kind of comparison, and the other is written
    // as null. The mirror test expects the opposite.
    EXPECT_EQ(document["mirror"], nullptr);
    EXPECT_EQ(document["tolerance"], 0.001);
    EXPECT_EQ(document["changed"], true);
    ASSERT_EQ(document["clusters"].size(), 1u);
    const json& cluster = document["clusters"][0];
    EXPECT_EQ(cluster["vertexCount"], 7);
    EXPECT_EQ(cluster["largestChange"], 0.5);
    // The same joints, order and vertices as in the text report; each row's place is its index in
    // the JSON array.
    struct Row {
        const char* joint;
        const char* presence;
        std::vector<int> vertices;
    } rows[] = {{"b", "both", {1, 2, 6}},
                {"a", "both", {1, 2}},
                {"c", "both", {3, 4}},
                {"new", "added", {3}},
                {"old", "removed", {4}}};
    // Fatal on a mismatch, because the loop below indexes the array by the rows' positions.
    ASSERT_EQ(cluster["influences"].size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].joint);
        const json& joint = cluster["influences"][i];
        EXPECT_EQ(joint["joint"], rows[i].joint);
        EXPECT_EQ(joint["presence"], rows[i].presence);
        EXPECT_EQ(joint["count"], rows[i].vertices.size());
        std::vector<int> vertices;
        // The entries of an influence's "first" are objects that carry their vertex, while those
        // of sumChanged and influenceCountChanged below are bare vertex numbers.
        for (const json& change : joint["first"]) vertices.push_back(change["vertex"]);
        EXPECT_EQ(vertices, rows[i].vertices);
    }
    // Weights as the shortest numbers that read back as the stored floats.
    EXPECT_EQ(cluster["influences"][0]["largest"],
              json::parse(R"({"vertex": 2, "before": 0.25, "after": 0.75, "change": 0.5})"));
    // Entry 3 is the added joint, which has no counterpart in the earlier file. Entry 4 is the
    // removed one: it has no index among the present influences, only the index 3 it had before.
    EXPECT_EQ(cluster["influences"][3]["beforeJoint"], nullptr);
    EXPECT_EQ(cluster["influences"][4]["influence"], nullptr);
    EXPECT_EQ(cluster["influences"][4]["beforeInfluence"], 3);
    // "count" is the total and "more" what "first" leaves out: here 1 vertex, 1 listed, 0 left.
    EXPECT_EQ(cluster["sumChanged"], json::parse(R"({"count": 1, "first": [6], "more": 0})"));
    EXPECT_EQ(cluster["influenceCountChanged"]["first"], json({3, 4}));
    EXPECT_EQ(document["vertexCountsDiffer"],
              json::parse(R"([{"mesh": "|leg|legShape", "vertexCount": 5, "beforeMesh": "|leg|legShape",
                               "beforeVertexCount": 4}])"));
    EXPECT_EQ(document["meshesOnlyAfter"], json({"|wing|wingShape"}));
    EXPECT_EQ(document["clustersOnlyBefore"], json::parse(R"([{"name": "skinCluster3", "mesh": "|hat|hatShape"}])"));
}

// The leg has 5 vertices on both sides here, so its cluster is compared, unlike in the tests
// against the earlier file. The command succeeds only because nothing differs.
TEST_F(CompareTest, AgainstItselfThereIsNoChange) {
    Outcome outcome = host.run("compare " + laterFile);
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.out,
              "skinCluster1 (|body|bodyShape: 7 vertices): unchanged\n"
              "skinCluster2 (|leg|legShape: 5 vertices): unchanged\n"
              "skinCluster3 (|wing|wingShape: 3 vertices): unchanged\n"
              "no change\n");
    EXPECT_EQ(outcome.err, "");
    // The flag follows the file here and precedes it in the other JSON tests; both orders are
    // accepted.
    outcome = host.run("compare " + laterFile + " -json");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(json::parse(outcome.out)["changed"], false);  // and nothing but the document
}

TEST_F(CompareTest, NamedClustersAndTheToleranceNarrowIt) {
    // Nothing of the leg, the hat or the wing; with no tolerance vertex 5's
    // 0.0005 counts too.
    const Outcome outcome = host.run("compare " + earlierFile + " skinCluster1 -tolerance 0");
    EXPECT_FALSE(outcome.ok);
    // At the default tolerance of 0.001 this row lists only vertices 1 and 2, since 0.0005 does
    // not exceed it.
    EXPECT_NE(outcome.out.find("  a: 3 vertices, largest change -0.5 at vertex 2 (0.75 to 0.25): 1, 2, 5\n"),
              std::string::npos)
        << outcome.out;
    // The tolerance governs the sums too: vertex 5 joins vertex 6 once it is 0.
    EXPECT_NE(outcome.out.find("  sum of weights changed: 2 vertices: 5, 6\n"), std::string::npos);
    EXPECT_EQ(outcome.out.find("leg"), std::string::npos);
    EXPECT_EQ(outcome.out.find("only in"), std::string::npos);
    // The parts about vertex counts and unpaired meshes are gone from the message as well, not
    // just from the report.
    EXPECT_EQ(outcome.err, "Error: compare: the skins differ from " + earlierFile +
                               ": 1 of 1 skin cluster changed beyond 0\n");

    // The leg alone: its vertex count is the whole story.
    const Outcome leg = host.run("compare " + earlierFile + " skinCluster2");
    EXPECT_EQ(leg.out, "|leg|legShape: 5 vertices, 4 in " + earlierFile + ": its skins are not compared\n");
}

TEST_F(CompareTest, BadRequestsSayWhatIsWrongAndPrintNothing) {
    const std::string folder = earlierFile.substr(0, earlierFile.rfind('/'));
    {
        // Valid JSON of the wrong shape: points is a number where a list belongs, so the error
        // must name the place in the file. The temporary stream closes at the end of the
        // statement, before any command reads the file.
        std::ofstream(folder + "/notes.json") << "{\"nodes\": [{\"name\": \"a\", \"type\": \"mesh\", \"points\": 7}]}";
    }
    // Follows the errors about the form of the request: nothing to compare with, an unknown flag,
    // a flag without its value. Errors about a bad value, name or file come without it.
    const std::string usage =
        " (compare FILE [CLUSTER...] [-tolerance T] [-json] or compare -mirror x|y|z [CLUSTER...] [-tolerance T] "
        "[-json])";
    const std::pair<std::string, std::string> rows[] = {
        {"compare", "compare: give the file to compare with, or -mirror" + usage},
        {"compare -json", "compare: give the file to compare with, or -mirror" + usage},
        {"compare " + earlierFile + " -verbose", "compare: unknown flag '-verbose'" + usage},
        {"compare " + earlierFile + " -tolerance", "compare: -tolerance needs a value" + usage},
        {"compare " + earlierFile + " -tolerance -1", "compare: -tolerance takes a number of 0 or more, not '-1'"},
        {"compare " + earlierFile + " -tolerance nan", "compare: -tolerance takes a number of 0 or more, not 'nan'"},
        {"compare -mirror w", "compare: -mirror takes x, y or z, not 'w'"},
        {"compare -mirror", "compare: -mirror needs a value" + usage},
        {"compare " + earlierFile + " nobody", "compare: no object matches name: nobody"},
        {"compare " + earlierFile + " a", "compare: 'a' is a joint, not a skin cluster"},
        {"compare -mirror x bodyShape", "compare: 'bodyShape' is a mesh, not a skin cluster"},
        {"compare " + folder + "/missing.json", "compare: cannot open '" + folder + "/missing.json'"},
        {"compare " + folder + "/notes.json", "compare: " + folder + "/notes.json: nodes[0].points: expected a list"},
    };
    // Counted once before all rows: reading a file to compare with must not add its nodes to the
    // host's scene.
    const std::size_t nodes = host.scene().size();
    for (const auto& [line, error] : rows) {
        SCOPED_TRACE(line);
        const Outcome outcome = host.run(line);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.out, "");
        // rfind from position 0 matches only at the start, so this is a prefix test and the rows
        // need not spell out what follows, such as the line's end.
        EXPECT_EQ(outcome.err.rfind("Error: " + error, 0), 0u) << outcome.err;
        EXPECT_EQ(host.scene().size(), nodes);  // the scene is as it was
    }
}

// No elsewhere.json is made here, yet the error is about the scene: emptiness is reported ahead of
// the file that cannot be opened.
TEST(CompareSceneTest, AnEmptySceneIsAnError) {
    TestHost host(false);
    for (const char* line : {"compare elsewhere.json", "compare -mirror x"}) {
        SCOPED_TRACE(line);
        const Outcome outcome = host.run(line);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, "Error: compare: the scene is empty: give a scene file\n");
    }
}

// A bar across x: vertex 0 at -1 is all arm_R, 1 at 0 all root, 2 at 1
// half arm_L and half root (its mirror is all arm_R: a fault), 3 at 5 has
// nothing on the other side.
void buildLopsidedBar(host::Scene& scene) {
    const std::vector<host::Point3> points = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {5, 0, 0}};
    host::MeshShape& shape = scene.addMesh("barShape", &scene.addTransform("bar"), host::Mesh(points, {{0, 1, 2}}));
    // Their order gives the influence numbers used below: 0 is root, 1 arm_L, 2 arm_R. Each weight
    // is vertex, influence, value, so {0, 2, 1.0f} puts vertex 0 wholly on arm_R.
    std::vector<host::DagNode*> joints = {&scene.addJoint("root"), &scene.addJoint("arm_L"), &scene.addJoint("arm_R")};
    scene.addSkinCluster("skinCluster1", &shape, joints,
                         skinWeights(4, 3, {{0, 2, 1.0f}, {1, 0, 1.0f}, {2, 1, 0.5f}, {2, 0, 0.5f}, {3, 0, 1.0f}}));
}

TEST(CompareMirrorTest, TextAndJsonNameEachVertexAgainstItsMirror) {
    TestHost host(false);
    buildLopsidedBar(host.scene());
    Outcome outcome = host.run("compare -mirror x");
    EXPECT_FALSE(outcome.ok);
    // Each weight is held against the mirrored joint's weight on the mirrored vertex. For arm_L on
    // vertex 2 that is 0.5 against arm_R's 1 on vertex 0, so -0.5. Root is its own mirror: vertex
    // 0 has 0 against 0.5, vertex 2 has 0.5 against 0, and of the two equal differences the first
    // vertex is shown. Vertex 1 lies on the plane and agrees with itself.
    EXPECT_EQ(outcome.out,
              "skinCluster1 (|bar|barShape: 4 vertices, against its mirror across x)\n"
              "  root: 2 vertices, largest difference -0.5 at vertex 0 (0 against 0.5 on vertex 2): 0, 2\n"
              "  arm_L (mirror arm_R): 1 vertex, largest difference -0.5 at vertex 2 (0.5 against 1 on vertex 0): 2\n"
              "  arm_R (mirror arm_L): 1 vertex, largest difference +0.5 at vertex 0 (1 against 0.5 on vertex 2): 0\n"
              "  number of influences differs from the mirror's: 2 vertices: 0, 2\n"
              "  no vertex at the mirror image (not compared): 1 vertex: 3\n");
    EXPECT_EQ(outcome.err,
              "Error: compare: the weights of 1 of 1 skin cluster differ from their mirror across x beyond 0.001; 1 "
              "vertex has no mirror to compare with\n");

    outcome = host.run("compare -mirror x -json");
    EXPECT_FALSE(outcome.ok);
    const json document = json::parse(outcome.out);
    EXPECT_EQ(document["file"], nullptr);
    EXPECT_EQ(document["mirror"], "x");
    const json& cluster = document["clusters"][0];
    EXPECT_EQ(cluster["matchDistance"], 0.006);  // a thousandth of the bar's 6
    // The image of vertex 3 is at x = -5, and the nearest vertex, 0 at -1, is 4 away, far beyond
    // the match distance.
    EXPECT_EQ(cluster["unmatchedVertices"]["first"], json({3}));
    EXPECT_EQ(cluster["influences"][1]["beforeJoint"], "arm_R");
    // In a mirror report the "before" members hold the mirror's side: 1 is arm_R's weight on
    // mirrorVertex 0, and "after" is arm_L's own 0.5 on vertex 2.
    EXPECT_EQ(cluster["influences"][1]["largest"],
              json::parse(R"({"vertex": 2, "before": 1, "after": 0.5, "change": -0.5, "mirrorVertex": 0})"));

    // Across y every vertex is its own mirror, so each arm is held to the other on the same vertices.
    outcome = host.run("compare -mirror y");
    EXPECT_FALSE(outcome.ok);
    // Root drops out, being compared with itself on the same vertex, and vertex 3 now has a match.
    // On vertex 0 arm_L's 0 meets arm_R's 1; on vertex 2 its 0.5 meets 0, which makes the smaller
    // difference.
    EXPECT_EQ(outcome.out,
              "skinCluster1 (|bar|barShape: 4 vertices, against its mirror across y)\n"
              "  arm_L (mirror arm_R): 2 vertices, largest difference -1 at vertex 0 (0 against 1 on vertex 0): 0, 2\n"
              "  arm_R (mirror arm_L): 2 vertices, largest difference +1 at vertex 0 (1 against 0 on vertex 0): 0, 2\n");
}

// Left and Right at the front of a name pair joints just as the _L and _R endings do in the bar
// above. Vertex 0 is all RightLeg and its image, vertex 2, all LeftLeg, so no weight differs.
TEST(CompareMirrorTest, ASkinLikeItsMirrorPasses) {
    TestHost host(false);
    const std::vector<host::Point3> points = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    host::Scene& scene = host.scene();
    host::MeshShape& shape = scene.addMesh("barShape", &scene.addTransform("bar"), host::Mesh(points, {{0, 1, 2}}));
    std::vector<host::DagNode*> joints = {&scene.addJoint("Hips"), &scene.addJoint("LeftLeg"), &scene.addJoint("RightLeg")};
    scene.addSkinCluster("skinCluster1", &shape, joints, skinWeights(3, 3, {{0, 2, 1.0f}, {1, 0, 1.0f}, {2, 1, 1.0f}}));
    const Outcome outcome = host.run("compare -mirror x skinCluster1");
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.out,
              "skinCluster1 (|bar|barShape: 3 vertices, against its mirror across x): no difference\n"
              "no difference from the mirror\n");
}

// Every member's path in a document: "clusters", "clusters[].name", ...
void collectPaths(const json& value, const std::string& path, std::set<std::string>& paths) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            const std::string memberPath = path.empty() ? key : path + "." + key;
            // Recorded before descending, so a member that is null, a plain value or an empty
            // array still counts.
            paths.insert(memberPath);
            collectPaths(member, memberPath, paths);
        }
    } else if (value.is_array()) {
        // All elements share one path, so {"clusters": [{"name": "x"}]} yields "clusters" and
        // "clusters[].name". An empty array yields nothing below itself, so a report must have an
        // entry in it for its members to be seen.
        for (const json& element : value) collectPaths(element, path + "[]", paths);
    }
}

// The members docs/compare-format.md lists: its main table's paths, with
// the members of a finding or a vertex change under the rows of that type.
std::set<std::string> documentedPaths() {
    auto page = host::readFileText(DOCS_FOLDER "/compare-format.md");
    EXPECT_TRUE(page.ok());
    // ASSERT_TRUE needs a function that returns void, hence the check followed by a return.
    if (!page.ok()) return {};
    std::map<std::string, std::vector<std::string>> tables;  // by the heading above it
    std::string heading;
    for (std::string_view line : host::splitLines(page.value())) {
        // The heading is kept with its # marks, so the lookups below must give the same level and
        // wording as the page.
        if (line.rfind("#", 0) == 0) heading = std::string(line);
        // Only rows whose first cell opens with a backtick name a member; this passes over a
        // table's header and ruler.
        if (line.rfind("| `", 0) != 0) continue;
        // For "| `count` | number |" the name starts at 3 and the closing backtick is at 8, giving
        // "count"; the text between the next two bars, trimmed, gives "number".
        const std::size_t end = line.find('`', 3);
        const std::string member(line.substr(3, end - 3));
        const std::size_t typeStart = line.find('|', end) + 1;
        const std::string type(host::trimmed(line.substr(typeStart, line.find('|', typeStart) - typeStart)));
        tables[heading].push_back(member + "\t" + type);
    }
    // Looking up a heading that is not on the page gives an empty list rather than an error, which
    // the two checks below turn into a failure.
    auto membersOf = [&](const char* title) {
        std::vector<std::string> members;
        for (const std::string& row : tables[title]) members.push_back(row.substr(0, row.find('\t')));
        return members;
    };
    const std::vector<std::string> finding = membersOf("### A finding"), change = membersOf("### A vertex change");
    EXPECT_FALSE(finding.empty());
    EXPECT_FALSE(change.empty());
    std::set<std::string> paths;
    for (const std::string& row : tables["## The document"]) {
        const std::string member = row.substr(0, row.find('\t')), type = row.substr(row.find('\t') + 1);
        paths.insert(member);
        // An array of vertex changes puts their members under "[].", a single change under "."; a
        // finding is one object, so its members always follow a plain ".".
        const bool many = type.rfind("array", 0) == 0;
        if (type.find("finding") != std::string::npos)
            for (const std::string& part : finding) paths.insert(member + "." + part);
        if (type.find("change") != std::string::npos)
            for (const std::string& part : change) paths.insert(member + (many ? "[]." : ".") + part);
    }
    return paths;
}

TEST_F(CompareTest, EveryMemberIsOnTheDocsPageAndTheOtherWayRound) {
    std::set<std::string> written;
    // Neither report writes every member: this one fills the lists of unpaired meshes and
    // clusters, the mirror report adds members such as mirrorVertex. Both go into one set before
    // it is compared with the page.
    collectPaths(json::parse(host.run("compare -json " + earlierFile).out), "", written);
    // Clears away the body, the leg and the wing, so that the mirror report, which names no
    // cluster, covers the bar alone.
    host.host().replaceScene(std::make_unique<host::Scene>());
    buildLopsidedBar(host.scene());
    collectPaths(json::parse(host.run("compare -mirror x -json").out), "", written);

    const std::set<std::string> documented = documentedPaths();
    // Checked in both directions, one path at a time, so that a failure names the member that is
    // missing and the side it is missing from.
    for (const std::string& path : written) EXPECT_TRUE(documented.count(path)) << path << " is not on the page";
    for (const std::string& path : documented) EXPECT_TRUE(written.count(path)) << path << " is never written";
}

}  // namespace
}  // namespace skintest
