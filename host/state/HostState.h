#pragma once
#include <memory>
#include <optional>
#include <string>

#include "base/Console.h"
#include "base/CoreApi.h"
#include "base/ImportLimits.h"
#include "scene/FileComparison.h"
#include "scene/Scene.h"
#include "state/CommandRegistry.h"
#include "state/Selection.h"

namespace host {

// The state of one running host: its scene, its active selection, its
// commands and its console. The host API (the M classes) works on the
// current state, so at most one exists at a time: it makes itself current
// on construction and stops being current on destruction.
class HOSTCORE_API HostState {
public:
    explicit HostState(Console console);
    ~HostState();
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    // The running host's state, or null when no host runs.
    static HostState* current();

    Scene& scene() { return *scene_; }
    // Swaps in a complete scene and hands back the one it replaces, for the
    // caller to keep or drop; the selection, which pointed into the old one,
    // and the comparison kept are cleared. Contract: not while a command
    // runs.
    std::unique_ptr<Scene> replaceScene(std::unique_ptr<Scene> scene);

    // What the last `compare FILE` found, for the review page; null when the
    // last compare compared no file, or when the scene was replaced or had
    // a file imported into it since (forgetComparison), as the comparison
    // names the scene's clusters and joints as they were.
    const FileComparison* lastComparison() const { return comparison_ ? &*comparison_ : nullptr; }
    const FileComparison& keepComparison(FileComparison comparison);
    void forgetComparison() { comparison_.reset(); }

    Selection& selection() { return selection_; }
    CommandRegistry& commands() { return commands_; }
    Console& console() { return console_; }
    // What reading a file in one of Assimp's formats may take, for every read
    // of this host (its scene and its imports).
    ImportLimits& importLimits() { return importLimits_; }

    // What the plug-in command being run reports through MPxCommand.
    struct CommandContext {
        std::optional<std::string> result;
        bool errorShown = false;
    };
    CommandContext* runningCommand() { return running_; }
    void setRunningCommand(CommandContext* context) { running_ = context; }

private:
    Console console_;
    std::unique_ptr<Scene> scene_;
    Selection selection_;
    CommandRegistry commands_;
    ImportLimits importLimits_;
    std::optional<FileComparison> comparison_;
    CommandContext* running_ = nullptr;
};

}  // namespace host
