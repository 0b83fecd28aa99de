#pragma once
#include <memory>
#include <optional>
#include <string>

#include "MApiDefs.h"
#include "MSelectionList.h"
#include "core/CommandRegistry.h"
#include "core/Console.h"
#include "loader/PluginManager.h"
#include "scene/Scene.h"

namespace host {

// One running host: the scene, the active selection, the commands and the
// loaded plug-ins. The host API (the M classes) works on the current host,
// so exactly one Host exists at a time; it makes itself current on
// construction and stops being current on destruction.
class HOST_API Host {
public:
    explicit Host(Console console);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Contract: only while a Host exists.
    static Host& current();
    static bool exists();

    Scene& scene() { return *scene_; }
    // Swaps in a complete scene and hands back the one it replaces, for the
    // caller to keep or drop; the selection, which pointed into the old one,
    // is cleared. Contract: not while a command runs.
    std::unique_ptr<Scene> replaceScene(std::unique_ptr<Scene> scene);

    MSelectionList& selection() { return selection_; }
    CommandRegistry& commands() { return commands_; }
    PluginManager& plugins() { return plugins_; }
    Console& console() { return console_; }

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
    MSelectionList selection_;
    CommandRegistry commands_;
    PluginManager plugins_;  // after commands_: unloading deregisters
    CommandContext* running_ = nullptr;
};

}  // namespace host
