#include "shell/CommandRunner.h"

#include <exception>
#include <memory>
#include <ostream>

#include "MArgList.h"
#include "MPxCommand.h"
#include "base/NumberText.h"
#include "base/Text.h"
#include "session/Host.h"
#include "shell/CommandHints.h"
#include "shell/CommandLine.h"

namespace host {

namespace {

void printError(Host& host, const std::string& message) { *host.console().err << "Error: " << message << '\n'; }

void printResult(Host& host, const std::string& result) {
    *host.console().out << result;
    if (!result.empty() && result.back() != '\n') *host.console().out << '\n';
}

// Marks the command that runs, so MPxCommand's static calls reach it, and
// unmarks it whatever happens.
class RunningCommand {
public:
    explicit RunningCommand(HostState& state) : state_(state) { state_.setRunningCommand(&context_); }
    ~RunningCommand() { state_.setRunningCommand(nullptr); }
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;
    HostState::CommandContext& context() { return context_; }

private:
    HostState& state_;
    HostState::CommandContext context_;
};

// What the colours show after skinTint succeeded: its cluster and joint,
// and that only the selected vertices were coloured when it says so.
std::string shownBySkinTint(const std::vector<std::string>& words) {
    std::string shown = words.size() > 2 ? words[1] + ": " + words[2] : "skinTint";
    if (words.size() > 3 && parseInt(words[3]) == 1) shown += " (selection)";
    return shown;
}

bool runPluginCommand(Host& host, const CommandEntry& entry, const std::vector<std::string>& words) {
    MArgList args;
    for (std::size_t i = 1; i < words.size(); ++i) args.addArg(MString(words[i]));

    RunningCommand running(host.state());
    MStatus status;
    try {
        std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(entry.creator()));
        if (!command) {
            printError(host, "the plug-in's creator for '" + entry.name + "' made no command");
            return false;
        }
        status = command->doIt(args);
    } catch (const std::exception& e) {
        // A plug-in must not throw into the host; contain it all the same.
        printError(host, "command '" + entry.name + "' threw: " + e.what());
        return false;
    } catch (...) {
        printError(host, "command '" + entry.name + "' threw an unknown exception");
        return false;
    }
    if (!status) {
        if (!running.context().errorShown)
            printError(host, "command '" + entry.name + "' failed: " + status.errorString().asStdString());
        if (const auto hint = pluginFailureHint(host, entry, words)) *host.console().err << *hint << '\n';
        return false;
    }
    if (running.context().result) printResult(host, *running.context().result);
    if (entry.name == "skinTint") host.setShownColours(shownBySkinTint(words));
    return true;
}

}  // namespace

bool runCommand(Host& host, const std::vector<std::string>& words) {
    if (words.empty()) return true;
    const CommandEntry* entry = host.commands().find(words.front());
    if (!entry) {
        printError(host, "unknown command " + quote(words.front()) + " (try: help)");
        return false;
    }
    if (entry->builtin) {
        // Copy the entry: a builtin such as unloadPlugin may change the registry.
        const BuiltinCommand builtin = entry->builtin;
        const std::vector<std::string> args(words.begin() + 1, words.end());
        Status status = builtin(args);
        if (!status) printError(host, status.error().message);
        return status.ok();
    }
    return runPluginCommand(host, *entry, words);
}

bool runCommandLine(Host& host, std::string_view line) {
    auto words = splitCommandLine(line);
    if (!words) {
        printError(host, words.error().message);
        return false;
    }
    return runCommand(host, words.value());
}

}  // namespace host
