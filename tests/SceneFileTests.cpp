// The host's JSON scene files: what a good file gives, what a saved scene
// reads back as, and how each kind of bad file is refused.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

#include "MFnMesh.h"

#include "base/FloatText.h"
#include "formats/fbx/FbxSceneReader.h"
#include "formats/json/SceneJsonReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

const std::string kTwoJointArm = R"({"nodes": [
  {"name": "arm", "type": "transform"},
  {"name": "armShape", "type": "mesh", "parent": 0,
   "points": [[0,0,0], [1,0,0], [1,1,0], [0,1,0]], "faces": [[0,1,2,3]],
   "colors": [[3, 0.5, 0.25, 2.5, 1]]},
  {"name": "skinCluster1", "type": "skinCluster", "geometry": 1, "influences": [3, 4],
   "weights": [[0,0,1], [1,1,-0.25], [2,0,0.5], [2,1,0.5]]},
  {"name": "shoulder", "type": "joint"},
  {"name": "elbow", "type": "joint", "parent": 3},
  {"name": "notes", "type": "script"}
]})";

TEST(SceneFileTest, ReadsNodesInFileOrderWithTheirData) {
    auto scene = host::readSceneJson(kTwoJointArm, "arm.json");
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    const host::Scene& s = *scene.value();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s.node(2).apiType(), MFn::kSkinClusterFilter);  // kept in place, though bound to later nodes
    // A type the host has no class for is kept under its own type name and reports the general
    // kDependencyNode. Dropping such a node would shift the index of whatever follows it.
    EXPECT_EQ(s.node(5).typeName(), "script");
    EXPECT_EQ(s.node(5).apiType(), MFn::kDependencyNode);
    // shoulder has no "parent", so it sits at the root and the path starts with it, not with arm.
    EXPECT_EQ(s.node(4).asDag()->fullPathName(), "|shoulder|elbow");

    const host::SkinCluster& cluster = *s.node(2).asSkinCluster();
    EXPECT_EQ(cluster.geometry(), s.node(1).asMesh());
    // The order of influences matters as well as the set, because the weights refer to influences
    // by position.
    EXPECT_EQ(cluster.influences(), (std::vector<host::DagNode*>{s.node(3).asDag(), s.node(4).asDag()}));
    EXPECT_EQ(cluster.weights().weight(1, 1), -0.25f);
    EXPECT_EQ(cluster.weights().weight(3, 0), 0.0f);  // absent pairs weigh 0

    const host::Mesh& mesh = s.node(1).asMesh()->mesh();
    EXPECT_EQ(mesh.faceCount(), 1);
    // The file lists a colour for vertex 3 alone, and a vertex that is not listed must stay
    // uncoloured instead of getting a default colour.
    EXPECT_FALSE(mesh.hasColor(0));
    EXPECT_EQ(mesh.color(3), MColor(0.5f, 0.25f, 2.5f, 1));  // unclamped
}

// The round trip is checked by comparing texts: write, read, write again, and both texts must
// match. That covers whatever the writer puts out, but not a value the writer itself gets wrong,
// so a few colours are also checked against known numbers.
TEST(SceneFileTest, ASavedSceneReadsBackTheSameWithItsNewColours) {
    TestHost host;
    host.useLimbScene();
    // The selection has to be made first, since skinTint is run here without naming a mesh.
    host.must("select arm");
    host.must("skinTint skinCluster1 elbow 1 0.2");
    const std::string saved = host::writeSceneJson(host.scene());

    auto again = host::readSceneJson(saved, "saved.json");
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(host::writeSceneJson(*again.value()), saved);
    const host::Mesh& mesh = again.value()->find("armShape").value()->asMesh()->mesh();
    // The expected value is worked out in float arithmetic on purpose. 1.0f - 1.2f is not exactly
    // the float nearest to -0.2, so writing -0.2f here could fail the exact comparison.
    EXPECT_EQ(mesh.color(2), MColor(1, 1.0f - 1.2f, 0, 1));  // exact and unclamped
    EXPECT_EQ(mesh.color(5), MColor(0.2f, 0.2f, 0.2f, 1));
    // The float 0.2f widened to a double prints as 0.20000000298023224, so "0.2," with its comma
    // is found only if the number is written with the fewest digits that give back the same float.
    EXPECT_NE(saved.find("0.2,"), std::string::npos) << "floats are written in their shortest form";
}

TEST(SceneFileTest, ANodesPlacementIsReadAndWrittenOnlyWhenItMoves) {
    auto scene = host::readSceneJson(R"({"nodes": [{"name": "root", "type": "joint"},
        {"name": "tip", "type": "joint", "parent": 0, "matrix": [2,0,0,0, 0,2,0,0, 0,0,2,0, 0.5,3,0,1]}]})",
                                     "placed.json");
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    const host::DagNode& tip = *scene.value()->node(1).asDag();
    // Points are row vectors and the translation is the last row of the matrix: y = 1 * 2 + 3 = 5.
    // A reader that took the sixteen numbers by columns would lose the 3.
    EXPECT_EQ(tip.worldMatrix().transformPoint({1, 1, 1}).y, 5.0f);
    const std::string saved = host::writeSceneJson(*scene.value());
    // The first and last place of "matrix" being the same means it does not occur twice. The
    // comparison would also hold with no matrix at all, so the next check looks for 0.5, which
    // comes from tip's translation.
    EXPECT_EQ(saved.find("\"matrix\""), saved.rfind("\"matrix\"")) << "the root's identity is left out";
    EXPECT_NE(saved.find("0.5"), std::string::npos);
}

TEST(SceneFileTest, SavingWritesTheFileWhole) {
    TestHost host;
    host.useLimbScene();
    const std::string path = scratchFolder("Save") + "/limb.json";
    ASSERT_TRUE(host::saveSceneJson(host.scene(), path).ok());
    auto loaded = host::loadSceneJson(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    // The saved file is compared through the writer, so the scene loaded from disk has to give the
    // same text as the one still in memory.
    EXPECT_EQ(host::writeSceneJson(*loaded.value()), host::writeSceneJson(host.scene()));

    // The folder does not exist, so the file cannot be opened for writing. The failure must come
    // back as a result that names the full path.
    auto refused = host::saveSceneJson(host.scene(), "/nonexistent-folder/limb.json");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("cannot write '/nonexistent-folder/limb.json'"), std::string::npos);
}

// One row of a refusal table: the text to read and the start of the message expected for it. The
// tests put "bad.json: " in front, so rows leave that out, and a row may stop before the end of a
// long message.
struct BadFileCase {
    std::string content;
    std::string error;  // after "bad.json: "
};

// Gives a valid one-triangle mesh node with three points, so vertex numbers run from 0 to 2. The
// extra text is spliced in after "faces" and must therefore be empty or begin with a comma.
std::string meshNode(const std::string& extra) {
    return R"({"name": "m", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,2]])" + extra + "}";
}

// Gives a scene with the mesh as node 0, a joint as node 1 and the cluster under test as node 2,
// which is why the expected errors begin with nodes[2]. There are three nodes and also three
// points, so "0 to 3 - 1" means the node count for geometry and influences but the point count for
// a weight's vertex. As with meshNode, the fields must begin with a comma.
std::string withCluster(const std::string& fields) {
    return R"({"nodes": [)" + meshNode("") + R"(, {"name": "j", "type": "joint"},
        {"name": "c", "type": "skinCluster")" + fields + "}]}";
}

// Each row spoils one thing in an otherwise readable file, so the message can be tied to that
// spot. Places are written as a path through the file, such as nodes[0].faces[0][2] for the third
// corner of the first face. Texts that are not JSON have no such path and report a line and column
// instead: the first row has 11 characters, and the error is at column 12, where more was
// expected.
TEST(SceneFileTest, BadFilesAreRefusedWithWhereAndWhat) {
    // The large indices sit at the limits of integer types. 18446744073709551615 is the largest
    // unsigned 64-bit value and is reported as out of range, while one more no longer fits an
    // integer and is reported as not a whole number. 4294967296 would become 0 if cut to 32 bits,
    // and 2147483648 would become negative, so the range must be checked before any narrowing.
    const BadFileCase rows[] = {
        {"{\"nodes\": [", "not a JSON file: parse error at line 1, column 12"},
        {"[]", "the top level: expected an object with \"nodes\""},
        {"{}", "the top level: \"nodes\" is missing"},
        {"{\"nodes\": {}}", "nodes: expected a list"},
        {"{\"nodes\": [7]}", "nodes[0]: expected an object"},
        {"{\"nodes\": [{\"type\": \"joint\"}]}", "nodes[0]: \"name\" is missing"},
        {"{\"nodes\": [{\"name\": 3, \"type\": \"joint\"}]}", "nodes[0].name: expected a text"},
        {"{\"nodes\": [{\"name\": \"a\"}]}", "nodes[0]: \"type\" is missing"},
        {"{\"nodes\": [{\"name\": \"a\", \"type\": \"joint\", \"parent\": 0}]}",
         "nodes[0].parent: must be the index of an earlier DAG node"},
        {"{\"nodes\": [{\"name\": \"a\", \"type\": \"joint\", \"parent\": -1}]}",
         "nodes[0].parent: must be the index of an earlier DAG node"},
        {"{\"nodes\": [{\"name\": \"a\", \"type\": \"set\"}, {\"name\": \"b\", \"type\": \"joint\", \"parent\": 0}]}",
         "nodes[1].parent: node 0 is not a DAG node"},
        {"{\"nodes\": [{\"name\": \"a\", \"type\": \"joint\", \"parent\": \"root\"}]}",
         "nodes[0].parent: must be the index of an earlier DAG node"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "faces": [[0,1,2]]}]})", "nodes[0]: \"points\" is missing"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0]], "faces": []}]})",
         "nodes[0].points[0]: expected a list of 3 numbers"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,"x",0]], "faces": []}]})",
         "nodes[0].points[0][1]: expected a number"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,1e39,0]], "faces": []}]})",
         "nodes[0].points[0][1]: number out of float range"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,0]], "faces": []}]})",
         "nodes[0].faces: a mesh needs at least one face"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1]]}]})",
         "nodes[0].faces[0]: expected a list of 3 or more point indices"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,3]]}]})",
         "nodes[0].faces[0][2]: 3 is out of range (0 to 3 - 1)"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,1.5]]}]})",
         "nodes[0].faces[0][2]: expected a whole number"},
        {"{\"nodes\": [" + meshNode(R"(, "colors": [[3, 1, 1, 1, 1]])") + "]}",
         "nodes[0].colors[0][0]: 3 is out of range (0 to 3 - 1)"},
        {"{\"nodes\": [" + meshNode(R"(, "colors": [[0, 1, 1, 1]])") + "]}",
         "nodes[0].colors[0]: expected [vertex, r, g, b, a]"},
        {"{\"nodes\": [" + meshNode(R"(, "colors": [[0, 1, 1, 1, 1], [0, 0, 0, 0, 1]])") + "]}",
         "nodes[0].colors[1]: vertex 0 has a colour already"},
        {R"({"nodes": [{"name": "a", "type": "joint", "matrix": [1, 0, 0]}]})",
         "nodes[0].matrix: expected a list of 16 numbers"},
        {R"({"nodes": [{"name": "s", "type": "set", "matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]}]})",
         "nodes[0].matrix: a set node has no matrix"},
        {withCluster(R"(, "influences": [1])"), "nodes[2]: \"geometry\" is missing"},
        {withCluster(R"(, "geometry": 1, "influences": [1])"), "nodes[2].geometry: node 1 is not a mesh"},
        {withCluster(R"(, "geometry": 9, "influences": [1])"), "nodes[2].geometry: 9 is out of range (0 to 3 - 1)"},
        {withCluster(R"(, "geometry": 0, "influences": [2])"), "nodes[2].influences[0]: node 2 is not a DAG node"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[3, 0, 1]])"),
         "nodes[2].weights[0][0]: 3 is out of range (0 to 3 - 1)"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[0, 1, 1]])"),
         "nodes[2].weights[0][1]: 1 is out of range (0 to 1 - 1)"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[0, 0, "heavy"]])"),
         "nodes[2].weights[0][2]: expected a number"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[0, 0, 1], [0, 0, 0.5]])"),
         "nodes[2].weights: two weights for vertex 0 and influence 0"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[0, 0]])"),
         "nodes[2].weights[0]: expected [vertex, influenceIndex, weight]"},
        // Parents: only an earlier node can be one, so no cycle can be written.
        {R"({"nodes": [{"name": "a", "type": "joint", "parent": 1}, {"name": "b", "type": "joint", "parent": 0}]})",
         "nodes[0].parent: must be the index of an earlier DAG node"},
        {R"({"nodes": [{"name": "a", "type": "joint"}, {"name": "b", "type": "joint", "parent": 1}]})",
         "nodes[1].parent: must be the index of an earlier DAG node"},
        {R"({"nodes": [{"name": "a", "type": "joint", "parent": 18446744073709551615}]})",
         "nodes[0].parent: must be the index of an earlier DAG node"},
        {R"({"nodes": [{"name": "a", "type": "joint"}, {"name": "b", "type": "joint", "parent": 0.0}]})",
         "nodes[1].parent: must be the index of an earlier DAG node"},
        {R"({"nodes": [{"name": "c", "type": "skinCluster", "parent": 0}]})",
         "nodes[0].parent: a skinCluster node has no parent"},
        // Negative and huge indices wherever an index is read.
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,-1]]}]})",
         "nodes[0].faces[0][2]: -1 is out of range (0 to 3 - 1)"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,18446744073709551615]]}]})",
         "nodes[0].faces[0][2]: 18446744073709551615 is out of range (0 to 3 - 1)"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,18446744073709551616]]}]})",
         "nodes[0].faces[0][2]: expected a whole number"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,-9223372036854775808]]}]})",
         "nodes[0].faces[0][2]: -9223372036854775808 is out of range (0 to 3 - 1)"},
        {"{\"nodes\": [" + meshNode(R"(, "colors": [[-1, 1, 1, 1, 1]])") + "]}",
         "nodes[0].colors[0][0]: -1 is out of range (0 to 3 - 1)"},
        {withCluster(R"(, "geometry": -1, "influences": [1])"), "nodes[2].geometry: -1 is out of range (0 to 3 - 1)"},
        {withCluster(R"(, "geometry": 0, "influences": [4294967296])"),
         "nodes[2].influences[0]: 4294967296 is out of range (0 to 3 - 1)"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[-1, 0, 1]])"),
         "nodes[2].weights[0][0]: -1 is out of range (0 to 3 - 1)"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[0, -1, 1]])"),
         "nodes[2].weights[0][1]: -1 is out of range (0 to 1 - 1)"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[2147483648, 0, 1]])"),
         "nodes[2].weights[0][0]: 2147483648 is out of range (0 to 3 - 1)"},
        // Numbers that are not finite floats: JSON has no NaN or infinity, and
        // a number beyond float range has no float value.
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,NaN]], "faces": [[0,0,0]]}]})",
         "not a JSON file: parse error at line 1, column 58"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,Infinity]], "faces": [[0,0,0]]}]})",
         "not a JSON file: parse error at line 1, column 58"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,-1e999]], "faces": [[0,0,0]]}]})",
         "not a JSON file: number overflow parsing '-1e999'"},
        {R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,3.5e38]], "faces": [[0,0,0]]}]})",
         "nodes[0].points[0][2]: number out of float range"},
        {"{\"nodes\": [" + meshNode(R"(, "colors": [[0, 1, 1, -1e39, 1]])") + "]}",
         "nodes[0].colors[0][3]: number out of float range"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[0, 0, 1e999]])"),
         "not a JSON file: number overflow parsing '1e999'"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[0, 0, NaN]])"), "not a JSON file: parse error"},
        {withCluster(R"(, "geometry": 0, "influences": [1], "weights": [[0, 0, -3.5e38]])"),
         "nodes[2].weights[0][2]: number out of float range"},
    };
    for (const BadFileCase& row : rows) {
        SCOPED_TRACE(row.content);
        auto scene = host::readSceneJson(row.content, "bad.json");
        // Asserted, not just expected, because the next line reads the error, which a successful
        // result does not have. A file that is wrongly accepted therefore ends the whole test,
        // while a wrong message lets the remaining rows run.
        ASSERT_FALSE(scene.ok());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. Text after the expected part is allowed, for instance the detail that
        // follows a parse error's column.
        EXPECT_EQ(scene.error().message.rfind("bad.json: " + row.error, 0), 0u) << scene.error().message;
    }
}

// Every vertex weighs 0 for every influence, each pair listed: a scene that
// a careless exporter writes. It must read like one that lists nothing.
std::string zeroWeightScene(int vertexCount, int influenceCount) {
    // The mesh is node 0. Its one face uses points 0, 1 and 2, so vertexCount must be at least 3
    // for the file to be accepted.
    std::string text = R"({"nodes": [{"name": "m", "type": "mesh", "faces": [[0,1,2]], "points": [)";
    for (int v = 0; v < vertexCount; ++v) text += v ? ",[0,0,0]" : "[0,0,0]";
    text += "]}";
    // The joints take node numbers 1 to influenceCount, with j0 at node 1.
    for (int i = 0; i < influenceCount; ++i) text += R"(, {"name": "j)" + std::to_string(i) + R"(", "type": "joint"})";
    text += R"(, {"name": "c", "type": "skinCluster", "geometry": 0, "influences": [)";
    // The mesh holds node 0, so joint i is node i + 1. In the weights below the same joint goes by
    // its position i.
    for (int i = 0; i < influenceCount; ++i) text += (i ? "," : "") + std::to_string(i + 1);
    text += R"(], "weights": [)";
    // v || i is false for the very first pair alone, so that one gets no comma before it. With 2
    // vertices and 2 influences this gives [0,0,0],[0,1,0],[1,0,0],[1,1,0].
    for (int v = 0; v < vertexCount; ++v)
        for (int i = 0; i < influenceCount; ++i)
            text += (v || i ? ",[" : "[") + std::to_string(v) + "," + std::to_string(i) + ",0]";
    return text + "]}]}";
}

TEST(SceneFileTest, MillionsOfListedZeroWeightsReadAndColourAsZero) {
    // 1000 vertices times 2000 influences make the 2,000,000 listed pairs counted below.
    const int vertexCount = 1000, influenceCount = 2000;
    auto scene = host::readSceneJson(zeroWeightScene(vertexCount, influenceCount), "zeros.json");
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    TestHost host;
    // The scene is moved into the host, so from here on it has to be reached through host.scene().
    host.host().replaceScene(std::move(scene.value()));
    // Listed zeros are kept as entries, not filtered out on reading, so the commands below really
    // do run over two million of them.
    EXPECT_EQ(host.scene().find("c").value()->asSkinCluster()->weights().entryCount(), 2000000u);

    host.must("select m");
    // j1999 is the last influence, so its entries lie at the end of each vertex's run of weights.
    host.must("skinTint c j1999");  // global: zero weights are left out
    EXPECT_TRUE(host.colors("m").empty());
    host.must("skinTint c j1999 1 0.5");  // local with a grey: every vertex grey
    const auto colors = host.colors("m");
    // The size is asserted before at() is called, as at() would throw on a missing vertex and hide
    // the real failure.
    ASSERT_EQ(colors.size(), static_cast<std::size_t>(vertexCount));
    EXPECT_EQ(colors.at(vertexCount - 1), MColor(0.5f, 0.5f, 0.5f, 1));
}

// A plug-in may pass any colour; one that JSON cannot hold would make the
// saved scene unreadable, so the mesh refuses it and keeps its colours.
TEST(SceneFileTest, ColoursThatAreNotFiniteAreRefusedSoTheSceneStillSaves) {
    TestHost host;
    host.useLimbScene();
    // Taken before any bad colour is tried, so each pass of the loop is compared with the
    // untouched scene and not with what an earlier pass left behind.
    const std::string before = host::writeSceneJson(host.scene());
    MDagPath arm;
    host.must("select arm");
    // The path comes from the active selection, so "select arm" has to run before this.
    ASSERT_TRUE(activeSelection().getDagPath(0, arm));
    MFnMesh meshFn(arm);
    // NaN needs its own case: it compares false with everything, so a plain range check can let it
    // through where infinity would be caught.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float channel : bad) {
        SCOPED_TRACE(channel);
        MColorArray colors;
        // A good colour goes ahead of the bad one on purpose. If the mesh applied colours as it
        // checked them, vertex 0 would already be white when vertex 5 is refused, and the
        // comparison of texts below would show it.
        colors.append(MColor(1, 1, 1, 1));
        colors.append(MColor(0, channel, 0, 1));
        MIntArray vertices;
        vertices.append(0);
        // The bad colour is second in the list but belongs to vertex 5, so the message has to give
        // the vertex number and not the position 1.
        vertices.append(5);
        const MStatus status = meshFn.setVertexColors(colors, vertices);
        EXPECT_EQ(status, MStatus::kInvalidParameter);
        EXPECT_EQ(status.errorString().asStdString(), "the colour for vertex 5 is not a finite number");
        EXPECT_EQ(host::writeSceneJson(host.scene()), before);
    }
}

// After the closing brace only white space may follow, and nesting has a fixed limit, so a file of
// brackets alone gives an error instead of exhausting the stack.
TEST(SceneFileTest, WhatFollowsTheSceneAndHowDeepItNestsAreBounded) {
    // This text is 43 characters long, which gives the columns in the first two rows: content
    // right after it is at column 44, and after one space at column 45.
    const std::string scene = R"({"nodes": [{"name": "a", "type": "joint"}]})";
    // For the nesting row, the first square bracket of "extra" is at column 24. The outer object
    // is level 1, so the 256th of those brackets, at column 24 + 255 = 279, would open level 257.
    // The zero byte is built with std::string(1, '\0') because a plain literal would end there and
    // the junk would be lost.
    const BadFileCase rows[] = {
        {scene + std::string(1, '\0') + "junk", "not a JSON file: parse error at line 1, column 44: unexpected content"},
        {scene + " {}", "not a JSON file: parse error at line 1, column 45: unexpected content"},
        {R"({"nodes": [], "extra": )" + std::string(20000, '[') + std::string(20000, ']') + "}",
         "not a JSON file: parse error at line 1, column 279: nested deeper than 256 levels"},
        {"{\"nodes\": [{\"name\": \"a\xff\", \"type\": \"joint\"}]}", "not a JSON file: parse error at line 1, column 23: ill-formed UTF-8"},
        {"{\"nodes\": [],\n  \"up\": [0, 0, 0]}", "up: the up direction must not be zero"},
        {"{\"nodes\": [],\n  \"up\": [0, 1]}", "up: expected a list of 3 numbers"},
        {"{\"nodes\": [],\n\n  \"x\": tru}", "not a JSON file: parse error at line 3, column 11: invalid literal"},
    };
    for (const BadFileCase& row : rows) {
        // The trace is cut to 80 characters, since one row holds 40,000 brackets.
        SCOPED_TRACE(row.content.substr(0, 80));
        auto read = host::readSceneJson(row.content, "bad.json");
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message.rfind("bad.json: " + row.error, 0), 0u) << read.error().message;
    }
    EXPECT_TRUE(host::readSceneJson(scene + " \n\t\r\n", "spaced.json").ok()) << "white space may follow";
    EXPECT_TRUE(host::readSceneJson("\xEF\xBB\xBF" + scene, "marked.json").ok()) << "a byte order mark may lead";
}

// Members in any order, escapes and unknown members: the file reads as the
// same scene as one written in the host's own order.
TEST(SceneFileTest, MembersReadInAnyOrder) {
    auto ordered = host::readSceneJson(kTwoJointArm, "arm.json");
    auto shuffled = host::readSceneJson(R"({"extra": {"deep": [1, [2, {"x": null}]]}, "nodes": [
  {"type": "transform", "name": "\u0061rm"},
  {"colors": [[3, 0.5, 0.25, 2.5, 1]], "faces": [[0,1,2,3]], "parent": 0, "type": "mesh",
   "points": [[0,0,0], [1,0,0], [1,1,0], [0,1,0]], "name": "armShape", "comment": "ignored"},
  {"weights": [[2,1,0.5], [0,0,1], [1,1,-0.25], [2,0,0.5]], "influences": [3, 4], "geometry": 1,
   "type": "skinCluster", "name": "skinCluster1"},
  {"name": "shoulder", "type": "joint"},
  {"parent": 3, "name": "elbow", "type": "joint"},
  {"name": "notes", "type": "script", "points": "not read for a script"}
]})",
                                        "shuffled.json");
    ASSERT_TRUE(ordered.ok() && shuffled.ok()) << (shuffled.ok() ? "" : shuffled.error().message);
    // Comparing what the writer makes of both scenes covers names, parents, points, colours and
    // weights in one go.
    EXPECT_EQ(host::writeSceneJson(*shuffled.value()), host::writeSceneJson(*ordered.value()));
}

TEST(SceneFileTest, TheUpDirectionIsReadAndWrittenWhenNotY) {
    auto scene = host::readSceneJson(R"({"nodes": [], "up": [0, 0, 2]})", "up.json");
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    // The file gives a vector of length 2, so dividing by the length turns z = 2 into 1.
    EXPECT_EQ(scene.value()->upDirection().z, 1.0f) << "kept as a unit vector";
    const std::string saved = host::writeSceneJson(*scene.value());
    EXPECT_NE(saved.find("\"up\": [0, 0, 1]"), std::string::npos) << saved;
    auto plain = host::readSceneJson(R"({"nodes": []})", "plain.json");
    // A scene without "up" has the default direction, and the writer leaves that out, so plain
    // files stay as they were.
    EXPECT_EQ(host::writeSceneJson(*plain.value()).find("\"up\""), std::string::npos);
}

// A file is read a piece at a time: a scene larger than the reader's buffer
// reads from the file as from the text, numbers cut by the buffer's end
// included, and errors say the line.
TEST(SceneFileTest, AFileReadInPiecesReadsAsItsText) {
    // The 150,000 points take 24 to 26 characters each, so the text is well over three million
    // characters and numbers fall across the ends of many pieces.
    std::string text = R"({"nodes": [{"name": "m", "type": "mesh", "faces": [[0,1,2]], "points": [)";
    for (int p = 0; p < 150000; ++p) text += (p ? ",\n[" : "[") + std::to_string(p * 0.001) + ", -1.5e-3, 7]";
    text += "]}]}";
    const std::string path = scratchFolder("Pieces") + "/big.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(path, std::ios::binary) << text;
    auto fromFile = host::loadSceneJson(path);
    auto fromText = host::readSceneJson(text, path);
    ASSERT_TRUE(fromFile.ok() && fromText.ok()) << (fromFile.ok() ? "" : fromFile.error().message);
    EXPECT_EQ(host::writeSceneJson(*fromFile.value()), host::writeSceneJson(*fromText.value()));
    // The last point is p = 149999, written as 149.999000. Looking at the last one shows that
    // nothing was dropped or shifted along the way.
    EXPECT_EQ(fromFile.value()->node(0).asMesh()->mesh().points()[149999].x, 149.999f);

    std::ofstream(path, std::ios::binary) << text.substr(0, text.size() - 3) << "x]}";
    auto broken = host::loadSceneJson(path);
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().message.find("parse error at line 150000"), std::string::npos) << broken.error().message;
}

// Equality on floats treats -0.0f and 0.0f as the same, so a lost sign would go unnoticed.
// Comparing the bits shows it. The copy through memcpy is the well-defined way to get at them,
// where a pointer cast would not be.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The floats at the edges of their range, in each place a scene file holds
// one (a point, a colour, a weight): saved and reopened from the file, each
// comes back bit for bit.
TEST(SceneFileTest, FloatsAtTheEdgesOfTheirRangeSaveAndReopenBitForBit) {
    const float smallest = std::numeric_limits<float>::denorm_min();
    // These are the largest values, the smallest subnormal ones, the smallest normal ones and
    // negative zero. Negative zero fails if the sign is dropped in writing or reading, and the
    // subnormals fail if tiny numbers are flushed to zero.
    const float edges[] = {FLT_MAX, -FLT_MAX, smallest, -smallest, -0.0f, FLT_MIN, -FLT_MIN};
    const std::string folder = scratchFolder("FloatEdges");
    for (const float value : edges) {
        SCOPED_TRACE(host::floatText(value));
        host::Scene scene;
        host::DagNode& arm = scene.addTransform("arm");
        // The faces are given flat: {0, 3} says where the one face starts and ends in the corner
        // list {0, 1, 2}. The edge value goes into points 1 and 2, which are the ones checked
        // after reopening.
        auto mesh = host::Mesh::fromFlatFaces({{0, 0, 0}, {value, 1, 0}, {0, value, value}}, {0, 3}, {0, 1, 2});
        ASSERT_TRUE(mesh.ok());
        mesh.value().setColor(0, MColor(value, 0.5f, value, value));
        host::MeshShape& shape = scene.addMesh("armShape", &arm, std::move(mesh.value()));
        host::DagNode& shoulder = scene.addJoint("shoulder");
        // The three lists are read side by side as vertex, influence and weight, for 3 vertices
        // and 1 influence: vertex 0 has the edge value and vertex 1 has weight 1. Vertex 2 is not
        // listed.
        auto weights = host::SkinWeights::fromColumns(3, 1, {0, 1}, {0, 0}, {value, 1});
        ASSERT_TRUE(weights.ok());
        scene.addSkinCluster("skinCluster1", &shape, {&shoulder}, std::move(weights.value()));

        // The same file is used for each value, so saving must also replace what an earlier pass
        // wrote.
        const std::string path = folder + "/edge.json";
        ASSERT_TRUE(host::saveSceneJson(scene, path).ok());
        auto reopened = host::loadSceneJson(path);
        ASSERT_TRUE(reopened.ok()) << reopened.error().message;
        const host::Scene& again = *reopened.value();
        const host::Mesh& read = again.find("armShape").value()->asMesh()->mesh();
        const std::uint32_t expected = bitsOf(value);
        EXPECT_EQ(bitsOf(read.points()[1].x), expected) << "a point";
        EXPECT_EQ(bitsOf(read.points()[2].y), expected);
        EXPECT_EQ(bitsOf(read.color(0).r), expected) << "a colour";
        EXPECT_EQ(bitsOf(read.color(0).a), expected);
        // For -0.0f this shows that a listed zero is kept as an entry, since a pair that is absent
        // would read as plain 0 without the sign.
        EXPECT_EQ(bitsOf(again.find("skinCluster1").value()->asSkinCluster()->weights().weight(0, 0)), expected)
            << "a weight";
        EXPECT_EQ(host::writeSceneJson(again), host::writeSceneJson(scene));
    }
}

// Texts by the edge of float range in each place a float is read: those
// that round to the largest float read as it, however many digits they
// have; from half a step past it (2^128 - 2^103) on, the file is refused.
TEST(SceneFileTest, NumbersByTheEdgeOfFloatRangeReadAsTheFloatTheyRoundTo) {
    enum class Slot { Point, Colour, Weight };
    // Puts the number in the chosen slot and a plain 0.5 in the other two, so a refusal can come
    // only from the place under test.
    auto sceneWith = [](Slot slot, const std::string& number) {
        auto at = [&](Slot here) { return slot == here ? number : std::string("0.5"); };
        return R"({"nodes": [{"name": "m", "type": "mesh", "points": [[0,0,0],[)" + at(Slot::Point) +
               R"(,0,0],[0,1,0]], "faces": [[0,1,2]], "colors": [[0, 1, )" + at(Slot::Colour) +
               R"(, 1, 1]]}, {"name": "j", "type": "joint"},
               {"name": "c", "type": "skinCluster", "geometry": 0, "influences": [1], "weights": [[0, 0, )" +
               at(Slot::Weight) + "]]}]}";
    };
    // The place is the path expected in the message. A colour entry starts with its vertex, so
    // index 2 is green, which is why the check further down reads g. In a weight entry index 2 is
    // the weight itself.
    const struct {
        Slot slot;
        const char* place;
    } slots[] = {{Slot::Point, "nodes[0].points[1][0]"},
                 {Slot::Colour, "nodes[0].colors[0][2]"},
                 {Slot::Weight, "nodes[2].weights[0][2]"}};
    // The long numbers differ in their last digit, ending in 447 and 448, and lie just below and
    // exactly on the edge. Both have the same nearest double, so a reader that goes through double
    // alone cannot tell them apart and would fail one of the two rows.
    const struct {
        const char* number;
        float expected;  // 0: refused
    } rows[] = {
        {"3.4028235e+38", FLT_MAX},
        {"-3.4028235e38", -FLT_MAX},
        {"3.4028235677973366e38", FLT_MAX},  // reads as the edge's double, lies below the edge
        {"-3.40282356779733661637539395458142568447e38", -FLT_MAX},
        {"3.40282356779733661637539395458142568448e38", 0},
        {"-3.40282356779733661637539395458142568448e38", 0},
    };
    for (const auto& slot : slots) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(slot.place) + " = " + row.number);
            auto scene = host::readSceneJson(sceneWith(slot.slot, row.number), "edge.json");
            // Zero can stand for refusal because no row expects a number that reads as zero.
            if (row.expected == 0) {
                ASSERT_FALSE(scene.ok());
                // The whole message is compared here, not just its start, so it must end after the
                // reason.
                EXPECT_EQ(scene.error().message, "edge.json: " + std::string(slot.place) + ": number out of float range");
                continue;
            }
            ASSERT_TRUE(scene.ok()) << scene.error().message;
            const host::Mesh& mesh = scene.value()->node(0).asMesh()->mesh();
            const float read = slot.slot == Slot::Point    ? mesh.points()[1].x
                               : slot.slot == Slot::Colour ? mesh.color(0).g
                                                           : scene.value()->node(2).asSkinCluster()->weights().weight(0, 0);
            EXPECT_EQ(bitsOf(read), bitsOf(row.expected));
        }
    }
}

// Points at +-FLT_MAX that the FBX reader brings in (its file holds
// doubles, narrowed to the nearest float) save and reopen as they came.
TEST(SceneFileTest, PointsAtTheLargestFloatFromFbxSaveAndReopen) {
    // The nine numbers make three points, with the largest float as x of the first and its
    // negative as x of the second. In FBX the last corner of a polygon is stored as its bitwise
    // complement, so -3 stands for point 2 and ends the triangle. The connections tie geometry 1
    // to model 2, and model 2 to the root, 0.
    const std::string fbx = "; FBX\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\nObjects: {\n"
                            " Geometry: 1, \"Geometry::g\", \"Mesh\" {\n"
                            "  Vertices: *9 {\n   a: 3.4028235e+38,0,0,-3.4028235e+38,1,0,0,1,0\n  }\n"
                            "  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n"
                            " Model: 2, \"Model::m\", \"Mesh\" {\n }\n}\n"
                            "Connections: {\n C: \"OO\",1,2\n C: \"OO\",2,0\n}\n";
    auto read = host::readFbxScene(fbx, "edge.fbx");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const std::string path = scratchFolder("FbxEdge") + "/edge.json";
    ASSERT_TRUE(host::saveSceneJson(*read.value(), path).ok());
    auto reopened = host::loadSceneJson(path);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message;
    // The model is named m, and its mesh is found under mShape, the name the FBX reader gives the
    // shape.
    const auto& points = reopened.value()->find("mShape").value()->asMesh()->mesh().points();
    EXPECT_EQ(bitsOf(points[0].x), bitsOf(FLT_MAX));
    EXPECT_EQ(bitsOf(points[1].x), bitsOf(-FLT_MAX));
}

// What the command gives at the largest base colour saves and reopens as
// it was: the colours of "skinTint skinCluster1 elbow 1 3.4028235e38".
TEST(SceneFileTest, ColoursOfTheLargestBaseColourSaveAndReopen) {
    TestHost host;
    host.useLimbScene();
    host.must("select arm");
    host.must("skinTint skinCluster1 elbow 1 3.4028235e38");
    const std::string path = scratchFolder("LargestBase") + "/big.json";
    ASSERT_TRUE(host::saveSceneJson(host.scene(), path).ok());
    auto reopened = host::loadSceneJson(path);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message;
    const host::Mesh& mesh = reopened.value()->find("armShape").value()->asMesh()->mesh();
    // Counts the channels that reach plus or minus FLT_MAX, so that the test cannot pass on
    // ordinary colours alone.
    int atTheEdge = 0;
    // The colours in the host's own scene are the reference. They come with their vertex numbers,
    // so vertices without a colour are not visited.
    for (const auto& [vertex, colour] : host.colors("armShape")) {
        SCOPED_TRACE(vertex);
        const float saved[] = {colour.r, colour.g, colour.b, colour.a};
        const MColor& read = mesh.color(vertex);
        const float got[] = {read.r, read.g, read.b, read.a};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(bitsOf(got[k]), bitsOf(saved[k]));
            // The comparison adds 1 when true and 0 when false, and fabs lets the negative edge
            // count too.
            atTheEdge += std::fabs(saved[k]) == FLT_MAX;
        }
    }
    // This also fails if the command coloured nothing, in which case the loop above would have had
    // no checks to make.
    EXPECT_GT(atTheEdge, 0) << "some channel is at the largest float";
}

// The second half of the message is the system's own text for a missing file, so the exact
// comparison holds where the platform words it this way.
TEST(SceneFileTest, AMissingFileIsNamed) {
    auto scene = host::loadSceneJson("/no/such/scene.json");
    ASSERT_FALSE(scene.ok());
    EXPECT_EQ(scene.error().message, "cannot open '/no/such/scene.json': No such file or directory");
}

}  // namespace
}  // namespace skintest
