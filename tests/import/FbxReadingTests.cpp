// FBX files written by the tests' own writer (support/FbxWriter), read by
// the host: the same tree in every encoding, the rig scene as it is stored,
// and one clear error for each kind of broken file, leaving the scene as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <random>

#include "files/FormatTable.h"
#include "formats/fbx/FbxArrays.h"
#include "formats/fbx/FbxBinaryParser.h"
#include "formats/fbx/FbxSceneReader.h"
#include "formats/fbx/FbxTextParser.h"
#include "scene/Scene.h"
#include "support/FbxFixtures.h"
#include "support/TestHost.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace skintest {
namespace {

#ifndef _WIN32
// A line of /proc/self/status ("VmHWM:", the peak resident set) in kB.
long statusKb(const std::string& field) {
    // The number follows the field with blanks before it and a unit behind it; stol skips the
    // blanks and stops at the unit. A field that is not there gives -1.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return -1;
}
#endif

using fbxfixture::Encoding;
using fbxwrite::Node;

// Binary files open with "Kaydara", so the first bytes choose the parser. The document refers to
// content, which must outlive it; a string made within the call would be gone too soon.
host::Result<host::fbx::FbxDocument> parse(const std::string& content, const std::string& path = "t.fbx") {
    host::fbx::FbxBudget budget(content.size());
    return content.rfind("Kaydara", 0) == 0 ? host::fbx::parseBinaryFbx(content, path, budget)
                                            : host::fbx::parseTextFbx(content, path, budget);
}

// A list of a node, decoded with a budget of its own.
host::Result<std::vector<double>> numbersOf(const host::fbx::FbxNode& node) {
    // A budget for a file of size 0 still has the floor of 256 MB that the refusals in brokenFiles
    // quote, ample for the lists compared here.
    host::fbx::FbxBudget budget(0);
    return host::fbx::readNumbers(node, budget);
}
host::Result<std::vector<std::int32_t>> integersOf(const host::fbx::FbxNode& node) {
    host::fbx::FbxBudget budget(0);
    return host::fbx::readIntegers(node, budget);
}

// Two trees hold the same: names, values (numbers by value, strings by
// text, arrays decoded) and children, in order.
void expectSameTree(const host::fbx::FbxNode& a, const host::fbx::FbxNode& b, const std::string& where) {
    // The path grows with the recursion, as in /Objects/Geometry/Vertices, so a failure names its
    // node. An ASSERT leaves just this call; the caller goes on with the siblings.
    const std::string here = where + "/" + std::string(a.name);
    ASSERT_EQ(a.name, b.name) << where;
    ASSERT_EQ(a.values.size(), b.values.size()) << here;
    for (std::size_t v = 0; v < a.values.size(); ++v) {
        const host::fbx::FbxValue &x = a.values[v], &y = b.values[v];
        ASSERT_EQ(x.isArray(), y.isArray()) << here;
        ASSERT_EQ(x.isString(), y.isString()) << here;
        if (x.isString()) {
            EXPECT_EQ(x.text, y.text) << here;
        } else if (!x.isArray()) {
            EXPECT_EQ(x.number, y.number) << here;
        }
    }
    // The loop above passes over arrays, because text and binary store them differently. Decoded
    // to doubles, a compressed list and a written one must be equal number for number.
    if (!a.values.empty() && a.values[0].isArray()) {
        auto x = numbersOf(a);
        auto y = numbersOf(b);
        ASSERT_TRUE(x.ok() && y.ok()) << here;
        EXPECT_EQ(x.value(), y.value()) << here;
    }
    ASSERT_EQ(a.children.size(), b.children.size()) << here;
    for (std::size_t c = 0; c < a.children.size(); ++c) expectSameTree(a.children[c], b.children[c], here);
}

TEST(FbxReadingTest, EveryEncodingReadsToTheSameTree) {
    // One node list goes into every encoding, so names are spelled alike and raw strings can be
    // compared without decoding them.
    const std::vector<Node> nodes = fbxfixture::rigNodes(true);
    const std::string textContent = fbxwrite::textFbx(nodes);  // documents point into their content
    auto text = parse(textContent);
    ASSERT_TRUE(text.ok()) << text.error().message;
    EXPECT_EQ(text->version, 7400u);
    // The versions lie on both sides of 7500, where the offsets in record headers grow from 32 to
    // 64 bits, and include 6100, the lowest the host reads.
    const fbxwrite::BinaryOptions binaries[] = {{7400, false}, {7400, true}, {7500, false}, {7700, true}, {6100, false}};
    for (const fbxwrite::BinaryOptions& options : binaries) {
        SCOPED_TRACE(std::to_string(options.version) + (options.compress ? " compressed" : ""));
        const std::string content = fbxwrite::binaryFbx(nodes, options);
        auto binary = parse(content);
        ASSERT_TRUE(binary.ok()) << binary.error().message;
        EXPECT_EQ(binary->version, options.version);
        ASSERT_EQ(binary->nodes.size(), text->nodes.size());
        for (std::size_t n = 0; n < text->nodes.size(); ++n) expectSameTree(binary->nodes[n], text->nodes[n], "");
    }
}

// Text the way other writers lay it out: comments, values carried over
// lines by a comma, FBX 6 lists of plain values, embedded content opening
// with a comma, bare words.
TEST(FbxReadingTest, TextLayoutsOfOtherWriters) {
    // The line breaks matter here: the list goes on after the comma that ends its line, and
    // Content's string stands a line below its name.
    const std::string text =
        "; FBX 6.1.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXVersion: 6100 ; the version\n}\n"
        "Objects:  {\n"
        "\tModel: \"Model::a\", \"Mesh\" {\n"
        "\t\tVertices: 0,0,0,1,0,0,\n\t\t\t0,1,0\n"
        "\t\tPolygonVertexIndex: 0,1,-3\n"
        "\t\tShading: T\n"
        "\t\tContent: ,\n\t\t\t\"abc\"\n"
        "\t\tEmpty: *0 {\n\t\t}\n"
        "\t}\n"
        "}\n";
    auto document = parse(text);
    ASSERT_TRUE(document.ok()) << document.error().message;
    const host::fbx::FbxNode& model = document->node("Objects")->children.at(0);
    auto points = numbersOf(*model.child("Vertices"));
    ASSERT_TRUE(points.ok()) << points.error().message;
    EXPECT_EQ(points.value(), (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    auto corners = integersOf(*model.child("PolygonVertexIndex"));
    ASSERT_TRUE(corners.ok());
    // Integers come out as stored: -3 is ~2, which marks corner 2 as the last of its polygon, and
    // the list keeps it in that form.
    EXPECT_EQ(corners.value(), (std::vector<std::int32_t>{0, 1, -3}));
    EXPECT_EQ(model.child("Shading")->values.at(0).text, "T");
    EXPECT_EQ(model.child("Content")->values.at(0).text, "abc");
    EXPECT_EQ(model.child("Empty")->values.at(0).array.count, 0u);
    EXPECT_EQ(model.child("Empty")->position, 13u) << "positions of text nodes are lines";
}

// Detection needs just the head of a file, so a cut at 64 bytes must do. Comments and a byte order
// mark are passed over until a line decides; a comment that names FBX decides by itself, and a key
// one letter short does not.
TEST(FbxReadingTest, FilesAreToldByTheirContent) {
    struct Row {
        std::string head;
        host::SceneFileKind kind;
    } rows[] = {
        {fbxfixture::rigFile(Encoding::Binary7400).substr(0, 64), host::SceneFileKind::Fbx},
        {"Kaydara FBX Binary   \x1a", host::SceneFileKind::Fbx},  // damaged: the reader says how
        {"; FBX 7.4.0 project file\n", host::SceneFileKind::Fbx},
        {"\xEF\xBB\xBF; written by hand\n;\n\nFBXHeaderExtension:  {\n", host::SceneFileKind::Fbx},
        {"; a comment\nply\n", host::SceneFileKind::Other},
        {"FBXHeaderExtensio", host::SceneFileKind::Other},
        {"{\"asset\": {}}", host::SceneFileKind::Json},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.head);
        EXPECT_EQ(host::detectSceneFileKind(row.head), row.kind);
    }
}

// The rig, read from any encoding.
class RigScene {
public:
    // A failed read is reported here and leaves scene null. node and cluster look through scene,
    // so a test must ASSERT that it is there before it asks for a node.
    explicit RigScene(const std::string& content) {
        auto read = host::readFbxScene(content, "rig.fbx");
        if (!read) {
            ADD_FAILURE() << read.error().message;
            return;
        }
        scene = std::move(read.value());
    }

    host::Node& node(const std::string& name) const {
        auto found = scene->find(name);
        EXPECT_TRUE(found.ok()) << name;
        return *found.value();
    }
    const host::SkinCluster& cluster(const std::string& name) const { return *node(name).asSkinCluster(); }

    std::unique_ptr<host::Scene> scene;
};

std::vector<std::string> listing(const host::Scene& scene) {
    std::vector<std::string> lines;
    // Transforms, joints and shapes are listed by path, which shows the hierarchy; skin clusters
    // stand outside it and have just a name.
    for (const auto& node : scene.nodes())
        lines.push_back((node->asDag() ? node->asDag()->fullPathName() : node->name()) + " " + node->typeName());
    return lines;
}

void expectPoint(const host::Point3& p, float x, float y, float z) {
    // The matrices come from turns of 90 degrees, whose cosines are not exactly 0 in floating
    // point, so coordinates are compared with a tolerance.
    EXPECT_NEAR(p.x, x, 1e-6);
    EXPECT_NEAR(p.y, y, 1e-6);
    EXPECT_NEAR(p.z, z, 1e-6);
}

// legs' skin: knee then hip, as the clusters come; weights as stored.
void expectLegsSkin(const host::SkinCluster& cluster) {
    EXPECT_EQ(cluster.geometry()->fullPathName().substr(cluster.geometry()->fullPathName().rfind('|')), "|legsShape");
    ASSERT_EQ(cluster.influences().size(), 2u);
    EXPECT_EQ(cluster.influences()[0]->name(), "knee");
    EXPECT_EQ(cluster.influences()[1]->name(), "hip");
    // Vertex 2 has 1.25 in total and must keep it: weights are neither normalized nor clamped on
    // the way in. These values are exact as floats, so EXPECT_EQ is enough.
    const float knee[6] = {0, 0.5f, 1.25f, 0, 0.5f, 1};
    const float hip[6] = {1, 0.5f, 0, 1, 0.5f, 0};
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(cluster.weights().weight(v, 0), knee[v]) << "vertex " << v;
        EXPECT_EQ(cluster.weights().weight(v, 1), hip[v]) << "vertex " << v;
    }
    // Four of each bone's six weights are not zero, which makes 8; zeros take no entry.
    EXPECT_EQ(cluster.weights().entryCount(), 8u);
    const host::Mesh& legs = cluster.geometry()->mesh();
    ASSERT_EQ(legs.vertexCount(), 6);
    // The geometric translation of 0.5 is not baked into the points: point 5 keeps z 0, and the
    // shape's matrix carries the offset.
    expectPoint(legs.points()[5], 2, 1, 0);
    EXPECT_EQ(facesOf(legs), (std::vector<std::vector<int>>{{0, 1, 4, 3}, {1, 2, 5, 4}}));
}

// The rig as it is stored, with the colours' note and any notes of a
// variant (each found in one of them).
void expectTheRig(const RigScene& rig, const std::vector<std::string>& moreNotes = {}) {
    ASSERT_TRUE(rig.scene);
    // Parents first, in the order of the file's models; shapes under
    // their models; the clusters last, in the order of their skins.
    EXPECT_EQ(listing(*rig.scene),
              (std::vector<std::string>{"|rig transform", "|rig|hip joint", "|rig|hip|knee joint",
                                        "|rig|hip|knee|foot transform", "|rig|belt transform",
                                        "|rig|belt|beltShape mesh", "|legs transform", "|legs|legsShape mesh",
                                        "|prop transform", "|prop|propShape mesh", "skinCluster1 skinCluster",
                                        "skinCluster2 skinCluster"}));
    expectLegsSkin(rig.cluster("skinCluster1"));
    const host::SkinCluster& belt = rig.cluster("skinCluster2");
    EXPECT_EQ(belt.geometry()->name(), "beltShape");
    ASSERT_EQ(belt.influences().size(), 1u);
    // Compared as pointers: hip is one node that both clusters refer to, not two copies alike. The
    // belt has it as influence 0, the legs as influence 1.
    EXPECT_EQ(belt.influences()[0], rig.cluster("skinCluster1").influences()[1]) << "one hip for both skins";
    EXPECT_EQ(belt.weights().weight(1, 0), 0.75f);
    EXPECT_EQ(belt.weights().weight(2, 0), -0.25f);

    const host::Mesh& prop = rig.node("propShape").asMesh()->mesh();
    EXPECT_EQ(prop.faceCount(), 1) << "the two-corner polygon is no face";
    EXPECT_EQ(prop.color(0), MColor(1, 0, 0, 1));
    EXPECT_EQ(prop.color(2), MColor(0, 0.5f, 1, 0.25f));
    EXPECT_EQ(prop.coloredVertexCount(), 4);
    // The legs have colours in the file, but per polygon corner; they are left out and give the
    // note checked below.
    EXPECT_EQ(rig.node("legsShape").asMesh()->mesh().coloredVertexCount(), 0);
    const std::vector<std::string> notes = rig.scene->takeNotes();
    // The count is exact, so a variant that sets off a note its caller does not list fails here.
    ASSERT_EQ(notes.size(), 1 + moreNotes.size()) << (notes.empty() ? "" : notes.back());
    const auto noted = [&](const std::string& fragment) {
        return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(fragment) != n.npos; });
    };
    EXPECT_TRUE(noted("rig.fbx: Geometry 'legs' at byte ") || noted("rig.fbx: Geometry 'legs' at line "));
    EXPECT_TRUE(noted(": its vertex colours are given per polygon corner"));
    for (const std::string& fragment : moreNotes) EXPECT_TRUE(noted(fragment)) << fragment;
    expectPoint(rig.scene->upDirection(), 0, 0, 1);

    // rig: T(0 0 1) and the template's scale 2; hip turns 90 degrees
    // about Z; knee turns about Z, then X (ZYX), from T(1 0 0).
    const host::DagNode& knee = *rig.node("knee").asDag();
    // (1 0 0) turns about Z to (0 1 0), then about X to (0 0 1), and the translation makes it (1 0
    // 1). With X turned first it would end at (1 1 0), so the rotation order is tested too.
    expectPoint(knee.localMatrix().transformPoint({1, 0, 0}), 1, 0, 1);
    // The hip turns (1 0 1) to (0 1 1); the rig doubles that to (0 2 2) and adds (0 0 1).
    expectPoint(knee.worldMatrix().transformPoint({1, 0, 0}), 0, 2, 3);
    expectPoint(rig.node("legsShape").asDag()->worldMatrix().transformPoint({1, 1, 0}), 1, 1, 0.5);
    // A geometric transform applies to the model's own shape and not to its children, so it must
    // not show up in the model's matrix.
    EXPECT_TRUE(rig.node("legs").asDag()->localMatrix().isIdentity());
}

TEST(FbxReadingTest, TheRigComesInAsStoredFromEveryEncoding) {
    for (Encoding encoding : {Encoding::Binary7400, Encoding::Binary7400Compressed, Encoding::Binary7500, Encoding::Text7400}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        expectTheRig(RigScene(fbxfixture::rigFile(encoding)));
    }
}

TEST(FbxReadingTest, FbxSixOneComesInLikeSeven) {
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        const RigScene rig(fbxfixture::sixOneRigFile(text));
        ASSERT_TRUE(rig.scene);
        EXPECT_EQ(listing(*rig.scene),
                  (std::vector<std::string>{"|rig transform", "|rig|hip joint", "|rig|hip|knee joint", "|legs transform",
                                            "|legs|legsShape mesh", "skinCluster1 skinCluster"}));
        expectLegsSkin(rig.cluster("skinCluster1"));
        const host::DagNode& knee = *rig.node("knee").asDag();
        // As in the version 7 rig but without the scale of 2: (0 1 1) plus the rig's (0 0 1).
        expectPoint(knee.worldMatrix().transformPoint({1, 0, 0}), 0, 1, 2);
        expectPoint(rig.node("legsShape").asDag()->worldMatrix().transformPoint({1, 1, 0}), 1, 1, 0.5);
        expectPoint(rig.scene->upDirection(), 0, 1, 0);
    }
}

// Links given twice, or a geometry that two models share, make nothing be
// read twice: the shape stands under the first model, with a note.
TEST(FbxReadingTest, EachObjectIsReadOnceUnderItsFirstParent) {
    std::vector<Node> nodes = fbxfixture::rigNodes(false);
    // Geometry 301, the belt's, gets the foot as a second model. This link comes last in the file,
    // so the belt stays the first.
    nodes.back().children.push_back(Node{"C", {fbxwrite::S("OO"), fbxwrite::L(301), fbxwrite::L(103)}, {}});
    // The knee's cluster is linked to the legs' skin again. A repeated link must neither double
    // the weights nor give a note, as the count of two below shows.
    nodes.back().children.push_back(Node{"C", {fbxwrite::S("OO"), fbxwrite::L(401), fbxwrite::L(400)}, {}});
    const RigScene rig(fbxwrite::binaryFbx(nodes));
    ASSERT_TRUE(rig.scene);
    EXPECT_TRUE(rig.node("foot").asDag()->children().empty());
    expectLegsSkin(rig.cluster("skinCluster1"));
    const std::vector<std::string> notes = rig.scene->takeNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("Geometry 'belt' at byte "), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find(": several models share it; its shape stands under the first, 'belt', only"), std::string::npos)
        << notes[0];
}

Node* findNode(std::vector<Node>& nodes, const std::function<bool(const Node&)>& match) {
    // Depth first, a node before its children, and the first match wins. The pointer leads into
    // the vectors, so it is void once a vector on the way to the node is resized.
    for (Node& node : nodes) {
        if (match(node)) return &node;
        if (Node* inner = findNode(node.children, match)) return inner;
    }
    return nullptr;
}

// The rig with one change made to the object of that id.
std::vector<Node> rigWith(std::int64_t id, const std::function<void(Node&)>& change, bool text = false) {
    std::vector<Node> nodes = fbxfixture::rigNodes(text);
    // Objects carry their 64-bit id as the first value. Links hold the same ids, so records named
    // C are passed over.
    Node* object = findNode(nodes, [&](const Node& n) {
        return n.name != "C" && !n.values.empty() && n.values[0].type == 'L' && n.values[0].integer == id;
    });
    EXPECT_NE(object, nullptr);
    if (object) change(*object);
    return nodes;
}

Node& childNamed(Node& node, const std::string& name) {
    // Looks at direct children and takes the first of that name. Without one it reports a failure
    // and gives the node itself, since a reference must refer to something.
    for (Node& child : node.children)
        if (child.name == name) return child;
    ADD_FAILURE() << "no " << name;
    return node;
}

// The rig with its legs' clusters given these Transforms (knee's, hip's).
std::vector<Node> rigWithLegsBound(const std::vector<double>& knee, const std::vector<double>& hip, bool text) {
    std::vector<Node> nodes = fbxfixture::rigNodes(text);
    for (auto [id, transform] : {std::pair{401, &knee}, std::pair{402, &hip}}) {
        // Before C++20 a lambda cannot capture a structured binding as it is, so id is copied into
        // a capture of its own.
        Node* cluster = findNode(nodes, [id = id](const Node& n) {
            return n.name == "Deformer" && !n.values.empty() && n.values[0].integer == id;
        });
        if (!cluster) {
            ADD_FAILURE() << "no cluster " << id;
            continue;
        }
        for (Node& child : cluster->children)
            if (child.name == "Transform") child.values[0].numbers = *transform;
    }
    return nodes;
}

// A skinned mesh stands where its clusters put it: bone world times
// Transform (the mesh in the bone's space at bind) times the geometric
// transform. The rig stands at bind, so its meshes stand where their
// models do (TheRigComesInAsStoredFromEveryEncoding, with no note); bound
// elsewhere, legs go there; with one bone moved since bind, legs stay
// where their model puts them, with a note.
TEST(FbxReadingTest, ASkinnedMeshStandsWhereItsClustersPutIt) {
    // legs at T(0 3 0) at bind, in the knee's and the hip's space.
    const std::vector<double> kneeSpace = {0, 0, 0.5, 0, 0, -0.5, 0, 0, 0.5, 0, 0, 0, -0.5, -0.5, 0, 1};
    // Row vectors, with the translation in the last row. The hip's world turns 90 degrees about Z,
    // doubles and adds (0 0 1). Its inverse takes the legs' origin (0 3 0) to (0 3 -1), halves it
    // to (0 1.5 -0.5) and turns it back to (1.5 0 -0.5).
    const std::vector<double> hipSpace = {0, -0.5, 0, 0, 0.5, 0, 0, 0, 0, 0, 0.5, 0, 1.5, 0, -0.5, 1};
    struct Row {
        const char* what;
        const std::vector<double>& knee;
        const std::vector<double>& hip;
        host::Point3 corner;  // where legs' point (1 1 0) stands, after its geometric T(0 0 0.5)
        bool noted;
    };
    // In the first row both clusters agree on T(0 3 0), so the corner (1 1 0) rises by 3 in y and
    // by the geometric 0.5 in z. In the second the hip keeps the fixture's matrix, and the two
    // clusters disagree.
    const Row rows[] = {
        {"bound elsewhere", kneeSpace, hipSpace, {1, 4, 0.5f}, false},
        {"the knee moved since bind", kneeSpace, fbxfixture::kLegsInHipSpace, {1, 1, 0.5f}, true},
    };
    for (const Row& row : rows) {
        for (bool text : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (text ? ", text" : ", binary"));
            const std::vector<Node> nodes = rigWithLegsBound(row.knee, row.hip, text);
            const RigScene rig(text ? fbxwrite::textFbx(nodes) : fbxwrite::binaryFbx(nodes));
            ASSERT_TRUE(rig.scene);
            const host::DagNode& legs = *rig.node("legsShape").asDag();
            expectPoint(legs.worldMatrix().transformPoint({1, 1, 0}), row.corner.x, row.corner.y, row.corner.z);
            EXPECT_TRUE(rig.node("legs").asDag()->localMatrix().isIdentity()) << "the model keeps its own placement";
            expectPoint(rig.node("beltShape").asDag()->worldMatrix().transformPoint({1, 0, 0}), 2, 0, 1);
            const std::vector<std::string> notes = rig.scene->takeNotes();
            ASSERT_EQ(notes.size(), row.noted ? 2u : 1u) << "and the colours' note";
            if (row.noted) {
                // rfind with position 0 matches at the start of the string and nowhere else, so
                // the note must open with this text.
                EXPECT_EQ(notes[1].rfind("rig.fbx: Deformer 'legsSkin' at ", 0), 0u) << notes[1];
                EXPECT_NE(notes[1].find(": its skin's joints put it in different places (the file's pose is not its "
                                        "bind pose); it is drawn as stored, not posed"),
                          std::string::npos)
                    << notes[1];
            }
        }
    }
}

// ---- Files as other writers make them --------------------------------------

Node* objectOf(std::vector<Node>& nodes, std::int64_t id) {
    // The pointer is null where no object has the id. It leads into nodes, so it must be used
    // before the list that holds the object grows.
    return findNode(nodes, [&](const Node& n) {
        return n.name != "C" && !n.values.empty() && n.values[0].type == 'L' && n.values[0].integer == id;
    });
}

// The rig as other writers lay it out reads as the rig: each row changes
// how the file says it, not what it says.
TEST(FbxReadingTest, OtherWritersLayoutsOfTheRigComeInAlike) {
    using fbxwrite::BinaryOptions;
    using fbxwrite::TextOptions;
    const auto binary = [](const BinaryOptions& options) { return fbxwrite::binaryFbx(fbxfixture::rigNodes(false), options); };
    const auto text = [](const TextOptions& options) { return fbxwrite::textFbx(fbxfixture::rigNodes(true), options); };
    // Properties the host never reads, in values of every kind.
    const auto withUnused = [](bool isText, std::vector<fbxwrite::Value> values) {
        std::vector<Node> nodes = fbxfixture::rigNodes(isText);
        Node& properties = childNamed(*objectOf(nodes, 100), "Properties70");
        properties.children.push_back(fbxwrite::property("Unused", "Number", std::move(values)));
        // Byte values, one negative and one above 127. A reader that took the wrong size for them
        // would misread the records that follow.
        objectOf(nodes, 300)->children.push_back(Node{"Flags", {fbxwrite::byte('Z', -3), fbxwrite::byte('B', 200)}, {}});
        return nodes;
    };
    // A property given twice: the last counts.
    const auto twice = [](bool isText) {
        std::vector<Node> nodes = fbxfixture::rigNodes(isText);
        auto& list = childNamed(*objectOf(nodes, 100), "Properties70").children;
        // The extra translation goes in front of the real one, so a reader that kept the first
        // would put the rig at (9 9 9).
        list.insert(list.begin(), fbxwrite::property("Lcl Translation", "Lcl Translation",
                                                     {fbxwrite::D(9), fbxwrite::D(9), fbxwrite::D(9)}));
        return nodes;
    };
    // Comments where a list of numbers goes on.
    std::string commented = text({});
    const std::size_t items = commented.find("a: ", commented.find("Vertices:"));
    // The brace and the quote would end the list or open a string if the reader looked for them
    // before dropping comments. The line break is needed, as a comment runs to the end of its
    // line.
    commented.insert(commented.find(',', items) + 1, " ; a comment, with } and \" in it\n\t\t\t");
    commented.insert(items + 3, "; the points\n\t\t\t");

    // The options in these rows go by position. For a binary file they are version, compression,
    // byte order and the records written with end offset 0; for text, the second puts commas at
    // the start of a line and the third names the nodes whose values move down a line.
    struct Row {
        std::string what;
        std::string content;
    } rows[] = {
        {"big-endian 7.4, compressed", binary({7400, true, true})},
        {"big-endian 7.5", binary({7500, false, true})},
        {"leaf records with end offset 0", binary({7400, true, false, {"Version", "GeometryVersion", "Count", "C", "P"}})},
        {"leaf records with end offset 0, 7.5", binary({7500, false, false, {"Version", "C"}})},
        {"unused bytes (Z, B) and numbers", fbxwrite::binaryFbx(withUnused(false, {fbxwrite::byte('B', 1), fbxwrite::D(2)}))},
        {"unused non-finite numbers in text",
         fbxwrite::textFbx(withUnused(true, {fbxwrite::W("1.#INF"), fbxwrite::W("-1.#IND"), fbxwrite::W("nan"),
                                             fbxwrite::W("1.#QNAN0"), fbxwrite::W("-inf")}))},
        {"a property given twice", fbxwrite::binaryFbx(twice(false))},
        {"a property given twice, text", fbxwrite::textFbx(twice(true))},
        {"lists wrapped with the comma starting the line", text({false, true})},
        {"values on the line after their name", text({false, false, {"Vertices", "Indexes", "Weights", "C", "UpAxis", "P"}})},
        {"comments inside an array", commented},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        expectTheRig(RigScene(row.content));
    }
}

// What a test expects of the column, derived from the data it wrote:
// every control point in order, the polygons as corner lists, and each
// bone's nonzero weights by point.
void expectTheColumn(const host::Scene& scene) {
    const fbxfixture::SkinnedColumn& column = fbxfixture::skinnedColumn();
    const host::SkinCluster& cluster = *scene.find("skinCluster1").value()->asSkinCluster();
    const host::Mesh& mesh = cluster.geometry()->mesh();
    // points is a flat list of x, y, z, so the mesh must have a third as many vertices; the loop
    // below relies on it.
    ASSERT_EQ(static_cast<std::size_t>(mesh.vertexCount()) * 3, column.points.size());
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        const std::size_t at = 3 * static_cast<std::size_t>(v);
        expectPoint(mesh.points()[v], static_cast<float>(column.points[at]), static_cast<float>(column.points[at + 1]),
                    static_cast<float>(column.points[at + 2]));
    }
    // Starts with one open polygon. A negative corner closes it and opens the next: 0, 1, -3 gives
    // {0, 1, 2} and a new empty list, since ~-3 is 2.
    std::vector<std::vector<int>> polygons(1);
    for (std::int64_t corner : column.polygons) {
        polygons.back().push_back(static_cast<int>(corner < 0 ? ~corner : corner));
        if (corner < 0) polygons.emplace_back();
    }
    // Closing the last polygon has opened one more; it is empty and goes.
    polygons.pop_back();
    EXPECT_EQ(facesOf(mesh), polygons);
    ASSERT_EQ(cluster.influences().size(), column.clusters.size());
    std::size_t entries = 0;
    for (std::size_t c = 0; c < column.clusters.size(); ++c) {
        const auto& stored = column.clusters[c];
        EXPECT_EQ(cluster.influences()[c]->name(), stored.bone);
        // Points that the bone's cluster does not list must weigh 0, so the check covers the whole
        // mesh and not just the stored indexes.
        std::vector<float> expected(static_cast<std::size_t>(mesh.vertexCount()), 0.0f);
        for (std::size_t k = 0; k < stored.indexes.size(); ++k)
            expected[static_cast<std::size_t>(stored.indexes[k])] = static_cast<float>(stored.weights[k]);
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            EXPECT_EQ(cluster.weights().weight(v, static_cast<int>(c)), expected[static_cast<std::size_t>(v)])
                << stored.bone << ", point " << v;
            // The comparison counts as 0 or 1. A weight stored as 0 in the file adds nothing, and
            // the skin cluster must hold no entry for it either.
            entries += expected[static_cast<std::size_t>(v)] != 0.0f;
        }
    }
    EXPECT_EQ(cluster.weights().entryCount(), entries);
    expectPoint(scene.find("upper").value()->asDag()->worldMatrix().transformPoint({0, 0, 0}), 0, 0, 2);
}

// FBX 6.1 text as the format's own library wrote it until about 2019:
// lists of plain values, wrapped with the comma at the start of the next
// line; and with a Takes section whose keys start on the line after their
// name, as Blender 2.79 writes it.
TEST(FbxReadingTest, SixOneTextAsItsLibraryWroteItComesInAsStored) {
    fbxwrite::TextOptions libraryStyle{true, true, {"Key"}, "; FBX 6.1.0 project file"};
    fbxwrite::TextOptions trailing = libraryStyle;
    trailing.leadingCommas = false;
    struct Row {
        std::string what;
        std::string content;
    } rows[] = {
        {"leading commas", fbxwrite::textFbx(fbxfixture::sixOneColumnNodes(false), libraryStyle)},
        {"leading commas and takes", fbxwrite::textFbx(fbxfixture::sixOneColumnNodes(true), libraryStyle)},
        {"trailing commas and takes", fbxwrite::textFbx(fbxfixture::sixOneColumnNodes(true), trailing)},
        {"binary 6.1 and takes", fbxwrite::binaryFbx(fbxfixture::sixOneColumnNodes(true), {6100, false})},
        {"big-endian binary 6.1", fbxwrite::binaryFbx(fbxfixture::sixOneColumnNodes(false), {6100, true, true})},
    };
    // This check and the next look at the written text itself: if the writer stopped producing the
    // layout, the rows would pass without testing it.
    ASSERT_NE(rows[1].content.find("\n\t\t\t,"), std::string::npos) << "a line starts with its comma";
    ASSERT_NE(rows[1].content.find("Key: \n"), std::string::npos) << "keys below their name";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto scene = host::readFbxScene(row.content, "column.fbx");
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        expectTheColumn(*scene.value());
        EXPECT_EQ(scene.value()->takeNotes(), std::vector<std::string>{});
    }
}

// &quot; is how FBX text puts a quote in a name; the other escapes too.
TEST(FbxReadingTest, EscapesInTextNamesAreDecoded) {
    std::vector<Node> nodes = fbxfixture::rigNodes(true);
    // The last escape is an escaped ampersand followed by "quot;" and must come out as the text
    // &quot;. A reader that decoded twice, or took the ampersands first, would turn it into a
    // quote.
    objectOf(nodes, 100)->values[1] = fbxwrite::S("Model::rig &quot;A&quot; &amp; &lt;b&gt; &apos;c&apos; &amp;quot;");
    const RigScene rig(fbxwrite::textFbx(nodes));
    ASSERT_TRUE(rig.scene);
    const host::DagNode& hip = *rig.node("hip").asDag();
    EXPECT_EQ(hip.parent()->name(), "rig \"A\" & <b> 'c' &quot;");
}

// FBX 6 links objects by name: of two with one name, links go to the
// first, as other readers take it; the second stands alone.
TEST(FbxReadingTest, FbxSixLinksATwiceUsedNameToItsFirstObject) {
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        std::vector<Node> nodes = fbxfixture::sixOneRigNodes();
        Node& objects = nodes[1];
        // A copy and not a reference, since the insert below moves the elements.
        Node second = objects.children[2];  // knee
        second.children.clear();
        // Right behind the first knee, so the order of the objects decides which one the links
        // mean.
        objects.children.insert(objects.children.begin() + 3, second);
        const RigScene rig(text ? fbxwrite::textFbx(nodes) : fbxwrite::binaryFbx(nodes, {6100, false}));
        ASSERT_TRUE(rig.scene);
        expectLegsSkin(rig.cluster("skinCluster1"));
        // The path shows which knee was taken: the first is linked under the hip, while the second
        // has no link that reaches it.
        EXPECT_EQ(rig.cluster("skinCluster1").influences()[0]->fullPathName(), "|rig|hip|knee");
        const std::vector<std::string> notes = rig.scene->takeNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].rfind("rig.fbx: Model 'knee' at ", 0), 0u) << notes[0];
        EXPECT_NE(notes[0].find(": it has the same name as the object at "), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find(", and the file links objects by name: its links go to that one"), std::string::npos);
    }
}

// A geometry with nothing to draw beside good ones is left out, with its
// skin, and a note names it; the rest of the file comes in as it is.
TEST(FbxReadingTest, EmptyGeometriesAreLeftOutWithANote) {
    using fbxwrite::L;
    using fbxwrite::S;
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        std::vector<Node> nodes = fbxfixture::rigNodes(text);
        Node& objects = nodes[3];
        Node& links = nodes[4];
        const auto name = [&](const std::string& n, const std::string& kind) {
            // Text names put the kind first, with two colons; binary names put it last, behind a
            // zero byte and a one byte. The length is given because the zero byte would end the
            // literal.
            return S(text ? kind + "::" + n : n + std::string("\0\1", 2) + kind);
        };
        // Adds a model at the root, which is id 0, with a geometry below it, both named n; the
        // arrays decide what the geometry lacks.
        const auto mesh = [&](std::int64_t model, std::int64_t geometry, const std::string& n, std::vector<Node> arrays) {
            objects.children.push_back(Node{"Model", {L(model), name(n, "Model"), S("Mesh")}, {}});
            objects.children.push_back(Node{"Geometry", {L(geometry), name(n, "Geometry"), S("Mesh")}, std::move(arrays)});
            links.children.push_back(Node{"C", {S("OO"), L(model), L(0)}, {}});
            links.children.push_back(Node{"C", {S("OO"), L(geometry), L(model)}, {}});
        };
        // Three ways to have nothing to draw: no Vertices at all, a single polygon of two corners,
        // and lists that are there but empty.
        mesh(203, 303, "hollow", {Node{"GeometryVersion", {fbxwrite::I(124)}, {}}});
        mesh(204, 304, "flat", {Node{"Vertices", {fbxwrite::doubles({0, 0, 0, 1, 0, 0})}, {}},
                                Node{"PolygonVertexIndex", {fbxwrite::ints({0, ~1})}, {}}});
        mesh(205, 305, "bare", {Node{"Vertices", {fbxwrite::doubles({})}, {}},
                                Node{"PolygonVertexIndex", {fbxwrite::ints({})}, {}}});
        // A skin on the empty one, its cluster on hip.
        objects.children.push_back(Node{"Deformer", {L(420), name("bareSkin", "Deformer"), S("Skin")}, {}});
        objects.children.push_back(Node{"Deformer", {L(421), name("bare", "SubDeformer"), S("Cluster")},
                                        {Node{"Indexes", {fbxwrite::ints({0})}, {}},
                                         Node{"Weights", {fbxwrite::doubles({1})}, {}}}});
        // Skin to geometry, cluster to skin, bone to cluster: the chain is complete, so the skin
        // is left out for its empty geometry and not for a missing link.
        for (auto [child, parent] : {std::pair{420, 305}, std::pair{421, 420}, std::pair{101, 421}})
            links.children.push_back(Node{"C", {S("OO"), L(child), L(parent)}, {}});

        const RigScene rig(text ? fbxwrite::textFbx(nodes) : fbxwrite::binaryFbx(nodes));
        ASSERT_TRUE(rig.scene);
        expectLegsSkin(rig.cluster("skinCluster1"));
        // The rig's own skins are skinCluster1 and skinCluster2, so a third would take this name.
        EXPECT_FALSE(rig.scene->find("skinCluster3").ok());
        for (const char* model : {"hollow", "flat", "bare"}) {
            SCOPED_TRACE(model);
            EXPECT_EQ(rig.node(model).typeName(), "transform");
            EXPECT_TRUE(rig.node(model).asDag()->children().empty());
        }
        const std::vector<std::string> notes = rig.scene->takeNotes();
        // The colours' note and one for each added geometry, in the order they were added; the
        // skin left out gets no note of its own.
        ASSERT_EQ(notes.size(), 4u);
        const std::string at = text ? "' at line " : "' at byte ";
        EXPECT_NE(notes[1].find("Geometry 'hollow" + at), std::string::npos) << notes[1];
        EXPECT_NE(notes[1].find(": it has no Vertices; it is left out"), std::string::npos) << notes[1];
        EXPECT_NE(notes[2].find("Geometry 'flat" + at), std::string::npos) << notes[2];
        EXPECT_NE(notes[2].find(": none of its polygons has three corners; it is left out"), std::string::npos) << notes[2];
        EXPECT_NE(notes[3].find("Geometry 'bare" + at), std::string::npos) << notes[3];
        EXPECT_NE(notes[3].find(": its Vertices are empty; it is left out, and its skin with it"), std::string::npos)
            << notes[3];
    }
}

// A cluster whose matrices are all zeros (as some writers leave them)
// cannot place the mesh: the skin's other clusters do, or its node; a note
// says so where the cluster weighs anything.
TEST(FbxReadingTest, ASingularClusterMatrixPlacesNothing) {
    const std::vector<double> zeros(16, 0.0);
    const auto zeroed = [&](std::vector<Node>& nodes, std::int64_t cluster, const char* matrix) {
        childNamed(*objectOf(nodes, cluster), matrix).values[0].numbers = zeros;
    };
    struct Row {
        const char* what;
        std::function<void(std::vector<Node>&)> change;
        std::vector<std::string> notes;  // after the colours' note
    } rows[] = {
        {"knee's Transform, hip places the legs", [&](std::vector<Node>& n) { zeroed(n, 401, "Transform"); },
         {"Deformer 'knee' at "}},
        {"both of knee's matrices", [&](std::vector<Node>& n) {
             // Both matrices are singular, yet the cluster gives a single note, about Transform.
             zeroed(n, 401, "Transform");
             zeroed(n, 401, "TransformLink");
         }, {": its Transform is singular (it flattens space), so the cluster cannot place the mesh"}},
        {"every cluster's: the legs stand by their node", [&](std::vector<Node>& n) {
             // The two clusters lose a different matrix, and one is enough to rule a cluster out;
             // with neither left, the node places the mesh.
             zeroed(n, 401, "TransformLink");
             zeroed(n, 402, "Transform");
         }, {": its TransformLink is singular", "Deformer 'hip' at "}},
        {"a cluster that weighs nothing says nothing", [&](std::vector<Node>& n) {
             zeroed(n, 401, "Transform");
             // With its four weights at 0 the knee moves nothing, so its singular matrix does not
             // matter and just the colours' note remains.
             childNamed(*objectOf(n, 401), "Weights").values[0].numbers.assign(4, 0.0);
         }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Node> nodes = fbxfixture::rigNodes(false);
        row.change(nodes);
        const RigScene rig(fbxwrite::binaryFbx(nodes));
        ASSERT_TRUE(rig.scene);
        // The same corner for each row: the rig stands at bind, so the hip's cluster and the legs'
        // node agree on the place.
        expectPoint(rig.node("legsShape").asDag()->worldMatrix().transformPoint({1, 1, 0}), 1, 1, 0.5);
        const std::vector<std::string> notes = rig.scene->takeNotes();
        ASSERT_EQ(notes.size(), 1 + row.notes.size());
        for (std::size_t n = 0; n < row.notes.size(); ++n) {
            EXPECT_NE(notes[n + 1].find(row.notes[n]), std::string::npos) << notes[n + 1];
            EXPECT_NE(notes[n + 1].find("the mesh stands where the skin's other clusters put it, or without them where "
                                        "its node does"),
                      std::string::npos)
                << notes[n + 1];
        }
    }
}

// A model linked to two parents stands under the first the file links,
// whichever they are; a link to itself is left out; each with a note.
TEST(FbxReadingTest, AModelStandsUnderItsFirstParent) {
    std::vector<Node> nodes = fbxfixture::rigNodes(false);
    auto& links = nodes.back().children;
    const auto link = [](std::int64_t child, std::int64_t parent) {
        return Node{"C", {fbxwrite::S("OO"), fbxwrite::L(child), fbxwrite::L(parent)}, {}};
    };
    links.push_back(link(201, 0));    // belt: under rig first, then the root
    links.push_back(link(202, 101));  // prop: at the root first, then under hip
    links.push_back(link(103, 103));  // foot: under itself
    const RigScene rig(fbxwrite::binaryFbx(nodes));
    // The extra links must change nothing but the notes, so the whole rig is checked as stored.
    expectTheRig(rig, {"Model 'foot' at byte ", "Model 'belt' at byte ", "Model 'prop' at byte "});
    // expectTheRig has taken the notes of the first scene, so the file is read again for their
    // full text and order.
    const std::vector<std::string> notes = [&] {
        const RigScene again(fbxwrite::binaryFbx(nodes));
        return again.scene->takeNotes();
    }();
    // The link to itself comes first, then the two models with two parents, and the colours' note
    // last.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_NE(notes[0].find(": it is linked to itself as its parent; that link is left out"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find(": it is linked to 2 parents; it stands under the first, 'rig', not under the scene's root"),
              std::string::npos)
        << notes[1];
    EXPECT_NE(notes[2].find(": it is linked to 2 parents; it stands under the first, the scene's root, not under 'hip'"),
              std::string::npos)
        << notes[2];
}

// ---- Broken files ----------------------------------------------------------

template <typename T>
void poke(std::string& bytes, std::size_t at, T value) {
    // The bytes are copied because a field may start at an odd offset, where a typed pointer would
    // be misaligned. They go in the machine's own order, which matches these files on a
    // little-endian machine.
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

std::uint32_t peek32(const std::string& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Where the first property of the node record named `name` starts (its
// type code), found by the name's length byte and text.
std::size_t propertiesOf(const std::string& bytes, const std::string& name) {
    // The length byte keeps a longer name that ends in this one from matching: GeometryVersion
    // does not pass for Version. The first hit counts.
    const std::size_t at = bytes.find(static_cast<char>(name.size()) + name);
    EXPECT_NE(at, std::string::npos) << name;
    return at + 1 + name.size();
}

// Where the node record named `name` starts (13-byte headers: before 7500).
std::size_t recordOf(const std::string& bytes, const std::string& name) { return propertiesOf(bytes, name) - name.size() - 13; }

std::string nestedText(int depth) {
    // The braces stay open: the depth must be refused on the way in, before the end of the file
    // shows that they are not closed.
    std::string text = fbxwrite::textFbx({fbxfixture::header(7400)});
    for (int d = 0; d < depth; ++d) text += "deep: {\n";
    return text;
}

std::string nested(int depth) {
    Node node{"deep", {}, {}};
    // Built from the inside out; each round wraps the node made so far in one more, so depth 80
    // gives 80 records in one another.
    for (int d = 1; d < depth; ++d) node = Node{"deep", {}, {node}};
    return fbxwrite::binaryFbx({fbxfixture::header(7400), node});
}

struct BrokenFbx {
    std::string what;
    std::string content;
    std::string error;  // after "<path>: "
};

std::vector<BrokenFbx> brokenFiles() {
    const std::string rig = fbxfixture::rigFile(Encoding::Binary7400);
    const std::string packed = fbxfixture::rigFile(Encoding::Binary7400Compressed);
    const std::size_t objects = recordOf(rig, "Objects");
    const std::size_t vertices = propertiesOf(rig, "Vertices");  // 'd', count, encoding, stored bytes, data
    const std::size_t packedVertices = propertiesOf(packed, "Vertices");
    std::vector<BrokenFbx> rows;
    const auto at = [](std::size_t byte) { return std::to_string(byte); };

    // Header and name take 20 bytes, so the cut falls 20 bytes into the first child, and the error
    // is about Objects' own end offset, which is read before the child.
    const std::size_t cut = objects + 40;
    rows.push_back({"cut short", rig.substr(0, cut),
                    "node 'Objects' at byte " + at(objects) + ": its end offset " +
                        at(peek32(rig, objects)) + " lies beyond the file (" +
                        at(cut) + " bytes)"});
    {
        std::string bytes = rig;
        // 13 bytes of header and the 7 letters of Objects, which has no properties, lead to its
        // first child.
        const std::size_t firstChild = objects + 13 + 7;
        const auto parentEnd = peek32(rig, objects);
        // A record opens with its 32-bit end offset; one byte past the parent's end is enough.
        poke<std::uint32_t>(bytes, firstChild, parentEnd + 1);
        rows.push_back({"a child past its parent", bytes,
                        "node 'Model' at byte " + at(firstChild) + ": its end offset " + at(parentEnd + 1) +
                            " lies beyond the end of its parent (byte " + at(parentEnd) + ")"});
    }
    {
        std::string bytes = rig;
        // The property count follows the end offset, 4 bytes in. The size of the property list
        // stays 0, hence the 0 bytes in the message.
        poke<std::uint32_t>(bytes, objects + 4, 1000000000);
        rows.push_back({"a huge property count", bytes,
                        "node 'Objects' at byte " + at(objects) + ": 1000000000 properties cannot fit in 0 bytes"});
    }
    {
        std::string bytes = rig;
        // The count is behind the one-byte type code. 2147483647 doubles of 8 bytes make
        // 17179869176, which needs more than 32 bits; the 144 bytes stored are 6 points of 3
        // doubles.
        poke<std::uint32_t>(bytes, vertices + 1, 0x7fffffff);
        rows.push_back({"a huge plain array", bytes, ": property 1 (an array of 2147483647 'd') needs 17179869176 bytes but holds 144"});
    }
    {
        std::string bytes = packed;
        // No packing gets this many doubles into the stored bytes, so the error is about the size
        // and not about the data.
        poke<std::uint32_t>(bytes, packedVertices + 1, 0xffffffff);
        rows.push_back({"a huge compressed array", bytes, ": property 1 (an array of 4294967295 'd') cannot inflate from "});
    }
    {
        std::string bytes = packed;
        // Type code, count, encoding and stored size take 1 + 4 + 4 + 4 = 13 bytes, so this clears
        // the two header bytes of the zlib stream, the first of which gives the method.
        poke<std::uint16_t>(bytes, packedVertices + 13, 0);
        rows.push_back({"bad zlib", bytes, "Vertices: its compressed bytes are not valid zlib data (unknown compression method)"});
    }
    {
        std::string bytes = packed;
        // 15 doubles are 120 bytes, and the 21 tried next are 168: one point less and one point
        // more than the 144 bytes in the stream.
        poke<std::uint32_t>(bytes, packedVertices + 1, 15);
        rows.push_back({"an array that inflates to more than it declares", bytes,
                        "Vertices: it inflates to more than its declared 120 bytes"});
        bytes = packed;
        poke<std::uint32_t>(bytes, packedVertices + 1, 21);
        rows.push_back({"an array that inflates to less than it declares", bytes,
                        "Vertices: it inflates to 144 bytes, not its declared 168"});
    }
    {
        std::string bytes = rig;
        bytes[vertices] = 'x';
        rows.push_back({"an unknown property type", bytes, ": property 1 has type code 0x78, which is no FBX property type"});
    }
    {
        std::string bytes = rig;
        // The version stands 23 bytes in, behind the 21 bytes of the opening text, a 0x1a byte and
        // the byte order flag.
        poke<std::uint32_t>(bytes, 23, 7800);
        rows.push_back({"a newer version", bytes, "FBX version 7800 is not one the host reads (6100 to 7700)"});
    }
    rows.push_back({"deep nesting", nested(80), ": nodes nest deeper than 64 levels"});
    // The line is that of the first node beyond level 64, counted with the header's own lines, so
    // it shifts if the fixture's header grows.
    rows.push_back({"deep nesting in text", nestedText(80), "node 'deep' at line 73: nodes nest deeper than 64 levels"});
    rows.push_back({"an unclosed brace", "; FBX\nFBXHeaderExtension: {\n FBXVersion: 7400\n",
                    "node 'FBXHeaderExtension' at line 2: its '{' has no closing '}' before the file ends"});
    rows.push_back({"an unclosed string", "; FBX\nFBXHeaderExtension: {\n Creator: \"me\n}\n", "line 3: a string opens and never closes"});
    rows.push_back({"a text array short of its count", "; FBX\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\n"
                    "Objects: {\n Geometry: 1, \"Geometry::g\", \"Mesh\" {\n  Vertices: *6 {\n   a: 0.0,0.0,0.0\n  }\n"
                    "  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n Model: 2, \"Model::m\", \"Mesh\" {\n }\n}\n"
                    "Connections: {\n C: \"OO\",1,2\n C: \"OO\",2,0\n}\n",
                    "Geometry 'g' at line 6: Vertices: it holds 3 items, not its declared 6"});
    // An item takes at least one character, so a count above the length of the text is wrong
    // without a look at the items.
    rows.push_back({"a text array of more items than characters", "; FBX\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\n"
                    "Objects: {\n Geometry: 1, \"Geometry::g\", \"Mesh\" {\n  Vertices: *3000000 {\n   a: 0\n  }\n"
                    "  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n Model: 2, \"Model::m\", \"Mesh\" {\n }\n}\n"
                    "Connections: {\n C: \"OO\",1,2\n C: \"OO\",2,0\n}\n",
                    "Geometry 'g' at line 6: Vertices: it declares 3000000 items, more than its 5 characters can hold"});
    rows.push_back({"a text file without a version", "; FBX\nObjects: {\n}\n", "the FBX text gives no FBXVersion in its FBXHeaderExtension"});
    rows.push_back({"a brace that closes nothing", "; FBX\n}\n", "line 2: a '}' closes nothing"});
    rows.push_back({"a 5800 text file in a syntax of its own",
                    "; FBX 5.8.0 project file\nFBXHeaderExtension: {\n FBXVersion: 5800\n}\nObjects: {\n"
                    " Model: \"Model::a\" \"Mesh\" {\n }\n}\n",
                    "FBX version 5800 is not one the host reads (6100 to 7700)"});
    // No FBXHeaderExtension gives a version here, so it comes from the opening comment, 5.0.0 read
    // as 5000.
    rows.push_back({"a 5000 text file known by its opening comment", "; FBX 5.0.0 project file\nKaydara: odd {\n",
                    "FBX version 5000 is not one the host reads (6100 to 7700)"});
    {
        std::string bytes = rig;
        bytes[22] = 2;
        rows.push_back({"a byte order flag of 2", bytes,
                        "its header gives byte order 2, neither 0 (little-endian) nor 1 (big-endian)"});
    }

    // Hostile files: each asks for far more memory than it takes to refuse.
    const auto withLegsPoints = [&](fbxwrite::Value points) {
        return fbxwrite::binaryFbx(rigWith(300, [&](Node& g) { childNamed(g, "Vertices").values[0] = points; }));
    };
    {
        std::string noise(1 << 20, '\0');
        std::uint32_t state = 12345;
        // A fixed start value gives the same noise in each run. The top byte is taken because the
        // low bits of such a generator repeat quickly; the unsigned overflow wraps by definition.
        for (char& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
        // Deflate reaches at most about 1032 to 1, so 1 MB could just hold this count and the
        // memory budget must be what refuses it. Dividing by 3 and multiplying again gives whole
        // points: 135266304 doubles, 1032 MB.
        const auto count = static_cast<std::uint32_t>(noise.size() * 1032 / 8 / 3 * 3);
        rows.push_back({"an array that claims 1032 times its 1 MB", withLegsPoints(fbxwrite::packedArray('d', count, noise)),
                        "Vertices: reading it would take more than the 256 MB of memory the host gives a file of 1 MB "
                        "(64 times its size, at least 256 MB)"});
        // 100663296 doubles are 33554432 points and 768 MB, three times the budget.
        const std::uint64_t zeros = std::uint64_t{100'663'296} * 8;  // 33.5M points
        rows.push_back({"1 MB of zlib, 33.5M points of zeros",
                        withLegsPoints(fbxwrite::packedArray('d', 100'663'296, fbxwrite::zlibZeros(zeros))),
                        "Vertices: reading it would take more than the 256 MB of memory the host gives a file of 1 MB"});
    }
    {
        // 4M properties declared, 8 MB of zeros where they should be.
        std::vector<Node> nodes = fbxfixture::rigNodes(false);
        fbxwrite::Value junk = fbxwrite::S(std::string(8 << 20, '\0'));
        // Type R is raw bytes behind a 32-bit length, which lets zeros stand where the further
        // properties should be.
        junk.type = 'R';
        nodes.insert(nodes.begin() + 1, Node{"Junk", {junk}, {}});
        std::string bytes = fbxwrite::binaryFbx(nodes);
        const std::size_t record = recordOf(bytes, "Junk");
        // 4194304 properties would fit in 8 MB at a byte or two each, so the count alone does not
        // give the record away; the error must come from its first property.
        poke<std::uint32_t>(bytes, record + 4, 4u << 20);
        // The R itself becomes a zero too, so the very first type code is already unknown.
        bytes[propertiesOf(bytes, "Junk")] = '\0';
        rows.push_back({"a record that claims 4M properties", bytes,
                        "node 'Junk' at byte " + at(record) + ": property 1 has type code 0x00, which is no FBX property type"});
    }

    const auto broken = [&](std::int64_t id, const std::function<void(Node&)>& change) {
        return fbxwrite::binaryFbx(rigWith(id, change));
    };
    // The legs have control points 0 to 5, so 9 is out of range while the list itself is well
    // formed.
    rows.push_back({"a polygon past the points",
                    broken(300, [](Node& g) { childNamed(g, "PolygonVertexIndex").values[0].integers[2] = 9; }),
                    "PolygonVertexIndex: corner 2 uses control point 9, but there are 6"});
    rows.push_back({"an open last polygon",
                    broken(300, [](Node& g) { childNamed(g, "PolygonVertexIndex").values[0].integers.back() = 4; }),
                    "PolygonVertexIndex: its last polygon does not close (no negative index ends it)"});
    rows.push_back({"a weight past the points", broken(401, [](Node& c) { childNamed(c, "Indexes").values[0].integers[3] = 6; }),
                    "Indexes: item 3 is control point 6, but the geometry has 6"});
    rows.push_back({"a weight that is not finite",
                    broken(402, [](Node& c) { childNamed(c, "Weights").values[0].numbers[1] = std::nan(""); }),
                    "Weights: item 1 of its double array is not a finite number"});
    // 1e300 is finite as a double but overflows a float, which ends near 3.4e38, so the check must
    // follow the conversion.
    rows.push_back({"a weight too large for a float",
                    broken(402, [](Node& c) { childNamed(c, "Weights").values[0].numbers[1] = 1e300; }),
                    "Weights: item 1 is not finite as a float"});
    rows.push_back({"a Transform short of a matrix",
                    broken(401, [](Node& c) { childNamed(c, "Transform").values[0].numbers.resize(15); }),
                    "Transform: it holds 15 numbers, not a 4x4 matrix's 16"});
    rows.push_back({"a TransformLink too large for floats",
                    broken(402, [](Node& c) { childNamed(c, "TransformLink").values[0].numbers[5] = 1e300; }),
                    "TransformLink: it is not finite as floats"});
    rows.push_back({"Indexes without their Weights", broken(402, [](Node& c) { childNamed(c, "Weights").name = "Whatever"; }),
                    "it has Indexes or Weights but not both"});
    // The hip's list holds vertex 0 already, so a second item of 0 weights that vertex twice;
    // influence 1 is the hip.
    rows.push_back({"a vertex weighted twice", broken(402, [](Node& c) { childNamed(c, "Indexes").values[0].integers[1] = 0; }),
                    "two weights for vertex 0 and influence 1"});
    rows.push_back({"two objects with one id", broken(103, [](Node& m) { m.values[0].integer = 100; }),
                    "it has the same id as the object at byte "});
    {
        std::vector<Node> nodes = fbxfixture::rigNodes(false);
        // Links the rig under the foot, which is itself below the rig by way of knee and hip.
        nodes.back().children.front() = Node{"C", {fbxwrite::S("OO"), fbxwrite::L(100), fbxwrite::L(103)}, {}};
        rows.push_back({"models in a loop", fbxwrite::binaryFbx(nodes), "the node hierarchy has a cycle"});
        nodes = fbxfixture::rigNodes(false);
        // The 14 is a position in the fixture's list of links; a link added ahead of it there
        // would make this erase another one.
        nodes.back().children.erase(nodes.back().children.begin() + 14);  // hip to its cluster on legs
        rows.push_back({"a cluster without its bone", fbxwrite::binaryFbx(nodes), "no Model is linked to it as its bone"});
    }
    return rows;
}

// Each file gets one error, naming it, and leaves a scene untouched.
#ifndef _WIN32
// How far the peak resident memory rises while the host reads content, in
// kB, measured in a child process of its own.
long peakGrowthOfReadKb(const std::string& content) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    // The child starts with the parent's pages, content included, so what the file itself takes is
    // in the figure before the read and not in the growth.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // On Linux this write sets the recorded peak back to the present resident size.
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long before = statusKb("VmRSS:");
        { auto scene = host::readFbxScene(content, "measured.fbx"); }
        // The scene has been freed by now, but the peak keeps the highest value reached in
        // between.
        const long growth = statusKb("VmHWM:") - before;
        // _exit leaves without destructors or exit handlers, so the child does not run the test
        // program's own ending a second time.
        const bool written = ::write(pipeEnds[1], &growth, sizeof growth) == sizeof growth;
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    // The parent has closed its write end, so a child that dies without an answer gives an end of
    // file here and not an endless wait; the result is then -1.
    long growth = -1;
    if (::read(pipeEnds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    return growth;
}
#endif

// Far above what a refusal costs, far below what the hostile files ask.
constexpr long kPeakGrowthLimitKb = 64 * 1024;

TEST(FbxReadingTest, BrokenFilesAreRefusedWithTheirProblem) {
    const std::string folder = scratchFolder("BrokenFbx-" + std::to_string(std::random_device{}()));
    TestHost host(false);
    host.useLimbScene();
    // Taken with a scene already loaded, so a refused import that added or removed a node would
    // show.
    const std::size_t before = host.scene().size();
    int index = 0;
    for (const BrokenFbx& row : brokenFiles()) {
        SCOPED_TRACE(row.what);
        const std::string path = folder + "/broken" + std::to_string(index++) + ".fbx";
        std::ofstream(path, std::ios::binary) << row.content;
        // The content is read twice: here from memory, for the message itself, and below from disk
        // by the import command, which must pass the same message on.
        auto read = host::readFbxScene(row.content, path);
        ASSERT_FALSE(read.ok());
        const std::string& message = read.error().message;
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(row.error), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one error, on one line: " << message;

        const Outcome outcome = host.run("import " + path);
        EXPECT_FALSE(outcome.ok);
        EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
        EXPECT_EQ(host.scene().size(), before);
#ifndef _WIN32
        const long growth = peakGrowthOfReadKb(row.content);
        // -1 means that the measurement failed, which must not pass as a small growth.
        EXPECT_GE(growth, 0);
        EXPECT_LT(growth, kPeakGrowthLimitKb);
#endif
    }
    // A failed ASSERT returns before this line, and the files then stay on disk.
    std::filesystem::remove_all(folder);
}

#ifndef _WIN32
// A list of 4M numbers in FBX 6.1 text (8 MB) is kept as its text until
// read: no value of the tree for each.
TEST(FbxReadingTest, ALongTextListCostsItsTextOnly) {
    std::string list = "0";
    list.reserve(8 << 20);
    for (int i = 1; i < 4 << 20; ++i) list += ",0";
    const std::string text = "; FBX 6.1.0 project file\nFBXHeaderExtension: {\n FBXVersion: 6100\n}\nJunk: " + list + "\n";
    auto document = parse(text);
    ASSERT_TRUE(document.ok()) << document.error().message;
    const host::fbx::FbxNode& junk = *document->node("Junk");
    // The list is one value of the node and not 4194304 of them; decoding it is left to numbersOf.
    ASSERT_EQ(junk.values.size(), 1u);
    EXPECT_EQ(host::fbx::declaredItems(junk), 4u << 20);
    auto numbers = numbersOf(junk);
    ASSERT_TRUE(numbers.ok()) << numbers.error().message;
    EXPECT_EQ(numbers->size(), 4u << 20);
    // As doubles the list would take 32 MB, and a second copy of its text 8 MB, so 4 MB leaves
    // room for neither. The helper measures the read whether or not it gives a scene.
    EXPECT_LT(peakGrowthOfReadKb(text), 4 * 1024);
}
#endif

}  // namespace
}  // namespace skintest
