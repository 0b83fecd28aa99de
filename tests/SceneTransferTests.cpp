// The binary form in which the import worker hands a scene back: what the
// writer writes reads back as the same scene, and an answer that lies in
// any one place is refused, checked against answers written here field by
// field, independently of the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "formats/json/SceneJsonReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "formats/transfer/SceneTransferFormat.h"
#include "formats/transfer/SceneTransferReader.h"
#include "formats/transfer/SceneTransferWriter.h"
#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

using host::transfer::kNone;

// Reads an answer that must carry a scene and gives null if it is refused, so callers check with
// ASSERT_TRUE before they touch the result. It uses EXPECT throughout because gtest's ASSERT
// macros need a function that returns void.
std::unique_ptr<host::Scene> readBack(const std::string& answer) {
    auto read = host::readTransferAnswer(answer);
    // The message is asked for only on failure, since a result that is ok holds no error to print.
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message);
    if (!read.ok()) return nullptr;
    // An answer that reports the worker's failure also reads without error, so ok() alone does not
    // mean a scene came.
    EXPECT_TRUE(read->failure.empty());
    return std::move(read->scene);
}

TEST(SceneTransferTest, AWrittenSceneReadsBackTheSame) {
    // Every kind of node, a cluster before the nodes it binds, colours,
    // placements, notes and a scene that is not Y-up.
    auto json = host::readSceneJson(R"({"nodes": [
      {"name": "rig", "type": "objectSet"},
      {"name": "skinCluster1", "type": "skinCluster", "geometry": 3, "influences": [4, 5],
       "weights": [[0, 0, 1], [1, 1, -0.25], [2, 0, 0.5], [2, 1, 0.5]]},
      {"name": "arm", "type": "transform", "matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0.5,2,-3,1]},
      {"name": "armShape", "type": "mesh", "parent": 2,
       "points": [[0,0,0], [1,0,0], [1,1,0], [0,1,0], [2,0,0]], "faces": [[0,1,2,3], [1,4,2]],
       "colors": [[3, 0.5, 0.25, 2.5, 1], [4, -1, 0, 0, 0]]},
      {"name": "shoulder", "type": "joint"},
      {"name": "elbow", "type": "joint", "parent": 4}
    ]})",
                                     "rig.json");
    ASSERT_TRUE(json.ok()) << json.error().message;
    host::Scene& scene = *json.value();
    // JSON input gives no direction here, so a downward z is set by hand to have one that differs
    // from the usual Y-up.
    scene.setUpDirection({0, 0, -1});
    scene.addNote("rig.json: left out 2 line and point primitives");

    const auto again = readBack(host::transferSceneRecord(scene));
    ASSERT_TRUE(again);
    // Comparing both scenes as JSON text covers their nodes in one step. The notes and the up
    // direction are then compared by themselves.
    EXPECT_EQ(host::writeSceneJson(*again), host::writeSceneJson(scene));
    EXPECT_EQ(again->notes(), scene.notes());
    EXPECT_EQ(again->upDirection().z, -1.0f);
    // Compares pointers, not names: the cluster is node 1 and its mesh node 3, so the reader has
    // to tie a reference to a node that comes later, and tie it to the mesh of the new scene.
    EXPECT_EQ(again->node(1).asSkinCluster()->geometry(), again->node(3).asMesh());

    // The variable hides the namespace of the same name only for plain uses. Before a :: the
    // language looks up namespaces and types alone, so host::transferSceneRecord(host.scene())
    // still finds both.
    TestHost host(false);
    host.useLimbScene();
    const auto limb = readBack(host::transferSceneRecord(host.scene()));
    ASSERT_TRUE(limb);
    EXPECT_EQ(host::writeSceneJson(*limb), host::writeSceneJson(host.scene()));
}

// Bytes that come a few at a time, as from a pipe; says how many have come.
class TrickleSource : public host::TransferSource {
public:
    explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}
    // Gives all the bytes asked for or none: a read that is too long returns false and leaves the
    // position where it was.
    bool read(void* target, std::size_t size) override {
        // at_ never passes the size, so the subtraction cannot wrap, whereas at_ + size could for
        // a huge size.
        if (size > bytes_.size() - at_) return false;
        std::memcpy(target, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool atEnd() override { return at_ == bytes_.size(); }
    std::uint64_t mostLeft() const override { return bytes_.size() - at_; }
    // For the test alone: lets a callback see how far the reader had got at the moment it was
    // called.
    std::size_t taken() const { return at_; }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

TEST(SceneTransferTest, ProgressIsToldAsItComesAndAFailureIsPrintable) {
    // Two progress records and then a failure, whose text holds an escape byte and a newline that
    // must not reach a terminal raw.
    const std::string answer = host::transferProgressRecord(0.25f) + host::transferProgressRecord(0.5f) +
                               host::transferFailureRecord("x.obj: cannot read the file: \x1b[31mred\n");
    TrickleSource source(answer);
    std::vector<std::pair<double, std::size_t>> seen;  // each fraction, and how much had come then
    // The source is captured by reference, so taken() is read during each call. A reader that took
    // in the whole answer before reporting would show the full size both times.
    auto read = host::readTransferAnswer(source, [&](double fraction) { seen.push_back({fraction, source.taken()}); });
    ASSERT_TRUE(read.ok()) << read.error().message;
    // A record is a 16-byte header (4 magic, 2 version, 2 kind, 8 length) and its payload, here
    // one 4-byte float. The first report is therefore due at 20 bytes and the second at 40, before
    // anything of the next record is taken.
    EXPECT_EQ(seen, (std::vector<std::pair<double, std::size_t>>{{0.25, 20}, {0.5, 40}}));
    EXPECT_FALSE(read->scene);
    // The doubled backslashes stand for visible text: the escape byte comes back as the four
    // characters \x1b and the newline as \n.
    EXPECT_EQ(read->failure, "x.obj: cannot read the file: \\x1b[31mred\\n");
}

// An answer written by hand: a transform "arm" with a triangle mesh under
// it, a joint and a cluster binding them; each field can be set to a lie.
struct Answer {
    std::uint32_t magic = host::transfer::kMagic;
    std::uint16_t version = host::transfer::kVersion;
    std::uint16_t kind = 3;
    // Signed and kept apart from the length itself, so a row can shift the announced length
    // without knowing the true one.
    std::int64_t lengthError = 0;  // added to the true payload length
    float up[3] = {0, 1, 0};
    std::vector<std::string> notes = {"x: a note"};
    std::uint32_t nodeCount = 4;
    // The node kinds as written() puts them are 0 for the transform, 1 for the joint, 2 for the
    // mesh and 3 for the cluster.
    std::uint8_t meshKind = 2;
    std::string meshName = "armShape";
    // Parents, geometry and influences are node numbers in the order written: arm 0, armShape 1,
    // bone 2, skinCluster1 3.
    std::uint32_t meshParent = 0;
    float matrixCorner = 1;
    std::uint32_t pointCount = 3;  // as announced; three points follow
    float firstX = 0;
    std::uint32_t faceCount = 1, cornerCount = 3;
    // One more entry than there are faces: face i has the corners from faceStarts[i] up to but not
    // including faceStarts[i + 1], so {0, 3} is one triangle.
    std::vector<std::uint32_t> faceStarts = {0, 3};
    std::vector<std::uint32_t> corners = {0, 1, 2};
    // Vertex and red only; written() adds green 0, blue 0 and alpha 1. Vertex 1 is left without a
    // colour on purpose.
    std::vector<std::pair<std::uint32_t, float>> colours = {{0, 0.5f}, {2, 1}};
    std::uint32_t jointParent = kNone;
    std::uint32_t geometry = 1;
    std::vector<std::uint32_t> influences = {2};
    std::uint32_t weightVertices = 3, entryCount = 2;  // as announced
    // Laid out like faceStarts, one row per vertex: vertex 0 has entry 0, vertex 1 has the empty
    // range 1 to 1, and vertex 2 has entry 1. With {0, 2, 2, 2} vertex 0 would own both entries,
    // and as both name influence 0 that is a pair given twice.
    std::vector<std::uint32_t> rowStarts = {0, 1, 1, 2};  // vertex 0 and vertex 2
    // Places in the cluster's influence list, not node numbers: 0 is the first influence, which is
    // node 2.
    std::vector<std::uint32_t> entryInfluences = {0, 0};
    std::vector<float> weights = {1, 0.5f};
    std::string trailing;
};

class Bytes {
public:
    // Appends the value's bytes as they lie in memory, so the argument's type decides the width of
    // the field. Callers must pass the exact type: 0.0 in place of 0.0f would write eight bytes
    // and shift all that follows.
    template <typename T>
    Bytes& put(T value) {
        text_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    // A 32-bit length and then the bytes without a terminator, which lets a name carry a NUL.
    Bytes& text(const std::string& value) {
        put(static_cast<std::uint32_t>(value.size()));
        text_ += value;
        return *this;
    }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// Lays out the fields in the order the reader takes them. The counts of notes, colours and
// influences come from their vectors and are true; the node, point, face, corner and weight counts
// are written as announced, whatever really follows.
std::string written(const Answer& a) {
    Bytes body;
    for (float axis : a.up) body.put(axis);
    body.put(static_cast<std::uint32_t>(a.notes.size()));
    for (const std::string& note : a.notes) body.text(note);
    body.put(a.nodeCount);
    body.put(std::uint8_t{0}).text("arm").put(kNone);
    // Places 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this is the identity.
    for (int i = 0; i < 16; ++i) body.put(i % 5 == 0 ? 1.0f : 0.0f);
    body.put(a.meshKind).text(a.meshName).put(a.meshParent);
    for (int i = 0; i < 16; ++i) body.put(i == 0 ? a.matrixCorner : i % 5 == 0 ? 1.0f : 0.0f);
    body.put(a.pointCount);
    // Three points whatever pointCount says: (firstX, 0, 0), (1, 0, 0) and (0, 1, 0).
    for (float v : {a.firstX, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) body.put(v);
    body.put(a.faceCount).put(a.cornerCount);
    for (std::uint32_t start : a.faceStarts) body.put(start);
    for (std::uint32_t corner : a.corners) body.put(corner);
    body.put(static_cast<std::uint32_t>(a.colours.size()));
    for (const auto& [vertex, red] : a.colours) body.put(vertex).put(red).put(0.0f).put(0.0f).put(1.0f);
    body.put(std::uint8_t{1}).text("bone").put(a.jointParent);
    for (int i = 0; i < 16; ++i) body.put(i % 5 == 0 ? 1.0f : 0.0f);
    body.put(std::uint8_t{3}).text("skinCluster1").put(a.geometry);
    body.put(static_cast<std::uint32_t>(a.influences.size()));
    for (std::uint32_t influence : a.influences) body.put(influence);
    // The weights go as whole arrays, first the row starts, then every influence, then every
    // weight, not as interleaved pairs.
    body.put(a.weightVertices).put(a.entryCount);
    for (std::uint32_t start : a.rowStarts) body.put(start);
    for (std::uint32_t influence : a.entryInfluences) body.put(influence);
    for (float weight : a.weights) body.put(weight);
    // Trailing bytes are added before the length is taken, so they lie inside the record, after
    // its last node, and the announced length still agrees.
    const std::string payload = body.str() + a.trailing;
    Bytes record;
    record.put(a.magic).put(a.version).put(a.kind).put(static_cast<std::uint64_t>(payload.size() + a.lengthError));
    return record.str() + payload;
}

// The base for the table of lies: as the unaltered answer is accepted, a refusal there comes from
// the one field that was changed.
TEST(SceneTransferTest, TheHandWrittenAnswerReadsAsWritten) {
    const auto scene = readBack(written(Answer{}));
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->size(), 4u);
    const host::SkinCluster& cluster = *scene->node(3).asSkinCluster();
    EXPECT_EQ(cluster.geometry()->fullPathName(), "|arm|armShape");
    EXPECT_EQ(cluster.influences().at(0)->name(), "bone");
    EXPECT_EQ(cluster.weights().weight(2, 0), 0.5f);
    EXPECT_EQ(cluster.geometry()->mesh().color(2), MColor(1, 0, 0, 1));
    EXPECT_FALSE(cluster.geometry()->mesh().hasColor(1));
    // A NUL in a name is the worker's to keep, for readSceneFile to refuse the file by.
    Answer nul;
    // The length is given because a string built from the literal alone would end at the NUL: 3 +
    // 1 + 5 = 9 bytes.
    nul.meshName = std::string("arm\0Shape", 9);
    const auto kept = readBack(written(nul));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->node(1).name(), nul.meshName);
}

TEST(SceneTransferTest, AnAnswerThatLiesAnywhereIsRefused) {
    // Static, so that the lambdas below can use it without capturing it.
    static const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        std::string what;
        // Changes a fresh Answer. Where one lie would upset several checks, the row keeps the rest
        // consistent: weights for 4 vertices also get a fifth row start, so only the mismatch with
        // the mesh's 3 points is left. Some counts are chosen for their size: 0x40000000 points of
        // 12 bytes are 12 GiB, a product that wraps to 0 in 32 bits.
        std::function<void(Answer&)> lie;
        // A part of the expected message, enough to tell which check refused the answer.
        std::string error;
    } rows[] = {
        {"another magic word", [](Answer& a) { a.magic ^= 1; }, "transfer magic word"},
        {"another version", [](Answer& a) { a.version = 2; }, "version 2, not 1"},
        {"a kind no worker sends", [](Answer& a) { a.kind = 9; }, "kind 9"},
        {"a length past the end", [](Answer& a) { a.lengthError = 1; }, "bytes, but"},
        {"a huge length", [](Answer& a) { a.lengthError = std::int64_t{1} << 62; }, "bytes, but"},
        {"bytes after the nodes", [](Answer& a) { a.trailing = "x"; }, "1 bytes follow the last node"},
        {"an up direction that is not a unit vector", [](Answer& a) { a.up[1] = 2; }, "not a unit vector"},
        {"an empty note", [](Answer& a) { a.notes = {""}; }, "note 0 is empty"},
        {"a node count past the end", [](Answer& a) { a.nodeCount = 0xFFFFFFFFu; }, "node count"},
        {"fewer nodes than given", [](Answer& a) { a.nodeCount = 3; }, "follow the last node"},
        {"a kind of node that is none", [](Answer& a) { a.meshKind = 7; }, "node 1: its kind 7"},
        {"a name with a DAG separator", [](Answer& a) { a.meshName = "arm|Shape"; }, "node 1: its name"},
        {"a name with a control byte", [](Answer& a) { a.meshName = "arm\x1bShape"; }, "node 1: its name"},
        {"an empty name", [](Answer& a) { a.meshName.clear(); }, "node 1: its name"},
        {"a parent after the node", [](Answer& a) { a.meshParent = 2; }, "node 1: its parent 2 is not"},
        {"a parent far away", [](Answer& a) { a.meshParent = 0x7FFFFFFFu; }, "node 1: its parent"},
        {"a matrix that is not finite", [](Answer& a) { a.matrixCorner = nan; }, "node 1: its matrix"},
        {"a point count past the end", [](Answer& a) { a.pointCount = 0x40000000u; }, "point count"},
        {"a point that is not finite", [](Answer& a) { a.firstX = nan; }, "point 0 is not finite"},
        {"no faces", [](Answer& a) { a.faceCount = 0; a.faceStarts = {0}; a.corners.clear(); a.cornerCount = 0; },
         "no faces"},
        {"a corner count past the end", [](Answer& a) { a.cornerCount = 0xFFFFFFF0u; }, "face counts"},
        {"a corner past the points", [](Answer& a) { a.corners[2] = 3; }, "uses vertex 3"},
        {"a corner past INT_MAX", [](Answer& a) { a.corners[2] = 0x80000000u; }, "face 0 uses vertex"},
        {"a face of two corners", [](Answer& a) { a.faceStarts = {0, 2}; }, "inconsistent"},
        {"faces that start past the corners",
         [](Answer& a) { a.faceCount = 2; a.faceStarts = {0, 9, 3}; }, "inconsistent"},
        {"colours out of order", [](Answer& a) { a.colours = {{2, 1}, {0, 1}}; }, "out of order"},
        {"a colour past the points", [](Answer& a) { a.colours = {{3, 1}}; }, "out of order or range"},
        {"a colour that is not finite", [](Answer& a) { a.colours = {{1, nan}}; }, "not finite"},
        {"a cluster geometry that is no mesh", [](Answer& a) { a.geometry = 0; }, "node 3: its geometry 0"},
        {"a cluster geometry past the nodes", [](Answer& a) { a.geometry = 40; }, "its geometry 40"},
        {"an influence that is no DAG node", [](Answer& a) { a.influences = {3}; }, "its influence 3"},
        {"a weight count past the end", [](Answer& a) { a.entryCount = 0x20000000u; }, "weight counts"},
        {"weights for another vertex count",
         [](Answer& a) { a.weightVertices = 4; a.rowStarts = {0, 1, 1, 2, 2}; }, "its weights are for 4 vertices"},
        {"a weight on an influence past the list", [](Answer& a) { a.entryInfluences[1] = 1; },
         "weight for influence 1, but the cluster has 1"},
        {"weight rows out of order", [](Answer& a) { a.rowStarts = {0, 1, 0, 2}; }, "row of vertex 1 is out of order"},
        {"a weight that is not finite", [](Answer& a) { a.weights[0] = nan; }, "a weight is not finite"},
        {"a pair given twice", [](Answer& a) { a.rowStarts = {0, 2, 2, 2}; }, "two weights for vertex 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Answer answer;
        row.lie(answer);
        auto read = host::readTransferAnswer(written(answer));
        // Stops at the first lie that is accepted, since there would be no error to look into.
        ASSERT_FALSE(read.ok());
        // Being refused is not enough: a lie caught by some other check would leave the intended
        // one untested.
        EXPECT_NE(read.error().message.find(row.error), std::string::npos) << read.error().message;
    }
}

// The fuzzer's seeds are answers the worker wrote: they must read as the
// format is now, or fuzzTransfer starts from nothing that reads.
TEST(SceneTransferTest, TheFuzzSeedsReadAsTheFormatIsNow) {
    std::size_t scenes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TRANSFER_SEEDS)) {
        SCOPED_TRACE(entry.path().string());
        // Binary mode, so that no platform translates bytes that look like line ends.
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto read = host::readTransferAnswer(answer);
        ASSERT_TRUE(read.ok()) << read.error().message;
        // A seed may also be a failure answer, which reads well but holds no scene.
        scenes += read->scene ? 1 : 0;
    }
    // Without this an empty directory would pass, as the loop would check nothing.
    EXPECT_GE(scenes, 5u);
}

TEST(SceneTransferTest, AnAnswerCutAnywhereIsRefused) {
    // A progress record goes first so that the cuts fall in two records and between them: at 20
    // bytes the progress record is whole, yet the answer is refused because no scene or failure
    // follows.
    const std::string whole = host::transferProgressRecord(0.5f) + written(Answer{});
    // Starts from the empty answer and stops one byte short of the whole.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(host::readTransferAnswer(std::string_view(whole).substr(0, size)).ok());
    }
    // Progress may come only before the scene, so even a well-formed record after it is refused.
    EXPECT_FALSE(host::readTransferAnswer(whole + host::transferProgressRecord(1)).ok()) << "nothing after the last";
}

}  // namespace
}  // namespace skintest
