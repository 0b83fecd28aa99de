#include "shell/BuiltinCommands.h"

#include <ostream>

#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"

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
     "check [CLUSTER...] [-max-influences N] [-tolerance T] [-json]   where skin weights break the rules (default: "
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
    {"help", "help   list the commands", helpCommand},
};

}  // namespace

Status helpCommand(Host& host, const Args&) {
    std::ostream& out = *host.console().out;
    for (const CommandEntry* entry : host.commands().all()) {
        if (entry->builtin)
            out << "  " << entry->usage << '\n';
        else
            out << "  " << entry->name << "   (plug-in '" << entry->owner->name() << "')\n";
    }
    return {};
}

void registerBuiltinCommands(Host& host) {
    for (const Builtin& builtin : kBuiltins) {
        auto run = builtin.run;
        (void)host.commands().addBuiltin(builtin.name, builtin.usage,
                                         [&host, run](const Args& args) { return run(host, args); });
    }
}

}  // namespace host
