/*
 * Splits a line into words, finds the first in the host's command registry and runs either a
 * builtin function or a freshly created plug-in command. Errors found on the way are printed to
 * the console's err before they are returned. A plug-in command leaves its result text and its
 * "error shown" flag in a context that is registered with the host state while it runs, and both
 * are read once doIt has returned.
 */
#include "shell/CommandRunner.h"

#include <exception>
#include <memory>
#include <ostream>

#include "MArgList.h"
#include "MPxCommand.h"
#include "base/Console.h"
#include "base/NumberText.h"
#include "base/Text.h"
#include "session/Host.h"
#include "shell/CommandHints.h"
#include "shell/CommandLine.h"

namespace host {

namespace {

// Before ::, lookup considers only namespaces and types, so the parameter named host does not hide
// the namespace; the qualified call also keeps this overload from calling itself.
void printError(Host& host, const std::string& message) { host::printError(*host.console().err, message); }

// The error, printed.
Error printed(Host& host, const std::string& message) {
    printError(host, message);
    return fail(message);
}

void printResult(Host& host, const std::string& result) {
    printVisible(*host.console().out, result);
    // Ends the result with exactly one added newline when it lacks one; an empty result adds
    // nothing.
    if (!result.empty() && result.back() != '\n') *host.console().out << '\n';
}

// Marks the command that runs, so MPxCommand's static calls reach it, and
// unmarks it whatever happens.
class RunningCommand {
public:
    // The state receives the address of context_, so this object must stay where it is while the
    // command runs; that is why copying is deleted below.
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
    // The words skinTint body arm give "body: arm", and a fourth word of 1 makes it "body: arm
    // (selection)". With fewer than three words the label is just the command's name.
    std::string shown = words.size() > 2 ? words[1] + ": " + words[2] : "skinTint";
    if (words.size() > 3 && parseInt(words[3]) == 1) shown += " (selection)";
    return shown;
}

Status runPluginCommand(Host& host, const CommandEntry& entry, const std::vector<std::string>& words) {
    MArgList args;
    // Starts at 1 because word 0 is the command's own name.
    for (std::size_t i = 1; i < words.size(); ++i) args.addArg(MString(words[i]));

    // Declared outside the try block, so the context is still there for the checks below, after
    // the command object has been destroyed.
    RunningCommand running(host.state());
    MStatus status;
    try {
        std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(entry.creator()));
        if (!command) {
            return printed(host, "the plug-in's creator for '" + entry.name + "' made no command");
        }
        status = command->doIt(args);
    } catch (const std::exception& e) {
        // A plug-in must not throw into the host; contain it all the same.
        return printed(host, "command '" + entry.name + "' threw: " + e.what());
    } catch (...) {
        return printed(host, "command '" + entry.name + "' threw an unknown exception");
    }
    if (!status) {
        // An error the command has already shown is not printed a second time; the hint, if there
        // is one, follows in either case.
        if (!running.context().errorShown)
            printError(host, "command '" + entry.name + "' failed: " + status.errorString().asStdString());
        if (const auto hint = pluginFailureHint(host, entry, words)) *host.console().err << *hint << '\n';
        return fail("command '" + entry.name + "' failed");
    }
    if (running.context().result) printResult(host, *running.context().result);
    // Reached only on success, so a failed skinTint leaves the earlier label in place.
    if (entry.name == "skinTint") host.setShownColours(shownBySkinTint(words));
    return {};
}

}  // namespace

Status runCommand(Host& host, const std::vector<std::string>& words) {
    if (words.empty()) return {};
    const CommandEntry* entry = host.commands().find(words.front());
    if (!entry) return printed(host, "unknown command " + quote(words.front()) + " (try: help)");
    if (entry->builtin) {
        // Copy the entry: a builtin such as unloadPlugin may change the registry.
        const BuiltinCommand builtin = entry->builtin;
        // Skipping the first word is valid because an empty list has already returned above.
        const std::vector<std::string> args(words.begin() + 1, words.end());
        Status status = builtin(args);
        if (!status) printFailure(*host.console().err, status.error());
        return status;
    }
    return runPluginCommand(host, *entry, words);
}

Status runCommandLine(Host& host, std::string_view line) {
    auto words = splitCommandLine(line);
    if (!words) return printed(host, words.error().message);
    return runCommand(host, words.value());
}

}  // namespace host
