// The import command as a user meets it: formats told by content, imports
// added to the scene under names that stay unambiguous, and broken files
// refused whole with their name and the problem.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/FileText.h"
#include "base/Text.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

const std::string kModels = ASSIMP_TEST_MODELS;
const std::string kSimpleSkin = kModels + "/glTF2/simple_skin/simple_skin.gltf";
const std::string kHuesitos = kModels + "/FBX/huesitos.fbx";
const std::string kArm = EXAMPLES_FOLDER "/arm.json";

std::string copyTo(const std::string& from, const std::string& to, std::size_t keepBytes = std::string::npos) {
    const std::string content = host::readFileText(from).value();
    std::ofstream(to, std::ios::binary) << content.substr(0, keepBytes);
    return to;
}

std::string writeText(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(ImportCommandTest, TheFormatComesFromTheContentNotTheName) {
    const std::string folder = scratchFolder("ImportByContent");
    struct Row {
        std::string path;
        std::string expectedNode;
    } rows[] = {
        {copyTo(kSimpleSkin, folder + "/skin.json"), "joint1"},
        {copyTo(kArm, folder + "/arm.gltf"), "elbow"},
        {copyTo(kHuesitos, folder + "/huesitos.dat"), "Bone.002"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        TestHost host;
        host.must("import " + row.path);
        EXPECT_TRUE(host.scene().find(row.expectedNode).ok());
    }
}

TEST(ImportCommandTest, ImportsAddToTheSceneUnderFreeNames) {
    TestHost host;
    host.must("import " + kArm);
    host.must("select arm.vtx[3]");
    host.must("import " + kArm);
    host.must("import " + kSimpleSkin);
    const auto clusterNames = [&] {
        std::vector<std::string> names;
        for (const auto& node : host.scene().nodes())
            if (node->asSkinCluster()) names.push_back(node->name() + "->" + node->asSkinCluster()->geometry()->fullPathName());
        return names;
    };
    EXPECT_EQ(clusterNames(), (std::vector<std::string>{"skinCluster1->|arm|armShape", "skinCluster2->|arm1|armShape",
                                                         "skinCluster3->|transform0|transform0Shape"}));
    // The selection made before the second import still holds.
    host.must("skinTint skinCluster1 elbow 1");
    EXPECT_EQ(host.colors("|arm|armShape").size(), 1u);
    EXPECT_TRUE(host.colors("|arm1|armShape").empty());
}

TEST(ImportCommandTest, ABoneWithoutANodeBecomesAJointAtTheTop) {
    const std::string path = scratchFolder("GhostBone") + "/ghost.x";
    std::ofstream(path) << "xof 0303txt 0032\n"
                           "Frame Root { Frame arm { Mesh tri { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;\n"
                           "  1; 3;0,1,2;;\n  XSkinMeshHeader { 1; 1; 1; }\n"
                           "  SkinWeights { \"ghost\"; 2; 1, 2; 0.5, 0.25;\n"
                           "    1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; } } } }\n";
    TestHost host;
    host.must("import " + path);
    const host::SkinCluster* cluster = host.scene().find("skinCluster1").value()->asSkinCluster();
    ASSERT_EQ(cluster->influences().size(), 1u);
    EXPECT_EQ(cluster->influences()[0]->fullPathName(), "|ghost");
    EXPECT_EQ(cluster->influences()[0]->typeName(), "joint");
    EXPECT_EQ(cluster->weights().weight(2, 0), 0.25f);
}

struct BrokenFile {
    std::string what;
    std::string path;
    std::string error;  // after "Error: <path>"
};

TEST(ImportCommandTest, BrokenFilesAreRefusedWholeWithTheirProblem) {
    const std::string folder = scratchFolder("BrokenImports");
    const std::string empty = folder + "/empty.fbx";
    std::ofstream(empty).close();
    const BrokenFile rows[] = {
        {"missing", folder + "/nowhere.fbx", "cannot open '" + folder + "/nowhere.fbx': No such file or directory"},
        {"empty", empty, empty + ": the file is empty"},
        {"not a scene", kModels + "/invalid/readme.txt", ": not a format the host can read"},
        {"truncated FBX", copyTo(kHuesitos, folder + "/cut.fbx", 40000),
         ": node 'Objects' at byte 12934: its end offset 102022 lies beyond the file (40000 bytes)"},
        {"truncated glTF", copyTo(kSimpleSkin, folder + "/cut.gltf", 900), ": not a JSON file"},
        {"faces past the vertices", kModels + "/invalid/malformed.obj", ": cannot read the file: OBJ: Invalid face index"},
        {"glTF indices past the vertices", kModels + "/glTF2/IndexOutOfRange/IndexOutOfRange.gltf",
         ": mesh 0 primitive 0: index 255 is beyond its 24 vertices"},
        {"glTF nodes in a loop", kModels + "/glTF2/RecursiveNodes/RecursiveNodes.gltf", ": nodes: the node hierarchy has a cycle"},
        {"glTF buffer missing", kModels + "/glTF2/MissingBin/BoxTextured.gltf",
         ": cannot read a buffer: there is no 'BoxTextured0.bin' in the scene's folder"},
    };
    for (const BrokenFile& row : rows) {
        SCOPED_TRACE(row.what);
        TestHost host;
        host.useLimbScene();
        const std::size_t before = host.scene().size();
        const Outcome outcome = host.run("import " + row.path);
        EXPECT_FALSE(outcome.ok);
        EXPECT_NE(outcome.err.find(row.path), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(row.error), std::string::npos) << outcome.err;
        EXPECT_EQ(host.scene().size(), before) << "nothing half-loaded";
    }
}

// A triangle of one model, named so, in the text form of FBX.
std::string fbxTriangle(const std::string& name) {
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n\tGeometry: 100, \"Geometry::tri\", \"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n"
           "\t\t}\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n\tModel: 200, \"Model::" +
           name + "\", \"Mesh\" {\n\t}\n}\nConnections:  {\n\tC: \"OO\",100,200\n\tC: \"OO\",200,0\n}\n";
}

// A triangle of one node, named so, in glTF.
std::string gltfTriangle(const std::string& jsonName) {
    return R"({"asset": {"version": "2.0"}, "nodes": [{"name": )" + jsonName +
           R"(, "mesh": 0}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]}],
  "bufferViews": [{"buffer": 0, "byteLength": 36}],
  "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";
}

std::string sceneJsonWithJointNamed(const std::string& jsonName) {
    return R"({"nodes": [{"name": )" + jsonName + R"(, "type": "joint"}]})";
}

// A NUL would end the name where it goes through the published API's C
// strings, so no command could select the node: every reader's file with
// one is refused, naming it, and the scene stays as it was.
TEST(ImportCommandTest, ANameWithANulIsRefusedWhateverTheFormat) {
    const std::string folder = scratchFolder("NulNames");
    const std::string withNul("ab\0cd", 5);
    const struct Row {
        const char* what;
        std::string path;
    } rows[] = {
        {"the host's JSON", writeText(folder + "/nul.json", sceneJsonWithJointNamed(R"("ab\u0000cd")"))},
        {"glTF", writeText(folder + "/nul.gltf", gltfTriangle(R"("ab\u0000cd")"))},
        {"FBX", writeText(folder + "/nul.fbx", fbxTriangle(withNul))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestHost host;
        host.useLimbScene();
        const std::size_t before = host.scene().nodes().size();
        const Outcome outcome = host.run("import " + row.path);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, "Error: " + row.path + ": the name 'ab\\x00cd' holds a NUL character, which no command can name\n");
        EXPECT_EQ(host.scene().nodes().size(), before);
    }
}

// Names are kept as the file has them, but no byte of one reaches the
// terminal as a control character or as bytes that are not UTF-8: ls,
// info, check and errors show them escaped, as quoted text is.
TEST(ImportCommandTest, NamesThatAreNotUtf8OrHoldControlsAreShownEscaped) {
    const std::string folder = scratchFolder("EscapedNames");
    const struct Row {
        const char* what;
        std::string path;
        std::string node;   // as the scene holds it
        std::string shown;  // as the host prints it
    } rows[] = {
        {"bytes ff fe in an OBJ name (through the import worker)",
         writeText(folder + "/bytes.obj", "o ab\xff\xfe" "cd\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), "ab\xff\xfe" "cd",
         "ab\\xff\\xfecd"},
        {"bytes ff fe in an FBX name", writeText(folder + "/bytes.fbx", fbxTriangle("ab\xff\xfe" "cd")), "ab\xff\xfe" "cd",
         "ab\\xff\\xfecd"},
        {"an overlong '/' and a surrogate in an FBX name",
         writeText(folder + "/overlong.fbx", fbxTriangle("ab\xc0\xaf\xed\xa0\x80" "cd")), "ab\xc0\xaf\xed\xa0\x80" "cd",
         "ab\\xc0\\xaf\\xed\\xa0\\x80cd"},
        {"an escape and a C1 control in a JSON name",
         writeText(folder + "/controls.json", sceneJsonWithJointNamed(R"("ab\u001b[2J\u009bcd")")),
         "ab\x1b[2J\xc2\x9b" "cd", "ab\\x1b[2J\\u009bcd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestHost host;
        host.must("import " + row.path);
        ASSERT_TRUE(host.scene().find(row.node).ok()) << "the name is kept as the file has it";
        const std::string listed = host.run("ls").out;
        EXPECT_NE(listed.find("|" + row.shown), std::string::npos) << listed;
        EXPECT_NE(host.run("info " + row.node).out.find(row.shown), std::string::npos);
        const Outcome missing = host.run("select " + row.node + "x");
        EXPECT_NE(missing.err.find(row.shown + "x"), std::string::npos) << missing.err;
        for (const std::string& printed : {listed, host.run("info " + row.node).out, missing.err}) {
            std::string shownAgain;
            host::appendVisible(shownAgain, printed, host::LineBreaks::Kept);
            EXPECT_EQ(shownAgain, printed) << "only printable UTF-8 and line breaks reach the console";
        }
    }
}

}  // namespace
}  // namespace skintest
