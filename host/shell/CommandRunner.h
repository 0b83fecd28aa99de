#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace host {

class Host;

// Runs one command line on the host: a builtin or a plug-in command. Its
// result text goes to the console's out; its errors, as "Error: <message>",
// to err (or "Cancelled: <what it was doing>" after Ctrl-C). Returns how
// the command ended; its error is printed already, so callers need not print
// it again, only act on its kind.
Status runCommandLine(Host& host, std::string_view line);
Status runCommand(Host& host, const std::vector<std::string>& words);

}  // namespace host
