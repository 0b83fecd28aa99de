#include "app/SessionInput.h"

#include <iostream>
#include <string>

#include "app/Terminal.h"
#if !defined(_WIN32)
#include "app/TerminalInput.h"
#endif

namespace host {

SessionInput::Next StreamInput::read(std::string& line) { return std::getline(in_, line) ? Next::Line : Next::End; }

std::unique_ptr<SessionInput> standardSessionInput() {
#if !defined(_WIN32)
    if (isTerminal(stdin)) return std::make_unique<TerminalInput>();
#endif
    return std::make_unique<StreamInput>(std::cin);
}

}  // namespace host
