#pragma once
// POSIX only: the build leaves this out where there is no fork (Windows).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/CoreApi.h"
#include "base/Result.h"

namespace host {

// A program to run as a child process, and the bounds it runs within.
struct ChildRequest {
    std::string program;            // a path, not looked up on PATH
    std::vector<std::string> arguments;  // after the program's own name
    // NAME=VALUE entries that replace or add to the environment it inherits.
    std::vector<std::string> environment;
    // RLIMIT_AS: the child starts with addressSpaceBytes (0: no limit of
    // its own) and may raise it up to addressSpaceCeilingBytes (0: no
    // higher). Neither passes the hard limit the caller runs under: a
    // caller under a lower ceiling gives the child that ceiling.
    std::uint64_t addressSpaceBytes = 0;
    std::uint64_t addressSpaceCeilingBytes = 0;
    unsigned cpuSeconds = 0;              // RLIMIT_CPU: SIGXCPU at this, SIGKILL a second later; 0: none
    std::chrono::milliseconds timeout{0}; // wall clock; 0: none
    std::size_t maxOutputBytes = SIZE_MAX;  // standard output kept whole up to this; more ends the child
    std::size_t errorTailBytes = 64 * 1024;  // the end of standard error that is kept
    // Asked about every 50 ms while the caller waits on the child, on the
    // caller's thread (to show that work goes on, to hear of Ctrl-C):
    // false ends the child (End::Cancelled). None: the waits are not cut.
    std::function<bool()> whileWaiting;
};

// How the child ended and what it wrote.
struct ChildRun {
    enum class End {
        Exited,
        Signalled,
        TimedOut,       // past the timeout, then killed
        TooMuchOutput,  // past maxOutputBytes, then killed
        Stopped,        // killed by the caller (ChildProcess::stop) while it ran
        Cancelled,      // whileWaiting said to stop, then killed
    };
    End end = End::Exited;
    int code = 0;              // the exit status (Exited) or the signal (Signalled)
    std::string output;        // standard output, whole (runChild only)
    std::string errorTail;     // the last errorTailBytes of standard error
};

// A running child: the program with standard input from /dev/null,
// standard output and error into pipes, no other file descriptor, in a
// process group of its own, under the limits (set in the child before it
// starts the program), dying with the caller. Its output is read as the
// caller needs it; its standard error is read meanwhile, so that it never
// blocks on it. However it ends, the child is reaped and every descriptor
// closed: by wait() or stop(), or when this goes.
class HOSTCORE_API ChildProcess {
public:
    // Fails only when the program cannot be started, saying why.
    static Result<std::unique_ptr<ChildProcess>> start(const ChildRequest& request);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Exactly size bytes of standard output into target, waiting as long
    // as the timeout and whileWaiting allow. False when the output ends
    // first, the timeout passes, whileWaiting says to stop or the output
    // would pass maxOutputBytes: the run is over then.
    bool readOutput(void* target, std::size_t size);
    // Up to size bytes, as soon as any are there; 0 when it is over.
    std::size_t readSomeOutput(void* target, std::size_t size);

    // Waits, as long as the timeout and whileWaiting allow, for the child
    // to end, then ends what it left in its group and reaps it. Output it
    // still writes is read and dropped. Once only, like stop().
    ChildRun wait();
    // Ends the child now (and its group), unless it has ended already.
    ChildRun stop();

private:
    struct Running;
    explicit ChildProcess(std::unique_ptr<Running> running);
    ChildRun finish(bool waitForIt);

    std::unique_ptr<Running> running_;
};

// Runs the program to its end (ChildProcess), keeping all its output.
// onOutput, if given, sees the output after each read, to follow it as it
// comes (it may reserve room in it).
HOSTCORE_API Result<ChildRun> runChild(const ChildRequest& request,
                                       const std::function<void(std::string& output)>& onOutput = {});

}  // namespace host
