/*
 * Loads and unloads plug-in modules for the shell by handing the one argument to the host's
 * plug-in manager and passing its error on unchanged.
 */
#include <ostream>

#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"

namespace host {

// loadPlugin PATH
Status loadPluginCommand(Host& host, const Args& args) {
    if (args.size() != 1) return fail("loadPlugin: give the module's path: loadPlugin PATH");
    auto loaded = host.plugins().load(args[0]);
    if (!loaded) return loaded.error();
    return {};
}

// unloadPlugin NAME
Status unloadPluginCommand(Host& host, const Args& args) {
    if (args.size() != 1) return fail("unloadPlugin: give the plug-in's name: unloadPlugin NAME");
    auto unloaded = host.plugins().unload(args[0]);
    if (!unloaded) return unloaded.error();
    // Leftover commands only warn: the unload has succeeded by now, so the command still does.
    for (const std::string& name : unloaded->leftoverCommands)
        warn(host.console(), "plug-in '" + args[0] + "' left command '" + name + "' registered; the host removed it");
    return {};
}

}  // namespace host
