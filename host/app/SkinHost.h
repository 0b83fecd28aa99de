#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/Console.h"

namespace host {

// What the skinhost program was asked to do.
struct SkinHostOptions {
    std::string pluginPath;              // empty: the skinTint module beside the program
    std::optional<std::string> scenePath;
    std::vector<std::string> commands;   // -c lines, in order
    std::optional<std::string> script;   // a file of command lines, or "-" for standard input
    std::optional<std::string> outputPath;
};

// Exit statuses of skinhost.
enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Runs one session: loads the module, reads the scene, runs the command
// lines in order (stopping at the first that fails) and saves. The console
// gets results and errors.
int runSkinHost(const SkinHostOptions& options, Console console);

// Where the module sits when --plugin is not given: beside the program.
std::string defaultPluginPath();

}  // namespace host
