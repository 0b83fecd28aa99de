#include "shell/BuiltinCommands.h"

#include <ostream>
#include <string>
#include <vector>

#include "base/Console.h"
#include "session/Host.h"
#include "base/Text.h"
#include "shell/BuiltinCommandSet.h"
#include "shell/NearestName.h"
#include "shell/PluginUsage.h"

namespace host {

namespace {

struct Builtin {
    const char* name;
    const char* usage;
    Status (*run)(Host&, const Args&);
};

constexpr Builtin kBuiltins[] = {
    {"select", "select [-r|-add|-clear] ITEM...   ITEM: NAME, |DAG|PATH, NAME.vtx[N], NAME.vtx[A:B], NAME.vtx[*]",
     selectCommand},
    {"colors", "colors NAME   print INDEX R G B A for each coloured vertex of a mesh", colorsCommand},
    {"clearColors", "clearColors [NAME...]   remove every vertex colour of the named meshes (default: the selected ones)",
     clearColorsCommand},
    {"ls", "ls [-type TYPE] [-sl]   list the nodes (DAG nodes by path) with their types; -sl: the selected ones",
     listCommand},
    {"info", "info NAME   a node's details: a mesh's counts, a skin cluster's mesh and influences, a joint's clusters", infoCommand},
    {"import", "import FILE   add a file's nodes to the scene (.json, .gltf, .glb, .fbx, .dae, ... by content)",
     importCommand},
    {"save", "save FILE   save the scene: .json (everything), .gltf, .glb or .ply (meshes and colours), .html (a review page of every joint's weights)",
     saveCommand},
    {"render", "render FILE.png [WIDTH HEIGHT]   draw the meshes with their colours to a PNG (default 800 600)",
     renderCommand},
    {"check",
     "check [CLUSTER...] [-max-influences N] [-tolerance T] [-json|-csv]   where skin weights break the rules (default: "
     "every cluster, N 4, T 0.001); fails when they do",
     checkCommand},
    {"compare",
     "compare FILE|-mirror x|y|z [CLUSTER...] [-tolerance T] [-json]   what changed in the skins since FILE, an earlier "
     "version, or where a skin differs from its mirror image (default: every cluster, T 0.001); fails when anything does",
     compareCommand},
    {"sheet",
     "sheet FILE.png [CLUSTER] [-columns C] [-size W H]   every joint's colours on a skin cluster's mesh, one tile each "
     "(default: the first cluster; tiles 256 256)",
     sheetCommand},
    {"loadPlugin", "loadPlugin PATH   load a plug-in module", loadPluginCommand},
    {"unloadPlugin", "unloadPlugin NAME   unload a plug-in (NAME: its file name without suffix)", unloadPluginCommand},
    {"help", "help [COMMAND]   list the commands, or say how to call one", helpCommand},
};

// A plug-in command's line in the list: its usage's first line, when its
// module carries one.
std::string pluginCommandLine(const CommandEntry& entry) {
    const std::string owner = "(plug-in " + quote(entry.owner->name()) + ")";
    const auto usage = pluginCommandUsage(entry);
    return usage ? firstLine(*usage) + " " + owner : entry.name + "   " + owner;
}

// What help COMMAND says: a builtin's usage line, or all that a plug-in
// tells of its command.
Status describeCommand(Host& host, const std::string& name) {
    std::ostream& out = *host.console().out;
    const CommandEntry* entry = host.commands().find(name);
    if (!entry) {
        std::vector<std::string> names;
        for (const CommandEntry* known : host.commands().all()) names.push_back(known->name);
        const auto nearest = nearestName(name, names);
        return fail("help: no command " + quote(name) + (nearest ? ": did you mean " + quote(*nearest) + "?" : "") +
                    " (help lists them)");
    }
    if (entry->builtin) {
        out << entry->usage << '\n';
        return {};
    }
    if (const auto usage = pluginCommandUsage(*entry)) {
        out << *usage;
        return {};
    }
    out << entry->name << "   (plug-in " << quote(entry->owner->name()) << ", whose module carries no usage text: "
        << entry->name << ".usage.txt beside it)\n";
    return {};
}

}  // namespace

Status helpCommand(Host& host, const Args& args) {
    if (args.size() > 1) return fail("help: name one command, or none for the list: help [COMMAND]");
    if (args.size() == 1) return describeCommand(host, args[0]);
    std::ostream& out = *host.console().out;
    for (const CommandEntry* entry : host.commands().all())
        out << "  " << (entry->builtin ? entry->usage : pluginCommandLine(*entry)) << '\n';
    out << "help COMMAND says how to call one; a command line is words split at spaces, \"double quotes\" keep one "
           "together\n";
    return {};
}

std::vector<std::string> builtinCommandNames() {
    std::vector<std::string> names;
    for (const Builtin& builtin : kBuiltins) names.emplace_back(builtin.name);
    return names;
}

void registerBuiltinCommands(Host& host) {
    for (const Builtin& builtin : kBuiltins) {
        auto run = builtin.run;
        (void)host.commands().addBuiltin(builtin.name, builtin.usage,
                                         [&host, run](const Args& args) { return run(host, args); });
    }
}

}  // namespace host
