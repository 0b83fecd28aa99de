#include "app/Interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/Cancellation.h"

namespace host {

namespace {

// The handler's self-pipe: a byte per press, both ends non-blocking (a
// full pipe holds presses enough).
int wakeRead = -1;
int wakeWrite = -1;

void onInterrupt(int) {
    const int saved = errno;
    cancellation().request();
    const char press = 0;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &press, 1);
    errno = saved;
}

}  // namespace

void installInterruptHandler() {
    struct sigaction old {};
    if (::sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

int interruptDescriptor() { return wakeRead; }

void forgetInterrupts() {
    char presses[64];
    while (wakeRead >= 0 && ::read(wakeRead, presses, sizeof presses) > 0) {
    }
}

}  // namespace host
