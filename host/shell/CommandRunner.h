#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace host {

class Host;

// Runs one command line on the host: a builtin or a plug-in command. Its
// result text goes to the console's out; its errors, as "Error: <message>",
// to err (or "Cancelled: <what it was doing>" after Ctrl-C). Returns whether the command succeeded (the error is printed
// already, so callers need not print it again).
bool runCommandLine(Host& host, std::string_view line);
bool runCommand(Host& host, const std::vector<std::string>& words);

}  // namespace host
