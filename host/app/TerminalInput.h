#pragma once
// POSIX only: the build leaves this out on Windows.
#include <string>

#include "app/SessionInput.h"

namespace host {

// Lines typed at the terminal on standard input, read from its descriptor
// as they come (no stream buffers them), while the interrupt handler's
// descriptor (app/Interrupt) is watched beside it: Ctrl-C at the prompt is
// Interrupted (the terminal has dropped the line typed so far). A press
// from before a read was for the work that ran then, and is forgotten.
class TerminalInput : public SessionInput {
public:
    Next read(std::string& line) override;

private:
    std::string pending_;  // read, and not handed out yet
    bool ended_ = false;
};

}  // namespace host
