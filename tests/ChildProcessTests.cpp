// Child processes as the import worker runs: how each one ended, what it
// wrote, the limits and descriptors it got, and nothing left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/ChildProcess.h"

namespace skintest {
namespace {

host::ChildRequest shell(const std::string& script) {
    host::ChildRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", script};
    request.timeout = std::chrono::seconds(20);
    return request;
}

host::ChildRun run(const host::ChildRequest& request) {
    auto ran = host::runChild(request);
    EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error().message);
    return ran.ok() ? std::move(ran.value()) : host::ChildRun{};
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Whether a process exists and is not a zombie waiting to be reaped.
bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(ChildProcessTest, TellsHowTheChildEndedAndWhatItWrote) {
    using End = host::ChildRun::End;
    struct Row {
        std::string what;
        host::ChildRequest request;
        End end;
        int code;
        std::string output;
    } rows[] = {
        {"an exit status", shell("echo out; echo err >&2; exit 7"), End::Exited, 7, "out\n"},
        {"a signal", shell("echo before; kill -SEGV $$"), End::Signalled, SIGSEGV, "before\n"},
        {"a timeout", [] { auto r = shell("echo waiting; sleep 30"); r.timeout = std::chrono::milliseconds(300); return r; }(),
         End::TimedOut, 0, "waiting\n"},
        {"pipes closed, still running",
         [] { auto r = shell("exec >&- 2>&-; sleep 30"); r.timeout = std::chrono::milliseconds(300); return r; }(),
         End::TimedOut, 0, ""},
        {"too much output", [] { auto r = shell("yes"); r.maxOutputBytes = 100000; return r; }(), End::TooMuchOutput, 0,
         std::string(100000, '\0')},
        {"no input", shell("cat; echo $?"), End::Exited, 0, "0\n"},
        {"the environment given", [] { auto r = shell("echo \"$SKINTINT_PROBE\""); r.environment = {"SKINTINT_PROBE=here"}; return r; }(),
         End::Exited, 0, "here\n"},
        {"the limits", [] { auto r = shell("ulimit -v; ulimit -t; ulimit -c"); r.addressSpaceBytes = 1u << 30; r.cpuSeconds = 5; return r; }(),
         End::Exited, 0, "1048576\n5\n0\n"},
        {"an address space it may raise",
         [] { auto r = shell("ulimit -S -v; ulimit -H -v"); r.addressSpaceBytes = 256u << 20; r.addressSpaceCeilingBytes = 1u << 30; return r; }(),
         End::Exited, 0, "262144\n1048576\n"},
        {"processor time", [] { auto r = shell("while :; do :; done"); r.cpuSeconds = 1; return r; }(), End::Signalled,
         SIGXCPU, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const host::ChildRun ran = run(row.request);
        EXPECT_EQ(ran.end, row.end);
        EXPECT_EQ(ran.code, row.code);
        if (row.end == End::TooMuchOutput) {
            EXPECT_EQ(ran.output.size(), row.output.size());
        } else {
            EXPECT_EQ(ran.output, row.output);
        }
        if (row.what == "an exit status") {
            EXPECT_EQ(ran.errorTail, "err\n");
        }
    }
}

TEST(ChildProcessTest, KeepsOnlyTheEndOfTheErrorStream) {
    auto request = shell("i=0; while [ $i -lt 2000 ]; do echo line $i >&2; i=$((i+1)); done");
    request.errorTailBytes = 20;
    const host::ChildRun ran = run(request);
    EXPECT_EQ(ran.errorTail, "line 1998\nline 1999\n");
}

TEST(ChildProcessTest, LeavesNoDescriptorNoChildAndNoGroupBehind) {
    // A descriptor the caller left open across exec: the child must not get it.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    const std::size_t before = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        const host::ChildRun ran = run(shell("[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo inherited; exit 0"));
        EXPECT_EQ(ran.output, "");
    }
    // What the child started goes with it, when it ends or is stopped.
    auto group = shell("sleep 30 & echo $!");
    group.timeout = std::chrono::milliseconds(300);
    const host::ChildRun stopped = run(group);
    EXPECT_EQ(stopped.end, host::ChildRun::End::TimedOut);
    const pid_t sleeper = std::stoi(stopped.output);
    bool running = true;
    for (int i = 0; i < 100 && running; ++i) {
        running = isRunning(sleeper);
        if (running) ::usleep(10000);
    }
    EXPECT_FALSE(running) << "what the child started still runs";
    EXPECT_EQ(openDescriptors(), before);
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a child was left unreaped";
    EXPECT_EQ(errno, ECHILD);
    ::close(leaked);
}

TEST(ChildProcessTest, OutputIsReadAsTheReaderNeedsItAndAChildCanBeStopped) {
    auto request = shell("printf 'abcdefgh'; sleep 30");
    request.timeout = std::chrono::seconds(20);
    auto child = host::ChildProcess::start(request);
    ASSERT_TRUE(child.ok()) << child.error().message;
    char bytes[6] = {};
    ASSERT_TRUE(child.value()->readOutput(bytes, 5));
    EXPECT_EQ(std::string(bytes), "abcde");
    EXPECT_EQ(child.value()->readSomeOutput(bytes, sizeof bytes), 3u);
    // Still running, writing nothing more: stopped, not waited for until the timeout.
    const host::ChildRun stopped = child.value()->stop();
    EXPECT_EQ(stopped.end, host::ChildRun::End::Stopped);

    // One that has ended by itself is told as it ended, not as stopped.
    auto crashed = host::ChildProcess::start(shell("printf 'x'; kill -ABRT $$"));
    ASSERT_TRUE(crashed.ok());
    char byte = 0;
    EXPECT_TRUE(crashed.value()->readOutput(&byte, 1));
    EXPECT_FALSE(crashed.value()->readOutput(&byte, 1)) << "its output ends with it";
    const host::ChildRun ended = crashed.value()->stop();
    EXPECT_EQ(ended.end, host::ChildRun::End::Signalled);
    EXPECT_EQ(ended.code, SIGABRT);
}

// Ctrl-C reaches a child through whileWaiting, asked while the caller
// waits, however the child behaves meanwhile: saying nothing, chattering on
// its error stream, or done with its pipes but running on. Its answer ends
// the child where the caller waits (for output, for the end of the error
// stream, for the child's end), and the child is reaped.
TEST(ChildProcessTest, WhileWaitingEndsTheChildWhereverTheCallerWaits) {
    const struct Row {
        std::string what;
        std::string script;  // prints its process id first
    } rows[] = {
        {"silent", "echo $$; sleep 30"},
        {"chattering on its error stream", "echo $$; while :; do echo tick >&2; done"},
        {"its output closed", "echo $$; exec >&-; sleep 30"},
        {"both pipes closed, still running", "echo $$; exec >&- 2>&-; sleep 30"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto request = shell(row.script);  // a timeout of 20 s, which the answer must come well before
        bool started = false;
        int asked = 0;
        request.whileWaiting = [&] { return !started || ++asked < 3; };
        auto ran = host::runChild(request, [&](std::string& output) { started = output.find('\n') != std::string::npos; });
        ASSERT_TRUE(ran.ok()) << ran.error().message;
        EXPECT_EQ(ran->end, host::ChildRun::End::Cancelled);
        EXPECT_EQ(asked, 3);
        EXPECT_FALSE(isRunning(std::stoi(ran->output)));
        int status = 0;
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a child was left unreaped";
    }
}

TEST(ChildProcessTest, AProgramThatCannotStartIsAnError) {
    host::ChildRequest request;
    request.program = "/nowhere/skinhost-import";
    auto ran = host::runChild(request);
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error().message, "cannot start '/nowhere/skinhost-import': No such file or directory");
}

}  // namespace
}  // namespace skintest
