// compare on a real file: huesitos.fbx from assimp-testmodels against a copy
// of itself saved as the host's JSON and edited here in known ways, so that
// what compare finds is known vertex by vertex, and against the copy as saved.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/FileText.h"
#include "files/SceneFiles.h"
#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

using nlohmann::json;

const std::string kHuesitos = std::string(ASSIMP_TEST_MODELS) + "/FBX/huesitos.fbx";

// The file as the host saves it: its JSON document.
json savedCopy(const std::string& folder) {
    // A scene that cannot be read fails the test here and gives a null document. EXPECT is used
    // because a gtest ASSERT cannot leave a function that returns a value.
    auto scene = host::readSceneFile(kHuesitos);
    EXPECT_TRUE(scene.ok()) << (scene.ok() ? "" : scene.error().message);
    if (!scene.ok()) return json();
    const std::string path = folder + "/huesitos.json";
    EXPECT_TRUE(host::writeSceneFile(*scene.value(), path).ok());
    auto text = host::readFileText(path);
    return text.ok() ? json::parse(text.value()) : json();
}

// Influences are stored as indexes into nodes, so a name is turned into an index here. A missing
// name fails the test and gives 0, and the caller carries on.
std::size_t nodeNamed(const json& nodes, const std::string& name) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]["name"] == name) return i;
    ADD_FAILURE() << "no node " << name;
    return 0;
}

std::string writeJson(const json& document, const std::string& path) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path reaches an import.
    std::ofstream(path, std::ios::binary) << document.dump();
    return path;
}

// The copy, edited: three vertices give an eighth of Bone.001's weight to
// Bone.002; a new joint, Bone.009, weighs a quarter on vertices 60 and 61;
// Bone.005, which weighs nothing, is no longer an influence; vertex 0's
// first weight grows by less than the tolerance.
struct EditedCopy {
    // In rising order, because editCopy picks them from a sorted map; the test compares this list
    // with the order of the report.
    std::vector<int> moved;  // the three vertices
    std::string path;
};

EditedCopy editCopy(json document, const std::string& folder) {
    EditedCopy edited;
    json& nodes = document["nodes"];
    json& cluster = nodes[nodeNamed(nodes, "skinCluster1")];
    json& influences = cluster["influences"];
    auto slotOf = [&](const std::string& joint) {
        // An influence entry is a node's index, while a weight names the entry's position, its
        // slot. The search goes from the one to the other.
        const std::size_t node = nodeNamed(nodes, joint);
        for (std::size_t i = 0; i < influences.size(); ++i)
            if (influences[i] == node) return static_cast<int>(i);
        ADD_FAILURE() << joint << " is not an influence";
        return -1;
    };
    const int bone1 = slotOf("Bone.001"), bone2 = slotOf("Bone.002"), bone5 = slotOf("Bone.005");
    json& weights = cluster["weights"];  // [vertex, influence slot, weight] each
    // These pointers reach into the weights array, so the edits through byVertex must be done
    // before weights.push_back below can move the entries.
    std::map<int, std::map<int, json*>> byVertex;
    for (json& entry : weights) byVertex[entry[0].get<int>()][entry[1].get<int>()] = &entry;
    for (auto& [vertex, row] : byVertex) {
        if (edited.moved.size() == 3) break;
        // Above 0.25 the weight stays above 0.125 once the eighth is taken, so both joints still
        // weigh the vertex, and its sum and influence count stay as they were.
        if (row.count(bone1) && row.count(bone2) && (*row[bone1])[2].get<double>() > 0.25) {
            (*row[bone1])[2] = (*row[bone1])[2].get<double>() - 0.125;
            (*row[bone2])[2] = (*row[bone2])[2].get<double>() + 0.125;
            edited.moved.push_back(vertex);
        }
    }
    EXPECT_EQ(edited.moved.size(), 3u);
    (*byVertex[0].begin()->second)[2] = (*byVertex[0].begin()->second)[2].get<double>() + 0.0004;

    // push_back may move the nodes, so cluster must not be used from here on. influences and
    // weights stay valid, because a json object that is moved keeps its members where they are.
    nodes.push_back({{"name", "Bone.009"}, {"type", "joint"}, {"parent", nodeNamed(nodes, "Bone.008")}});
    influences.push_back(nodes.size() - 1);
    // Nine influences give the new joint slot 9. Erasing Bone.005 below closes the gap, and the
    // loop after it makes this slot 8.
    const int bone9 = static_cast<int>(influences.size()) - 1;
    weights.push_back({60, bone9, 0.25});
    weights.push_back({61, bone9, 0.25});

    influences.erase(influences.begin() + bone5);
    for (json& entry : weights) {
        // A weight left on the erased slot would pass to the joint that moves into it, so this
        // checks that there is none.
        EXPECT_NE(entry[1].get<int>(), bone5) << "Bone.005 weighs a vertex after all";
        if (entry[1].get<int>() > bone5) entry[1] = entry[1].get<int>() - 1;
    }
    edited.path = writeJson(document, folder + "/edited.json");
    return edited;
}

const json* jointNamed(const json& cluster, const std::string& name) {
    for (const json& joint : cluster["influences"])
        if (joint["joint"] == name) return &joint;
    return nullptr;
}

TEST(CompareRealAssetTest, AnEditedCopyOfHuesitosShowsEveryEditAndNothingElse) {
    const std::string folder = scratchFolder("CompareHuesitos");
    const EditedCopy edited = editCopy(savedCopy(folder), folder);
    TestHost host(false);
    host.must("import " + edited.path);

    const Outcome outcome = host.run("compare " + kHuesitos + " -json");
    // compare reports a difference as a failure but still prints its document. The file named is
    // the before side, the imported scene the after side.
    EXPECT_FALSE(outcome.ok);
    const json document = json::parse(outcome.out);
    ASSERT_EQ(document["clusters"].size(), 1u);
    const json& cluster = document["clusters"][0];
    EXPECT_EQ(cluster["vertexCount"], 62);
    EXPECT_EQ(cluster["beforeInfluenceCount"], 9);
    EXPECT_EQ(cluster["influenceCount"], 9);
    ASSERT_EQ(cluster["influences"].size(), 4u) << cluster["influences"].dump(1);  // Bone's 0.0004 is not there
    struct Row {
        const char* joint;
        const char* presence;
        std::vector<int> vertices;
        // After less before: Bone.001 gives 0.125 away, so its change is negative.
        double change;
    } rows[] = {{"Bone.001", "both", edited.moved, -0.125},
                {"Bone.002", "both", edited.moved, 0.125},
                {"Bone.009", "added", {60, 61}, 0.25},
                {"Bone.005", "removed", {}, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.joint);
        const json* joint = jointNamed(cluster, row.joint);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ((*joint)["presence"], row.presence);
        EXPECT_EQ((*joint)["count"], row.vertices.size());
        std::vector<int> vertices;
        for (const json& change : (*joint)["first"]) {
            vertices.push_back(change["vertex"]);
            EXPECT_NEAR(change["change"].get<double>(), row.change, 1e-6);
        }
        EXPECT_EQ(vertices, row.vertices);
    }
    // The three moved vertices are absent, since their weight went from one joint to another; 60
    // and 61 gain 0.25 and one influence.
    EXPECT_EQ(cluster["sumChanged"]["first"], json({60, 61}));
    EXPECT_EQ(cluster["influenceCountChanged"]["first"], json({60, 61}));
    EXPECT_EQ(document["meshesOnlyBefore"], json::array());
    EXPECT_EQ(document["clustersOnlyAfter"], json::array());

    const Outcome text = host.run("compare " + kHuesitos);
    for (const char* line : {"  Bone.009 (added): 2 vertices, largest change +0.25 at vertex 60 (0 to 0.25): 60, 61\n",
                             "  Bone.005 (removed): weighed no vertex\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << text.out;
}

// Saving and importing again must lose nothing that compare looks at, so the exact output is
// checked.
TEST(CompareRealAssetTest, TheCopyAsSavedHasNoChange) {
    const std::string folder = scratchFolder("CompareHuesitosSaved");
    const std::string copy = writeJson(savedCopy(folder), folder + "/copy.json");
    TestHost host(false);
    host.must("import " + copy);
    const Outcome outcome = host.run("compare " + kHuesitos);
    EXPECT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.out, "skinCluster1 (|Cylinder|CylinderShape: 62 vertices): unchanged\nno change\n");
}

}  // namespace
}  // namespace skintest
