#include "app/TerminalInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "app/Interrupt.h"

namespace host {

SessionInput::Next TerminalInput::read(std::string& line) {
    forgetInterrupts();
    for (;;) {
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            line.assign(pending_, 0, end);
            pending_.erase(0, end + 1);
            return Next::Line;
        }
        if (ended_) {
            if (pending_.empty()) return Next::End;
            line = std::move(pending_);  // the last line, without a line end
            pending_.clear();
            return Next::Line;
        }
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {interruptDescriptor(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ended_ = true;
            continue;
        }
        if (watched[1].revents & POLLIN) {
            forgetInterrupts();
            pending_.clear();
            return Next::Interrupted;
        }
        if (watched[0].revents == 0) continue;
        char typed[4096];
        const ssize_t got = ::read(STDIN_FILENO, typed, sizeof typed);
        if (got > 0)
            pending_.append(typed, static_cast<std::size_t>(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            ended_ = true;
    }
}

}  // namespace host
