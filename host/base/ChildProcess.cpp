#include "base/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace host {

namespace {

// A file descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read, write;
};

// Both ends close on exec, and neither is 0, 1 or 2, so that the child's
// dup2 onto those never meets itself.
Result<Pipe> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    Pipe made{Descriptor(fds[0]), Descriptor(fds[1])};
    for (Descriptor* end : {&made.read, &made.write}) {
        if (end->get() > 2) continue;
        const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
        if (moved < 0) return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
        *end = Descriptor(moved);
    }
    return made;
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const std::string& change) {
            return change.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced) entries.push_back(text);
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void closeFrom(int first) {
#if defined(SYS_close_range)
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0) return;
#endif
    const long most = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = first; fd < most; ++fd) ::close(fd);
}

// Tells the parent, through the report pipe, why the child could not
// start the program.
[[noreturn]] void reportAndExit(int report) {
    const int code = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &code, sizeof code);
    ::_exit(127);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void startChild(const ChildRequest& request, pid_t parent, int input, int output, int errors,
                             int report, char* const* argv, char* const* envp) {
#if defined(__linux__)
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) reportAndExit(report);
#else
    (void)parent;
#endif
    ::setpgid(0, 0);
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0) reportAndExit(report);
    // The report pipe (closed on exec) just above the three, then nothing else.
    if (::dup2(report, 3) < 0 || ::fcntl(3, F_SETFD, FD_CLOEXEC) != 0) reportAndExit(report);
    report = 3;
    closeFrom(4);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (request.addressSpaceBytes > 0) {
        // Lowering the hard limit needs no privilege; raising it would.
        rlimit space{};
        if (::getrlimit(RLIMIT_AS, &space) != 0) reportAndExit(report);
        const auto wanted = static_cast<rlim_t>(request.addressSpaceBytes);
        const auto ceiling = static_cast<rlim_t>(std::max(request.addressSpaceCeilingBytes, request.addressSpaceBytes));
        space.rlim_max = std::min(space.rlim_max, ceiling);
        space.rlim_cur = std::min(wanted, space.rlim_max);
        if (::setrlimit(RLIMIT_AS, &space) != 0) reportAndExit(report);
    }
    if (request.cpuSeconds > 0) {
        const rlimit cpu{static_cast<rlim_t>(request.cpuSeconds), static_cast<rlim_t>(request.cpuSeconds) + 1};
        if (::setrlimit(RLIMIT_CPU, &cpu) != 0) reportAndExit(report);
    }
    // Signals the caller ignores or blocks would stay so across exec.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGPIPE, SIGXCPU, SIGINT, SIGTERM}) ::signal(signal, SIG_DFL);
    ::execve(argv[0], argv, envp);
    reportAndExit(report);
}

void keepTail(std::string& text, std::size_t bytes) {
    if (text.size() > bytes) text.erase(0, text.size() - bytes);
}

// How often a caller that waits is asked whether it still wants to.
constexpr std::chrono::milliseconds kWaitTick{50};

enum class Wait { Ended, Running, Gone };

// Waits for the child to end, until deadline when one is given and while
// stillWanted, when given, says so, without reaping it: while it is not
// reaped, neither its process id nor its group's can be taken by another
// process, so that killing the group stays safe. Gone: someone else
// reaped it.
Wait awaitEnd(pid_t pid, const std::chrono::steady_clock::time_point* deadline,
              const std::function<bool()>& stillWanted = {}) {
    const bool polled = deadline || stillWanted;
    for (;;) {
        siginfo_t info{};
        const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (polled ? WNOHANG : 0));
        if (waited == 0 && info.si_pid == pid) return Wait::Ended;
        if (waited < 0 && errno == EINTR) continue;
        if (waited < 0) return Wait::Gone;
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return Wait::Running;
        if (stillWanted && !stillWanted()) return Wait::Running;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

struct ChildProcess::Running {
    ChildRequest request;
    pid_t pid = -1;
    Descriptor output, errors;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point nextAsked;  // when whileWaiting is asked again
    std::size_t outputRead = 0;
    std::string errorTail;
    bool outputOpen = true, errorsOpen = true;
    bool timedOut = false, tooMuchOutput = false, cancelled = false;
    std::string watchError;
    bool finished = false;

    bool timed() const { return request.timeout.count() > 0; }
    bool over() const { return !outputOpen || timedOut || tooMuchOutput || cancelled || !watchError.empty(); }

    // How long the next poll may wait (-1: for ever): to the deadline, and
    // no later than whileWaiting is to be asked. False, with timedOut set,
    // once the deadline has passed.
    bool nextWait(int& milliseconds) {
        using std::chrono::duration_cast;
        const auto now = std::chrono::steady_clock::now();
        milliseconds = -1;
        if (timed()) {
            const auto left = duration_cast<std::chrono::milliseconds>(deadline - now).count();
            if (left <= 0) {
                timedOut = true;
                return false;
            }
            milliseconds = static_cast<int>(std::min<long long>(left + 1, 1 << 30));
        }
        if (request.whileWaiting) {
            const auto untilAsked = std::max<long long>(duration_cast<std::chrono::milliseconds>(nextAsked - now).count() + 1, 0);
            milliseconds = static_cast<int>(milliseconds < 0 ? untilAsked : std::min<long long>(milliseconds, untilAsked));
        }
        return true;
    }

    // Asks whileWaiting, when a tick has passed since it was last asked;
    // false, with cancelled set, once it has said to stop.
    bool stillWanted() {
        if (!request.whileWaiting || cancelled) return !cancelled;
        const auto now = std::chrono::steady_clock::now();
        if (now < nextAsked) return true;
        nextAsked = now + kWaitTick;
        cancelled = !request.whileWaiting();
        return !cancelled;
    }

    // Waits until standard output has bytes or has ended, reading standard
    // error meanwhile; false when the run is over first.
    bool awaitOutput() {
        while (!over()) {
            int wait = -1;
            if (!nextWait(wait)) return false;
            pollfd watched[2] = {{output.get(), POLLIN, 0}, {errorsOpen ? errors.get() : -1, POLLIN, 0}};
            const int ready = ::poll(watched, 2, wait);
            if (ready < 0 && errno != EINTR) watchError = std::strerror(errno);
            if (!stillWanted()) return false;
            if (ready <= 0) continue;
            if (errorsOpen && watched[1].revents) readErrors();
            if (watched[0].revents) return true;
        }
        return false;
    }

    void readErrors() {
        char buffer[1 << 14];
        const ssize_t got = ::read(errors.get(), buffer, sizeof buffer);
        if (got > 0) {
            errorTail.append(buffer, static_cast<std::size_t>(got));
            keepTail(errorTail, request.errorTailBytes);
        } else if (got == 0 || errno != EINTR) {
            errorsOpen = false;
        }
    }

    std::size_t readSome(char* target, std::size_t size) {
        if (size == 0 || !awaitOutput()) return 0;
        if (outputRead + size > request.maxOutputBytes) {
            // What fits under the cap is the caller's; at the cap, one more
            // byte means too much, the end means just enough.
            size = request.maxOutputBytes - outputRead;
            if (size == 0) {
                char more = 0;
                ssize_t got = 0;
                do got = ::read(output.get(), &more, 1);
                while (got < 0 && errno == EINTR);
                if (got > 0)
                    tooMuchOutput = true;
                else
                    outputOpen = false;
                return 0;
            }
        }
        for (;;) {
            const ssize_t got = ::read(output.get(), target, size);
            if (got > 0) {
                outputRead += static_cast<std::size_t>(got);
                return static_cast<std::size_t>(got);
            }
            if (got < 0 && errno == EINTR) continue;
            outputOpen = false;
            return 0;
        }
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Running> running) : running_(std::move(running)) {}

ChildProcess::~ChildProcess() {
    if (running_ && !running_->finished) finish(false);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const ChildRequest& request) {
    Descriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!input) return fail(std::string("cannot open /dev/null: ") + std::strerror(errno));
    auto output = makePipe();
    if (!output) return output.error();
    auto errors = makePipe();
    if (!errors) return errors.error();
    auto report = makePipe();
    if (!report) return report.error();
#if defined(F_SETPIPE_SZ)
    ::fcntl(output->write.get(), F_SETPIPE_SZ, 1 << 20);  // fewer, larger reads of a large answer
#endif

    std::vector<std::string> argumentTexts{request.program};
    argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> environmentTexts = childEnvironment(request.environment);
    const std::vector<char*> argv = pointersTo(argumentTexts);
    const std::vector<char*> envp = pointersTo(environmentTexts);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return fail(std::string("cannot start a process: ") + std::strerror(errno));
    if (pid == 0)
        startChild(request, parent, input.get(), output->write.get(), errors->write.get(), report->write.get(),
                   argv.data(), envp.data());
    ::setpgid(pid, pid);  // as the child does itself, whichever comes first
    input.reset();
    output->write.reset();
    errors->write.reset();
    report->write.reset();

    int startError = 0;
    ssize_t reported = 0;
    do reported = ::read(report->read.get(), &startError, sizeof startError);
    while (reported < 0 && errno == EINTR);
    if (reported == sizeof startError) {
        reap(pid);
        return fail("cannot start '" + request.program + "': " + std::strerror(startError));
    }

    auto running = std::make_unique<Running>();
    running->request = request;
    running->pid = pid;
    running->output = std::move(output->read);
    running->errors = std::move(errors->read);
    running->deadline = std::chrono::steady_clock::now() + request.timeout;
    running->nextAsked = std::chrono::steady_clock::now();
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(running)));
}

bool ChildProcess::readOutput(void* target, std::size_t size) {
    auto* into = static_cast<char*>(target);
    while (size > 0) {
        const std::size_t got = running_->readSome(into, size);
        if (got == 0) return false;
        into += got;
        size -= got;
    }
    return true;
}

std::size_t ChildProcess::readSomeOutput(void* target, std::size_t size) {
    return running_->readSome(static_cast<char*>(target), size);
}

ChildRun ChildProcess::wait() { return finish(true); }

ChildRun ChildProcess::stop() { return finish(false); }

ChildRun ChildProcess::finish(bool waitForIt) {
    Running& child = *running_;
    child.finished = true;
    // Past the output cap, or once the caller wants no more, there is
    // nothing to wait for.
    waitForIt = waitForIt && !child.tooMuchOutput && !child.cancelled;
    if (waitForIt) {
        // What it still writes is read and dropped, until it closes its pipes.
        char drop[1 << 14];
        while (child.readSome(drop, sizeof drop) > 0) {
        }
        int wait = -1;
        while (child.errorsOpen && !child.timedOut && !child.cancelled && child.watchError.empty() && child.nextWait(wait)) {
            child.outputOpen = false;
            pollfd watched{child.errors.get(), POLLIN, 0};
            const int ready = ::poll(&watched, 1, wait);
            if (ready < 0 && errno != EINTR) child.watchError = std::strerror(errno);
            if (!child.stillWanted()) break;
            if (ready > 0) child.readErrors();
        }
    }
    ChildRun run;
    Wait state = Wait::Running;
    if (waitForIt && !child.timedOut && !child.tooMuchOutput && !child.cancelled && child.watchError.empty()) {
        std::function<bool()> stillWanted;
        if (child.request.whileWaiting) stillWanted = [&child] { return child.stillWanted(); };
        state = awaitEnd(child.pid, child.timed() ? &child.deadline : nullptr, stillWanted);
        if (state == Wait::Running && !child.cancelled) child.timedOut = true;  // closed its pipes but went on running
    } else {
        // Ended already? One that has closed its output is on its way out:
        // a moment's grace tells its own end from one we make (none when
        // the caller wants no more).
        const auto now = std::chrono::steady_clock::now();
        const auto grace = child.outputOpen || child.cancelled
                               ? now
                               : std::min(now + std::chrono::seconds(2), child.timed() ? child.deadline : now + std::chrono::seconds(2));
        state = awaitEnd(child.pid, &grace);
    }
    run.errorTail = std::move(child.errorTail);
    if (state == Wait::Gone) {
        run.end = ChildRun::End::Stopped;
        child.output.reset();
        child.errors.reset();
        return run;
    }
    // The group goes too: anything the child started and left behind.
    ::kill(-child.pid, SIGKILL);
    if (state == Wait::Running) ::kill(child.pid, SIGKILL);
    const int status = reap(child.pid);
    child.output.reset();
    child.errors.reset();
    if (child.cancelled) run.end = ChildRun::End::Cancelled;
    else if (child.timedOut) run.end = ChildRun::End::TimedOut;
    else if (child.tooMuchOutput) run.end = ChildRun::End::TooMuchOutput;
    else if (state == Wait::Running || !child.watchError.empty()) run.end = ChildRun::End::Stopped;
    else if (WIFSIGNALED(status)) {
        run.end = ChildRun::End::Signalled;
        run.code = WTERMSIG(status);
    } else {
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    return run;
}

Result<ChildRun> runChild(const ChildRequest& request, const std::function<void(std::string& output)>& onOutput) {
    auto child = ChildProcess::start(request);
    if (!child) return child.error();
    std::string output;
    char buffer[1 << 16];
    for (std::size_t got; (got = child.value()->readSomeOutput(buffer, sizeof buffer)) > 0;) {
        output.append(buffer, got);
        if (onOutput) onOutput(output);
    }
    ChildRun run = child.value()->wait();
    run.output = std::move(output);
    return run;
}

}  // namespace host
