#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MApiDefs.h"
#include "MFnPlugin.h"
#include "core/Result.h"

namespace host {

class Host;

// A command built into the host: gets the words after the command name.
using BuiltinCommand = std::function<Status(Host&, const std::vector<std::string>& args)>;

struct CommandEntry {
    std::string name;
    std::string usage;               // builtins: one line for `help`
    BuiltinCommand builtin;          // set for a builtin
    Plugin* owner = nullptr;         // set for a plug-in command
    MCreatorFunction creator = nullptr;
    bool pinned = false;             // a pinned command refuses deregistration
};

// Every command the host can run, by name. Names are unique across builtins
// and plug-ins.
class HOST_API CommandRegistry {
public:
    Status addBuiltin(const std::string& name, const std::string& usage, BuiltinCommand command);
    Status addPluginCommand(const std::string& name, Plugin& owner, MCreatorFunction creator);
    Status removePluginCommand(const std::string& name, const Plugin& owner);
    // Drops whatever a plug-in left registered; returns the names dropped.
    std::vector<std::string> removeAllOf(const Plugin& owner);

    const CommandEntry* find(const std::string& name) const;
    std::vector<const CommandEntry*> all() const;  // by name

    // Keeps a command registered against its plug-in's wish, as the host does
    // for a command that is still in use; lets it go again with unpin.
    void pin(const std::string& name, bool pinned = true);

private:
    std::map<std::string, CommandEntry> entries_;
};

}  // namespace host
