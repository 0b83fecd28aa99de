#include <memory>
#include <vector>

#include "MSelectionList.h"
#include "api/ObjectAccess.h"
#include "commands/BuiltinCommandSet.h"
#include "commands/SelectionItem.h"
#include "core/Host.h"

namespace host {

namespace {

Status addItem(Scene& scene, const SelectionItem& item, MSelectionList& list) {
    auto found = scene.find(item.name);
    if (!found) return found.error();
    Node& node = *found.value();
    if (item.vertices == SelectionItem::Vertices::None) {
        const MStatus added = list.add(ObjectAccess::nodeObject(node));
        if (!added) return fail(added.errorString().asStdString());
        return {};
    }
    DagNode* dag = node.asDag();
    MeshShape* mesh = dag ? dag->meshShape() : nullptr;
    if (!mesh) return fail("'" + item.name + "' has no mesh, so it has no vertices");
    const long long vertexCount = mesh->mesh().vertexCount();
    std::vector<int> vertices;
    if (item.vertices == SelectionItem::Vertices::All) {
        vertices.resize(static_cast<std::size_t>(vertexCount));
        for (int v = 0; v < vertexCount; ++v) vertices[static_cast<std::size_t>(v)] = v;
    } else {
        if (item.last >= vertexCount)
            return fail("vertex " + std::to_string(item.last) + " is out of range on '" + item.name + "' (it has " +
                        std::to_string(vertexCount) + " vertices)");
        for (long long v = item.first; v <= item.last; ++v) vertices.push_back(static_cast<int>(v));
    }
    const MDagPath path = ObjectAccess::dagPath(*mesh);
    const MStatus added =
        list.add(path, ObjectAccess::vertexComponent(*mesh, std::make_shared<const VertexSet>(std::move(vertices))));
    if (!added) return fail(added.errorString().asStdString());
    return {};
}

}  // namespace

// select [-r|-add|-clear] ITEM...
Status selectCommand(Host& host, const std::vector<std::string>& args) {
    enum class Mode { Replace, Add, Clear } mode = Mode::Replace;
    std::vector<std::string> items;
    for (const std::string& arg : args) {
        if (arg == "-r" || arg == "-replace")
            mode = Mode::Replace;
        else if (arg == "-add")
            mode = Mode::Add;
        else if (arg == "-clear" || arg == "-cl")
            mode = Mode::Clear;
        else if (!arg.empty() && arg.front() == '-')
            return fail("select: unknown flag '" + arg + "' (use -r, -add or -clear)");
        else
            items.push_back(arg);
    }
    if (mode == Mode::Clear) {
        if (!items.empty()) return fail("select: -clear takes no items");
        host.selection().clear();
        return {};
    }
    if (items.empty()) return fail("select: name at least one item (or use -clear)");

    // Built aside and swapped in whole, so a bad item leaves the selection
    // as it was.
    MSelectionList list = mode == Mode::Add ? host.selection() : MSelectionList();
    for (const std::string& text : items) {
        auto item = parseSelectionItem(text);
        if (!item) return fail("select: " + item.error().message);
        Status added = addItem(host.scene(), item.value(), list);
        if (!added) return fail("select: " + added.error().message);
    }
    host.selection() = list;
    return {};
}

}  // namespace host
