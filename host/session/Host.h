#pragma once
#include <memory>
#include <string>

#include "loader/PluginManager.h"
#include "state/HostState.h"

namespace host {

constexpr const char* kColoursAsSaved = "as saved";

// One running host: its state (scene, selection, commands, console), which
// the host API works on, and the plug-ins loaded into it. At most one
// exists at a time (its state is the current one).
class Host {
public:
    explicit Host(Console console);
    // Unloads the plug-ins while the state is still current: they call back
    // into the host API as they go.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HostState& state() { return state_; }
    Scene& scene() { return state_.scene(); }
    std::unique_ptr<Scene> replaceScene(std::unique_ptr<Scene> scene) {
        shownColours_ = kColoursAsSaved;
        return state_.replaceScene(std::move(scene));
    }
    Selection& selection() { return state_.selection(); }
    CommandRegistry& commands() { return state_.commands(); }
    Console& console() { return state_.console(); }
    PluginManager& plugins() { return plugins_; }

    // What the meshes' colours show, for pictures to say: the command
    // runner's record of the last skinTint, or kColoursAsSaved for a scene
    // as it was read or once colours are cleared.
    const std::string& shownColours() const { return shownColours_; }
    void setShownColours(std::string shown) { shownColours_ = std::move(shown); }

private:
    HostState state_;
    std::string shownColours_ = kColoursAsSaved;
    PluginManager plugins_;  // after state_: unloading deregisters
};

}  // namespace host
