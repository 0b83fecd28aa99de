// Ctrl-C on reads that take long: the import worker ends at once, whatever
// its reader does, and leaves no child behind; and skinhost on a terminal,
// driven as a user drives it (keys typed into a pseudo-terminal, SIGINT
// from the terminal's own ^C): in a session the import that runs is
// cancelled and the session goes on, at the prompt the line typed is
// dropped, and a batch run ends with 130 and saves nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Cancellation.h"
#include "base/Text.h"
#include "files/SceneFiles.h"
#include "formats/assimp/WorkerSceneReader.h"
#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

const std::string kHanging = HOSTILE_FILES "/endless-nodes.smd";  // Assimp's reader never ends on it
const std::string kArm = EXAMPLES_FOLDER "/arm.json";

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        pid_t parentOfIt = 0;
        if (fields >> state >> parentOfIt && parentOfIt == parent) children.push_back(std::stoi(entry.path().filename()));
    }
    return children;
}

TEST(CancelledImportTest, CtrlCEndsTheWorkerWhateverItsReaderDoes) {
    const std::string folder = scratchFolder("CancelledWorker");
    TestHost host;
    host.useLimbScene();
    const std::string gltf = folder + "/limb.gltf";
    ASSERT_TRUE(host::writeSceneFile(host.scene(), gltf).ok());
    const struct Row {
        std::string what;
        std::string path;
        int pressAtReport;  // 0: before the read
    } rows[] = {
        // The worker reports once and then hangs: the reports after it are
        // the host's, told again while it says nothing.
        {"a reader that hangs", kHanging, 3},
        {"a read in this process, pressed before it", gltf, 0},
    };
    host::ImportLimits limits;
    limits.timeoutSeconds = 600;  // only Ctrl-C ends the hanging one
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClearsCancellation clears;
        int reports = 0;
        if (row.pressAtReport == 0) host::cancellation().request();
        auto read = host::readSceneFile(row.path, [&](double) {
            if (++reports == row.pressAtReport) host::cancellation().request();
        }, limits);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, host::ErrorKind::Cancelled);
        EXPECT_EQ(read.error().message, "reading " + host::quote(row.path));
        EXPECT_TRUE(childrenOf(::getpid()).empty()) << "the worker was left behind";
    }
    ClearsCancellation clears;
    int reports = 0;
    const host::WorkerRun run = host::runImportWorker(kHanging, limits, [&](double) {
        if (++reports == 3) host::cancellation().request();
    });
    EXPECT_EQ(run.end, host::WorkerRun::End::Cancelled);
    ASSERT_FALSE(run.scene.ok());
    EXPECT_EQ(run.scene.error().message, "reading '" + kHanging + "'");
}

// skinhost on a pseudo-terminal of its own, its standard input, output and
// error all on it, in a folder of the test's: keys go in as typed, what it
// prints is read as it comes.
class TerminalSession {
public:
    TerminalSession(const std::vector<std::string>& arguments, const std::string& folder) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const std::string terminal = ::ptsname(master_);
        std::vector<std::string> words{SKINHOST_PROGRAM};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A session of its own, whose controlling terminal this is: ^C
            // typed here is SIGINT for skinhost alone.
            ::setsid();
            const int slave = ::open(terminal.c_str(), O_RDWR);
            if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
            for (int stream = 0; stream < 3; ++stream) ::dup2(slave, stream);
            if (slave > 2) ::close(slave);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~TerminalSession() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool started() const { return master_ >= 0 && pid_ > 0; }
    pid_t pid() const { return pid_; }
    void type(const std::string& keys) { EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // Reads on until what the program printed after the last text waited
    // for holds text; false when its output ends first (or after a minute,
    // so that a program that hangs fails the test rather than stalls it).
    bool waitFor(const std::string& text) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (;;) {
            if (const std::size_t at = printed_.find(text, seen_); at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            if (!readMore(giveUp)) return false;
        }
    }
    const std::string& printed() const { return printed_; }
    std::string unseen() const { return printed_.substr(seen_); }

    // Its exit status once it ends (128 and the signal when one ended it),
    // all it printed read.
    int exitStatus() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (readMore(giveUp)) {
        }
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // What the program prints next, as soon as it comes; false once its
    // output has ended (the program has gone, and its terminal with it) or
    // giveUp has passed.
    bool readMore(std::chrono::steady_clock::time_point giveUp) {
        while (std::chrono::steady_clock::now() < giveUp) {
            pollfd watched{master_, POLLIN, 0};
            if (::poll(&watched, 1, 1000) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) return false;
            printed_.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        return false;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string printed_;
    std::size_t seen_ = 0;
};

TEST(CancelledImportTest, CtrlCInASessionCancelsTheImportAndTheSessionGoesOn) {
    const std::string folder = scratchFolder("InterruptedSession");
    TerminalSession session({kArm, "-i", "--import-timeout", "600", "-o", "saved.json"}, folder);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("skinhost> ")) << session.printed();
    session.type("import " + kHanging + "\n");
    // The worker's read shows its progress, as other reads do.
    ASSERT_TRUE(session.waitFor("Importing " + kHanging + ": 0%")) << session.printed();
    session.type("\x03");
    ASSERT_TRUE(session.waitFor("Cancelled: reading '" + kHanging + "'\r\n")) << session.printed();
    EXPECT_TRUE(childrenOf(session.pid()).empty()) << "the worker was left behind";
    ASSERT_TRUE(session.waitFor("skinhost> ")) << session.printed();

    // At the prompt, ^C drops what was typed and gives a fresh prompt.
    session.type("sel");
    ASSERT_TRUE(session.waitFor("sel")) << session.printed();
    session.type("\x03");
    ASSERT_TRUE(session.waitFor("^C\r\nskinhost> ")) << session.printed();
    session.type("ls\n");
    ASSERT_TRUE(session.waitFor("|arm|armShape")) << session.printed();
    ASSERT_TRUE(session.waitFor("skinhost> ")) << session.printed();
    session.type("quit\n");
    EXPECT_EQ(session.exitStatus(), 1) << "a line that did not do its work makes the status 1\n" << session.printed();
    EXPECT_EQ(session.printed().find("Error"), std::string::npos) << session.printed();
    auto saved = host::readSceneFile(folder + "/saved.json");
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_TRUE(saved.value()->find("|arm|armShape").ok()) << "the session's scene, as it was, is saved";
}

TEST(CancelledImportTest, CtrlCEndsABatchRunWith130AndSavesNothing) {
    const struct Row {
        std::string what;
        std::vector<std::string> arguments;
        std::string progress;
    } rows[] = {
        {"the scene's read", {kHanging, "-o", "saved.json"}, "Reading " + kHanging + ": "},
        {"a -c line's import", {kArm, "-c", "import " + kHanging, "-c", "ls", "-o", "saved.json"}, "Importing " + kHanging + ": "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string folder = scratchFolder("InterruptedBatch");
        std::vector<std::string> arguments = row.arguments;
        arguments.insert(arguments.end(), {"--import-timeout", "600", "--png", "saved.png"});
        TerminalSession session(arguments, folder);
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.waitFor(row.progress)) << session.printed();
        session.type("\x03");
        ASSERT_TRUE(session.waitFor("Cancelled: reading '" + kHanging + "'\r\n")) << session.printed();
        EXPECT_EQ(session.exitStatus(), 130) << session.printed();
        EXPECT_EQ(session.unseen(), "") << "nothing ran after it";
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing was saved, and nothing left half-saved";
    }
}

}  // namespace
}  // namespace skintest
