// Ctrl-C as the host's work meets it, through the process's cancellation
// (what skinhost's handler sets) rather than a signal: a read stops at the
// first progress report after it and is cancelled, a session ends with
// Ctrl-C's status where a batch runs, and at the prompt a press gives a
// fresh prompt and costs nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/SkinHost.h"
#include "base/Cancellation.h"
#include "base/Text.h"
#include "files/SceneFiles.h"
#include "formats/json/SceneJsonWriter.h"
#include "scene/Scene.h"
#include "support/FbxFixtures.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

// The stream is a temporary, destroyed at the end of its statement, so the content is flushed and
// the file closed before the path is returned and read. Binary mode writes each byte as given.
// Returning the path lets a table row write its file and name it at once.
std::string writeFile(const std::string& path, const std::string& content) {
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << content;
    return path;
}

// The limb scene as the host's JSON, with megabytes of white space inside,
// so that its reader reports progress several times on the way.
std::string paddedLimbJson(const std::string& folder) {
    host::Scene scene;
    buildLimbScene(scene);
    const std::string json = host::writeSceneJson(scene);
    // The writer's opening brace is dropped by substr(1) and written again before 3 << 20 =
    // 3145728 spaces. JSON allows white space there, so the scene read back is the same and only
    // the way to it is longer.
    return writeFile(folder + "/limb.json", "{" + std::string(3 << 20, ' ') + json.substr(1));
}

TEST(CancellationTest, AReadStopsAtTheFirstReportAfterCtrlCAndIsCancelled) {
    const std::string folder = scratchFolder("CancelledReads");
    const struct Row {
        std::string what;
        std::string path;
        bool pressedBefore;  // else at the first progress report
    } rows[] = {
        {"the host's JSON", paddedLimbJson(folder), false},
        {"the host's JSON, Ctrl-C before the read", paddedLimbJson(folder), true},
        {"binary FBX", writeFile(folder + "/rig.fbx", fbxfixture::rigFile(fbxfixture::Encoding::Binary7400)), false},
        {"text FBX", writeFile(folder + "/rig-text.fbx", fbxfixture::rigFile(fbxfixture::Encoding::Text7400)), false},
    };
    // The cancellation belongs to the whole process, so each row has to start and end without a
    // request of its neighbour's.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClearsCancellation clears;
        int reports = 0;
        // Only the first report makes the request, but every report is counted: a reader that went
        // on would bring the count above 1.
        const auto progress = [&](double) {
            if (++reports == 1) host::cancellation().request();
        };
        // A request made before the read still lets it get as far as its first report, so the
        // count expected below is 1 for this row too, not 0.
        if (row.pressedBefore) host::cancellation().request();
        auto read = host::readSceneFile(row.path, progress);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, host::ErrorKind::Cancelled);
        EXPECT_EQ(read.error().message, "reading " + host::quote(row.path));
        EXPECT_EQ(reports, 1) << "the reader went on after Ctrl-C";

        // The same file is read again without a request. It must succeed, so the cancelled read
        // left nothing behind, and more than one report proves that the count of 1 above came from
        // stopping early, not from a short file.
        host::cancellation().clear();
        int laterReports = 0;
        auto again = host::readSceneFile(row.path, [&](double) { ++laterReports; });
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_GT(laterReports, 1) << "a whole read reports more than once";
    }
}

// Ctrl-C presses at the prompt (none) among typed lines.
class TypedInput : public host::SessionInput {
public:
    explicit TypedInput(std::vector<std::optional<std::string>> keys) : keys_(std::move(keys)) {}
    Next read(std::string& line) override {
        // The end is tested before the list is indexed, and the index moves on before a press is
        // returned, so each entry is handed out once and later reads keep giving End.
        if (next_ == keys_.size()) return Next::End;
        const std::optional<std::string>& key = keys_[next_++];
        if (!key) return Next::Interrupted;
        line = *key;
        // rfind from position 0 matches only at the start of the line. The request is pending when
        // the host receives the import, which must nevertheless run to its end.
        if (line.rfind("import", 0) == 0) host::cancellation().request();  // pressed as the line was typed
        return Next::Line;
    }

private:
    // One entry per read: a text is a typed line, nullopt is a Ctrl-C press.
    std::vector<std::optional<std::string>> keys_;
    std::size_t next_ = 0;
};

TEST(CancellationTest, CtrlCAtThePromptGivesAFreshPromptAndIsForNoLaterLine) {
    ClearsCancellation clears;
    const std::string folder = scratchFolder("PromptInterrupted");
    const std::string scene = paddedLimbJson(folder);
    host::SkinHostOptions options;
    options.pluginPath = modulePath();
    options.interactive = true;
    options.outputPath = folder + "/saved.json";
    TypedInput typed({std::nullopt, "import " + scene, std::nullopt, std::nullopt, "ls", "quit"});
    std::ostringstream out, err;
    EXPECT_EQ(host::runSkinHost(options, host::Console{&out, &err}, typed, true), host::kExitOk) << err.str();
    const std::string printed = out.str();
    // Typed text is not echoed here. The first press ends prompt 1 with a newline, the import is
    // read at prompt 2 and prints nothing, two presses end prompts 3 and 4, and ls is read at
    // prompt 5.
    const std::string beforeTheListing = "skinhost> \nskinhost> skinhost> \nskinhost> \nskinhost> ";
    EXPECT_EQ(printed.substr(0, beforeTheListing.size()), beforeTheListing);
    EXPECT_NE(printed.find("\n|arm|armShape "), std::string::npos) << printed;
    // The last 12 characters are a newline, the 10 of the prompt that read quit, and the newline
    // that closes the session.
    EXPECT_EQ(printed.substr(printed.size() - 12), "\nskinhost> \n");
    EXPECT_EQ(err.str(), "");
    auto saved = host::readSceneFile(*options.outputPath);
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_TRUE(saved.value()->find("|arm|armShape").ok()) << "the import went through and the session was saved";
}

TEST(CancellationTest, CtrlCEndsABatchRunWithItsStatusAndSavesNothing) {
    const std::string folder = scratchFolder("BatchInterrupted");
    const std::string scene = paddedLimbJson(folder);
    const struct Row {
        std::string what;
        std::optional<std::string> scenePath;
        std::vector<std::string> commands;
    } rows[] = {
        {"the scene's read", scene, {"ls"}},
        {"a -c line's import", std::nullopt, {"import " + scene, "ls"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClearsCancellation clears;
        host::SkinHostOptions options;
        options.pluginPath = modulePath();
        options.scenePath = row.scenePath;
        options.commands = row.commands;
        options.outputPath = folder + "/saved.json";
        options.pngPath = folder + "/saved.png";
        // The input is empty, so the scene path and the commands of the row are all the work this
        // run has.
        std::istringstream nothing;
        host::StreamInput in(nothing);
        std::ostringstream out, err;
        // The request is made before the run starts. Unlike a press at the prompt it is not
        // dropped: the first read, whether of the scene or of the import, meets it and ends the
        // run.
        host::cancellation().request();
        EXPECT_EQ(host::runSkinHost(options, host::Console{&out, &err}, in, false), host::kExitInterrupted);
        EXPECT_EQ(err.str(), "Cancelled: reading " + host::quote(scene) + "\n");
        EXPECT_EQ(out.str(), "") << "no later line ran";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(*options.outputPath)));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(*options.pngPath)));
    }
}

}  // namespace
}  // namespace skintest
