#include "app/SkinHost.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/FileText.h"
#include "base/ProgramFolder.h"
#include "base/ProgressDisplay.h"
#include "base/Text.h"
#include "files/PictureFile.h"
#include "files/SceneFiles.h"
#include "sample/SampleLimb.h"
#include "session/Host.h"
#include "shell/BuiltinCommands.h"
#include "shell/CommandRunner.h"
#include "shell/ReviewPageFile.h"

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
// session goes on. "quit" or "exit" or the end of input ends it. Returns
// whether every line succeeded.
bool runInteractive(Host& host, std::istream& in, bool prompt) {
    std::ostream& out = *host.console().out;
    bool allSucceeded = true;
    for (std::string line;;) {
        if (prompt) out << "skinhost> " << std::flush;
        if (!std::getline(in, line)) break;
        const auto command = commandOnLine(line);
        if (!command) continue;
        if (*command == "quit" || *command == "exit") break;
        if (!runCommandLine(host, *command)) allSucceeded = false;
    }
    if (prompt) out << '\n';
    return allSucceeded;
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

int runSkinHost(const SkinHostOptions& options, Console console, std::istream& in, bool prompt) {
    Host host(console);
    registerBuiltinCommands(host);
    auto printError = [&](const std::string& message) { *console.err << "Error: " << message << '\n'; };

    const std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    if (auto loaded = host.plugins().load(pluginPath); !loaded) {
        printError(loaded.error().message);
        return kExitFailed;
    }
    if (options.importTimeout) host.state().importLimits().timeoutSeconds = *options.importTimeout;
    const bool sampleJob = !options.scenePath && options.commands.empty() && !options.script && !options.interactive;
    std::vector<std::string> lines = options.commands;
    if (options.scenePath) {
        ProgressDisplay progress(console, "Reading " + *options.scenePath);
        auto scene = readSceneFile(*options.scenePath, progress.function(), host.state().importLimits());
        if (!scene) {
            printError(scene.error().message);
            return kExitFailed;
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
    for (const std::string& line : lines)
        if (!runCommandLine(host, line)) return kExitFailed;
    // A failed interactive line leaves the scene as it was, so what the
    // session did is still drawn and saved; the exit status tells of it.
    const bool interactiveSucceeded = !options.interactive || runInteractive(host, in, prompt);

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
            printError(drawn.error().message);
            return kExitFailed;
        }
        if (sampleJob) {
            std::error_code code;
            const auto where = std::filesystem::absolute(*picture, code);
            *console.out << "Wrote the picture to " << (code ? *picture : where.string()) << '\n';
        }
    }
    if (options.outputPath) {
        if (Status saved = saveSceneFile(host, *options.outputPath); !saved) {
            printError(saved.error().message);
            return kExitFailed;
        }
    }
    return interactiveSucceeded ? kExitOk : kExitFailed;
}

}  // namespace host
