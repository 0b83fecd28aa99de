/*
 * Gives tests a host they can drive by command lines, a shared scene to run them on and scratch
 * folders that clean up after themselves. TestHost points the host's console at two string
 * streams, and run() empties them around each command, so that an Outcome holds one command's
 * text. buildLimbScene fills a scene with known weights. The folders are tracked by a GoogleTest
 * listener, which acts on them as each test ends.
 */
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <vector>

#include "MGlobal.h"
#include "shell/BuiltinCommands.h"
#include "shell/CommandRunner.h"

namespace skintest {

// The host keeps pointers to out_ and err_, so those must stay declared before host_: they are
// then built before it and destroyed after it.
TestHost::TestHost(bool loadModule) : host_(std::make_unique<host::Host>(host::Console{&out_, &err_})) {
    host::registerBuiltinCommands(*host_);
    if (loadModule) {
        auto loaded = host_->plugins().load(modulePath());
        // An EXPECT, because GoogleTest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().message);
    }
}

void TestHost::useLimbScene() {
    host_->replaceScene(std::make_unique<host::Scene>());
    buildLimbScene(host_->scene());
}

std::string TestHost::takeOut() {
    std::string text = out_.str();
    out_.str("");
    return text;
}

std::string TestHost::takeErr() {
    std::string text = err_.str();
    err_.str("");
    return text;
}

// Text left from earlier calls is thrown away first. The command runs in a statement of its own,
// before the streams are read into the result.
Outcome TestHost::run(const std::string& line) {
    takeOut();
    takeErr();
    const bool ok = host::runCommandLine(*host_, line).ok();
    return {ok, takeOut(), takeErr()};
}

// A failed ASSERT leaves this function only; the calling test is marked as failed but carries on
// with its next line.
void TestHost::must(const std::string& line) {
    const Outcome outcome = run(line);
    ASSERT_TRUE(outcome.ok) << line << "\n" << outcome.err;
}

// Vertices without a colour are absent from the map. An unknown name fails the test and gives an
// empty map; a name that is found must lead to a mesh, as that is not tested.
std::map<int, MColor> TestHost::colors(const std::string& mesh) {
    std::map<int, MColor> held;
    auto found = scene().find(mesh);
    if (!found) {
        ADD_FAILURE() << found.error().message;
        return held;
    }
    const host::MeshShape* shape = found.value()->asDag()->meshShape();
    for (int v = 0; v < shape->mesh().vertexCount(); ++v)
        if (shape->mesh().hasColor(v)) held[v] = shape->mesh().color(v);
    return held;
}

namespace {

// Two rows of points joined by four-sided faces. strip(4) has points 0 to 3 below and 4 to 7
// above, and its three faces start with 0, 1, 5, 4; strip(2) is the single face 0, 1, 3, 2.
host::Mesh strip(int columns) {
    std::vector<host::Point3> points;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < columns; ++i) points.push_back({float(i), float(row), 0.0f});
    std::vector<std::vector<int>> faces;
    for (int i = 0; i + 1 < columns; ++i) faces.push_back({i, i + 1, i + 1 + columns, i + columns});
    return host::Mesh(std::move(points), std::move(faces));
}

host::SkinWeights weights(int vertexCount, int influenceCount, std::vector<host::WeightEntry> entries) {
    auto made = host::SkinWeights::fromEntries(vertexCount, influenceCount, std::move(entries));
    EXPECT_TRUE(made.ok());
    return made.ok() ? std::move(made.value()) : host::SkinWeights();
}

}  // namespace

// Each entry is vertex, influence, weight, where the influence is a place in the joint list passed
// beside it. On armShape vertex 1 is shared equally by shoulder and elbow, while 5 and 6 have no
// elbow entry and so read as 0 there. Tests rely on these numbers and on the order of creation, so
// change either with care.
void buildLimbScene(host::Scene& scene) {
    // Decoys first, so that a lookup that takes them would meet them first.
    scene.addTransform("skinCluster1");
    scene.addNode("rigCluster", "objectSet");
    host::DagNode& arm = scene.addTransform("arm");
    host::MeshShape& armShape = scene.addMesh("armShape", &arm, strip(4));
    host::DagNode& leg = scene.addTransform("leg");
    host::MeshShape& legShape = scene.addMesh("legShape", &leg, strip(2));
    host::DagNode& shoulder = scene.addJoint("shoulder");
    host::DagNode& elbow = scene.addJoint("elbow", &shoulder);
    host::DagNode& wrist = scene.addJoint("wrist", &elbow);
    host::DagNode& hip = scene.addJoint("hip");
    host::DagNode& legElbow = scene.addJoint("elbow", &hip);

    // Influence 1 (elbow) carries the weights the tests read.
    scene.addSkinCluster("skinCluster1", &armShape, {&shoulder, &elbow, &wrist},
                         weights(8, 3,
                                 {{0, 1, 1.0f},  {1, 1, 0.5f},   {2, 1, 1.2f},   {3, 1, -0.25f},
                                  {4, 1, -1.0f}, {7, 1, 0.001f}, {5, 0, 1.0f},   {6, 2, 1.0f},
                                  {1, 0, 0.5f}}));
    // Two influences named "elbow": |hip|elbow comes first.
    scene.addSkinCluster("skinCluster2", &legShape, {&hip, &legElbow, &elbow},
                         weights(4, 3, {{0, 1, 0.75f}, {1, 0, 1.0f}, {2, 2, 0.5f}}));
    armShape.mesh().setColor(6, kPreset);
}

// The mesh keeps the vertex indices of its faces in one run; a face's start and size cut out its
// part.
std::vector<std::vector<int>> facesOf(const host::Mesh& mesh) {
    std::vector<std::vector<int>> faces;
    for (int f = 0; f < mesh.faceCount(); ++f)
        faces.emplace_back(mesh.faceVertices().begin() + mesh.faceStart(f),
                           mesh.faceVertices().begin() + mesh.faceStart(f) + mesh.faceSize(f));
    return faces;
}

host::SkinWeights skinWeightsOf(int vertexCount, int influenceCount, std::vector<host::WeightEntry> entries) {
    auto made = host::SkinWeights::fromEntries(vertexCount, influenceCount, std::move(entries));
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    return made.ok() ? std::move(made.value()) : host::SkinWeights();
}

MSelectionList activeSelection() {
    MSelectionList list;
    EXPECT_TRUE(MGlobal::getActiveSelectionList(list));
    return list;
}

std::string modulePath() { return SKINTINT_MODULE_PATH; }

namespace {

// The scratch folders the running test made, removed as it ends: kept when
// it failed, to look into, and their place printed.
class ScratchFolders : public ::testing::EmptyTestEventListener {
public:
    // The static is set up once, even if threads meet here, so the listener is registered a single
    // time.
    static ScratchFolders& instance() {
        // GoogleTest owns its listeners and deletes them as the program ends.
        static ScratchFolders* const folders = [] {
            auto* made = new ScratchFolders;
            ::testing::UnitTest::GetInstance()->listeners().Append(made);
            return made;
        }();
        return *folders;
    }

    // As mkdtemp does, on Windows too: a folder of a name no one has taken,
    // made at once, so that two runs of the tests never meet in one.
    std::filesystem::path make(const std::string& testName) {
        // Guards folders_ and random_, which would otherwise be open to a test that asks for
        // folders from several threads.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto temporary = std::filesystem::temp_directory_path();
        // create_directory returns false without an error when the folder already exists, and then
        // another name is tried. A real error ends the loop with a test failure and a path that
        // was not made.
        for (;;) {
            // Letters only: a test may look for a number in a message that names the folder.
            std::string suffix;
            // Twelve base-26 digits, lowest first: bits of 28 would give "cb" and then ten times
            // 'a'. 26 to the 12th is well below 2 to the 64th, so one random number is enough for
            // all of them.
            for (std::uint64_t bits = random_(); suffix.size() < 12; bits /= 26) suffix += static_cast<char>('a' + bits % 26);
            auto folder = temporary / ("skintint-tests-" + testName + "-" + suffix);
            std::error_code code;
            if (std::filesystem::create_directory(folder, code)) {
                // Only a folder made by this call is noted, so the clean-up never removes one that
                // was there before.
                folders_.push_back(folder);
                return folder;
            }
            if (code) {
                ADD_FAILURE() << "cannot make a scratch folder in " << temporary.u8string() << ": " << code.message();
                return folder;
            }
        }
    }

    // Runs after every test, with the result already known.
    void OnTestEnd(const ::testing::TestInfo& test) override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& folder : folders_) {
            if (test.result()->Failed()) {
                std::cerr << "The scratch folder of " << test.test_suite_name() << "." << test.name()
                          << " is kept: " << folder.u8string() << '\n';
                continue;
            }
            // With an error code remove_all does not throw, so a file still held open leaves
            // remains behind but does not disturb the run.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        // Kept folders are forgotten too; otherwise the next test to pass would delete them.
        folders_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> folders_;
    // The clock is mixed in so that two runs still differ where random_device gives the same
    // number each time.
    std::mt19937_64 random_{std::random_device{}() ^
                            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
};

// Listening from the start, so that no test's folders outlive it.
[[maybe_unused]] const ScratchFolders& kScratchFolders = ScratchFolders::instance();

}  // namespace

// u8string gives UTF-8 on Windows as well, where paths are wide characters inside.
std::string scratchFolder(const std::string& testName) { return ScratchFolders::instance().make(testName).u8string(); }

}  // namespace skintest
