#include "app/SkinHost.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/Cancellation.h"
#include "base/Console.h"
#include "base/FileText.h"
#include "base/ProgramFolder.h"
#include "base/ProgressDisplay.h"
#include "base/Text.h"
#include "files/FormatTable.h"
#include "files/PictureFile.h"
#include "files/SceneFiles.h"
#include "sample/SampleLimb.h"
#include "session/Host.h"
#include "shell/BuiltinCommands.h"
#include "shell/CommandRunner.h"

namespace host {

namespace {

// The command a line of a script or a session holds, trimmed; none for a
// blank line or a comment (#).
std::optional<std::string> commandOnLine(std::string_view line) {
    const std::string_view command = trimmed(line);
    if (command.empty() || command.front() == '#') return std::nullopt;
    return std::string(command);
}

Result<std::vector<std::string>> readScript(const std::string& script) {
    std::string text;
    if (script == "-") {
        std::ostringstream all;
        all << std::cin.rdbuf();
        text = all.str();
    } else {
        auto content = readFileText(script);
        if (!content) return fail("cannot read script: " + content.error().message);
        text = content.value();
    }
    std::vector<std::string> lines;
    for (std::string_view line : splitLines(text))
        if (auto command = commandOnLine(line)) lines.emplace_back(*command);
    return lines;
}

// The lines typed or piped in, one at a time; an error is shown and the
// session goes on. "quit" or "exit" or the end of input ends it. Each line
// is an operation of its own: Ctrl-C while it runs cancels it alone, and
// at the prompt drops what was typed. Returns whether every line
// succeeded (a cancelled one did not).
bool runInteractive(Host& host, SessionInput& in, bool prompt) {
    std::ostream& out = *host.console().out;
    bool allSucceeded = true;
    for (std::string line;;) {
        if (prompt) out << "skinhost> " << std::flush;
        const SessionInput::Next next = in.read(line);
        if (next == SessionInput::Next::End) break;
        if (next == SessionInput::Next::Interrupted) {
            if (prompt) out << '\n';  // the fresh prompt on a line of its own
            continue;
        }
        const auto command = commandOnLine(line);
        if (!command) continue;
        if (*command == "quit" || *command == "exit") break;
        cancellation().clear();
        if (!runCommandLine(host, *command)) allSucceeded = false;
        cancellation().clear();
    }
    if (prompt) out << '\n';
    return allSucceeded;
}

// How a run ends on an error: Ctrl-C's own status for a cancelled step.
int exitStatusFor(const Error& error) { return error.kind == ErrorKind::Cancelled ? kExitInterrupted : kExitFailed; }

bool savesReviewPage(const std::string& path) {
    const auto format = saveFormatOf(path);
    return format && format.value() == SaveFormat::ReviewPage;
}

// Saves the scene to the run's output, with the session's last comparison
// for a review page; the exit status the save leaves.
int saveOutput(Host& host, Console console, const std::string& path) {
    const Status saved = writeSceneFile(host.scene(), path, host.state().lastComparison());
    if (saved) return kExitOk;
    printFailure(*console.err, saved.error());
    return exitStatusFor(saved.error());
}

}  // namespace

std::string commandsHelp() {
    std::string names;
    for (const std::string& name : builtinCommandNames()) names += (names.empty() ? "" : ", ") + name;
    return "Commands for -c, --script and -i: " + names +
           "; and the module's skinTint. skinhost -c help lists them with their arguments; "
           "skinhost -c \"help skinTint\" says how to call skinTint.";
}

std::string defaultPluginPath() { return (programFolder() / SKINTINT_MODULE_FILE).u8string(); }

int runSkinHost(const SkinHostOptions& options, Console console, SessionInput& in, bool prompt) {
    Host host(console);
    registerBuiltinCommands(host);
    auto printError = [&](const std::string& message) { host::printError(*console.err, message); };

    const std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    if (auto loaded = host.plugins().load(pluginPath); !loaded) {
        printError(loaded.error().message);
        return kExitFailed;
    }
    if (options.importTimeout) host.state().importLimits().timeoutSeconds = *options.importTimeout;
    const bool sampleJob = !options.scenePath && options.commands.empty() && !options.script && !options.interactive;
    std::vector<std::string> lines = options.commands;
    if (options.scenePath) {
        auto scene = [&] {
            ProgressDisplay progress(console, "Reading " + *options.scenePath);
            return readSceneFile(*options.scenePath, progress.function(), host.state().importLimits());
        }();  // the progress line is gone before anything is said of the read
        if (!scene) {
            printFailure(*console.err, scene.error());
            return exitStatusFor(scene.error());
        }
        for (const std::string& note : scene.value()->takeNotes()) warn(console, note);
        host.replaceScene(std::move(scene.value()));
    } else if (sampleJob) {
        buildSampleLimb(host.scene());
        lines = {std::string("select ") + kSampleMesh,
                 std::string("skinTint ") + kSampleCluster + " " + kSampleJoint};
        *console.out << "No scene given: the built-in sample limb, with " << lines[0] << "; " << lines[1] << '\n';
    }

    if (options.up) host.scene().setUpDirection(*options.up == UpAxis::Z ? Point3{0, 0, 1} : Point3{0, 1, 0});

    if (options.script) {
        auto script = readScript(*options.script);
        if (!script) {
            printError(script.error().message);
            return kExitFailed;
        }
        lines.insert(lines.end(), script->begin(), script->end());
    }
    // Ctrl-C during a batch line ends the run there, whether the line
    // noticed or ran to its end: nothing more runs, nothing is saved.
    // A failed line ends it too, saving nothing, but for a review page
    // after a check or compare that found faults: the page is the report of
    // what they found.
    for (const std::string& line : lines) {
        const Status ran = runCommandLine(host, line);
        if (cancellation().requested()) return kExitInterrupted;
        if (ran) continue;
        if (ran.error().kind == ErrorKind::Verdict && options.outputPath && savesReviewPage(*options.outputPath))
            saveOutput(host, console, *options.outputPath);
        return kExitFailed;
    }
    // A failed interactive line leaves the scene as it was, so what the
    // session did is still drawn and saved; the exit status tells of it.
    const bool interactiveSucceeded = !options.interactive || runInteractive(host, in, prompt);
    // A Ctrl-C that ended the input itself (a console's read, on Windows)
    // ends the run as in a batch.
    if (cancellation().requested()) return kExitInterrupted;

    const std::optional<std::string> picture = options.pngPath ? options.pngPath
                                               : sampleJob     ? std::optional<std::string>(kSamplePicture)
                                                               : std::nullopt;
    if (picture) {
        std::vector<std::string> notes;
        Status drawn;
        {
            ProgressDisplay progress(console, "Drawing " + *picture);
            RenderOptions drawing;  // the default size
            drawing.progress = progress.function();
            drawing.note = [&](const std::string& note) { notes.push_back(*picture + ": " + note); };
            drawing.label = host.shownColours();
            drawn = writePictureFile(host.scene(), *picture, drawing);
        }
        for (const std::string& note : notes) warn(console, note);
        if (!drawn) {
            printFailure(*console.err, drawn.error());
            return exitStatusFor(drawn.error());
        }
        if (sampleJob) {
            std::error_code code;
            const auto where = std::filesystem::absolute(*picture, code);
            *console.out << "Wrote the picture to " << (code ? *picture : where.string()) << '\n';
        }
    }
    if (options.outputPath)
        if (const int status = saveOutput(host, console, *options.outputPath); status != kExitOk) return status;
    return interactiveSucceeded ? kExitOk : kExitFailed;
}

}  // namespace host
