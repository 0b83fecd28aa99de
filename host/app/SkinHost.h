#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/SessionInput.h"
#include "base/Console.h"

namespace host {

// Which way is up, said on the command line.
enum class UpAxis { Y, Z };

// What the skinhost program was asked to do.
struct SkinHostOptions {
    std::string pluginPath;              // empty: the skinTint module beside the program
    std::optional<std::string> scenePath;
    std::vector<std::string> commands;   // -c lines, in order
    std::optional<std::string> script;   // a file of command lines, or "-" for standard input
    std::optional<std::string> outputPath;  // any format writeSceneFile saves (a review page for .html)
    std::optional<std::string> pngPath;     // a picture of the scene at the end
    bool interactive = false;               // then read command lines from standard input
    std::optional<double> importTimeout;    // seconds a file in one of Assimp's formats may take to read
    // The scene's up, for a file that does not say it (and over what a file
    // says): what pictures, sheets and the review page stand the model on.
    std::optional<UpAxis> up;
};

// Where the first run, with no scene and no command, puts its picture.
constexpr const char* kSamplePicture = "skinTint-sample.png";

// Exit statuses of skinhost.
enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130 };

// Runs one session: loads the module, reads the scene (any format
// readSceneFile knows), runs the -c and script lines in order (stopping at
// the first that fails, with kExitFailed, drawing and saving nothing), then
// the interactive lines (going on after an error), and at the end draws the
// picture and saves; kExitFailed when an interactive line failed, though
// the picture and the file are written. With no scene and no
// command at all it runs the main job on the built-in sample limb: selects
// it, colours the middle joint's weights and draws kSamplePicture in the
// current folder, saying where. The console gets results and errors; in is
// where interactive lines come from, with a prompt when prompt is set.
// Ctrl-C (cancellation()) cancels the interactive line that runs, and the
// session goes on; anywhere else it ends the run with kExitInterrupted
// (the shell's status for SIGINT), drawing and saving nothing more.
int runSkinHost(const SkinHostOptions& options, Console console, SessionInput& in, bool prompt);

// What --help says of the commands a session runs: their names, and how
// to learn their arguments.
std::string commandsHelp();

// Where the module sits when --plugin is not given: beside the program.
std::string defaultPluginPath();

}  // namespace host
