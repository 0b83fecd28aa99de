#include "base/Text.h"
#include "base/TextOutput.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"

namespace host {

// colors NAME: one line per coloured vertex, "INDEX R G B A", through a
// buffer: a mesh may have millions.
Status colorsCommand(Host& host, const Args& args) {
    if (args.size() != 1) return fail("colors: give one mesh or transform: colors NAME");
    auto found = host.scene().find(args[0]);
    if (!found) return fail("colors: " + found.error().message);
    DagNode* dag = found.value()->asDag();
    MeshShape* shape = dag ? dag->meshShape() : nullptr;
    if (!shape) return fail("colors: " + quote(args[0]) + " has no mesh");
    const Mesh& mesh = shape->mesh();
    StreamOutput out(*host.console().out);
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        if (!mesh.hasColor(v)) continue;
        const MColor& c = mesh.color(v);
        out.writeInteger(v);
        for (float channel : {c.r, c.g, c.b, c.a}) {
            out.put(' ');
            out.writeFloat(channel);
        }
        out.put('\n');
    }
    return {};
}

}  // namespace host
