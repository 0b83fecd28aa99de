#include <vector>

#include "base/Text.h"
#include "base/TextOutput.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"

namespace host {

namespace {

// The mesh of a node named on a colour command.
Result<MeshShape*> namedMesh(Host& host, const char* command, const std::string& name) {
    auto found = host.scene().find(name);
    if (!found) return fail(std::string(command) + ": " + found.error().message);
    DagNode* dag = found.value()->asDag();
    MeshShape* shape = dag ? dag->meshShape() : nullptr;
    if (!shape) return fail(std::string(command) + ": " + quote(name) + " has no mesh");
    return shape;
}

}  // namespace

// colors NAME: one line per coloured vertex, "INDEX R G B A", through a
// buffer: a mesh may have millions.
Status colorsCommand(Host& host, const Args& args) {
    if (args.size() != 1) return fail("colors: give one mesh or transform: colors NAME");
    auto shape = namedMesh(host, "colors", args[0]);
    if (!shape) return shape.error();
    const Mesh& mesh = shape.value()->mesh();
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

// clearColors [NAME...]: the named meshes, or the selected ones, lose every
// vertex colour, so that the next skinTint in global mode shows its joint
// alone. Every name is found before any mesh is cleared.
Status clearColorsCommand(Host& host, const Args& args) {
    std::vector<MeshShape*> meshes;
    for (const std::string& name : args) {
        auto shape = namedMesh(host, "clearColors", name);
        if (!shape) return shape.error();
        meshes.push_back(shape.value());
    }
    if (args.empty()) {
        for (const SelectedItem& item : host.selection().items()) {
            DagNode* dag = item.node->asDag();
            if (MeshShape* shape = dag ? dag->meshShape() : nullptr) meshes.push_back(shape);
        }
        if (meshes.empty()) return fail("clearColors: name a mesh or select one: clearColors [NAME...]");
    }
    for (MeshShape* shape : meshes) shape->mesh().clearColors();
    host.setShownColours(kColoursAsSaved);
    return {};
}

}  // namespace host
