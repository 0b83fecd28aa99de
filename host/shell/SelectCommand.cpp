#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Text.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"
#include "shell/CommandHints.h"
#include "shell/SelectionItem.h"

namespace host {

namespace {

// What one select command picks, in the order first named: whole nodes, and
// for each mesh all the vertices named for it, gathered so that the list
// merges one set per mesh rather than one per item.
class Picks {
public:
    void addNode(Node& node) { picks_.push_back({&node, nullptr, {}}); }
    void addVertices(MeshShape& mesh, long long first, long long last) {
        auto [it, isNew] = meshPick_.try_emplace(&mesh, picks_.size());
        if (isNew) picks_.push_back({nullptr, &mesh, {}});
        std::vector<int>& vertices = picks_[it->second].vertices;
        for (long long v = first; v <= last; ++v) vertices.push_back(static_cast<int>(v));
    }

    void addTo(Selection& selection) {
        for (Pick& pick : picks_) {
            if (pick.node)
                selection.addNode(*pick.node);
            else
                selection.addVertices(*pick.mesh, std::make_shared<const VertexSet>(std::move(pick.vertices)));
        }
    }

private:
    struct Pick {
        Node* node;
        MeshShape* mesh;
        std::vector<int> vertices;
    };
    std::vector<Pick> picks_;
    std::unordered_map<const MeshShape*, std::size_t> meshPick_;
};

// The node an item names. A script that selects vertices one by one names
// the same mesh a million times in one line: the last name found is kept.
class NodeLookup {
public:
    explicit NodeLookup(Scene& scene) : scene_(scene) {}
    Result<Node*> find(const std::string& name) {
        if (last_ && name == lastName_) return last_;
        auto found = scene_.find(name);
        if (!found) return found.error();
        lastName_ = name;
        last_ = found.value();
        return last_;
    }

private:
    Scene& scene_;
    std::string lastName_;
    Node* last_ = nullptr;
};

Status pickItem(const Scene& scene, NodeLookup& lookup, const SelectionItem& item, Picks& picks) {
    auto found = lookup.find(item.name);
    if (!found) {
        const auto hint = meshNameHint(scene, item.name);
        return fail(found.error().message + (hint ? "\n" + *hint : ""));
    }
    Node& node = *found.value();
    if (item.vertices == SelectionItem::Vertices::None) {
        picks.addNode(node);
        return {};
    }
    DagNode* dag = node.asDag();
    MeshShape* mesh = dag ? dag->meshShape() : nullptr;
    if (!mesh) return fail(quote(item.name) + " has no mesh, so it has no vertices");
    const long long vertexCount = mesh->mesh().vertexCount();
    if (item.vertices == SelectionItem::Vertices::All) {
        picks.addVertices(*mesh, 0, vertexCount - 1);
        return {};
    }
    if (item.last >= vertexCount)
        return fail("vertex " + std::to_string(item.last) + " is out of range on " + quote(item.name) + " (it has " +
                    std::to_string(vertexCount) + " vertices)");
    picks.addVertices(*mesh, item.first, item.last);
    return {};
}

}  // namespace

// select [-r|-add|-clear] ITEM...
Status selectCommand(Host& host, const std::vector<std::string>& args) {
    enum class Mode { Replace, Add, Clear } mode = Mode::Replace;
    std::vector<std::string_view> items;
    items.reserve(args.size());
    for (const std::string& arg : args) {
        if (arg == "-r" || arg == "-replace")
            mode = Mode::Replace;
        else if (arg == "-add")
            mode = Mode::Add;
        else if (arg == "-clear" || arg == "-cl")
            mode = Mode::Clear;
        else if (!arg.empty() && arg.front() == '-')
            return fail("select: unknown flag " + quote(arg) + " (use -r, -add or -clear)");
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
    Picks picks;
    NodeLookup lookup(host.scene());
    for (std::string_view text : items) {
        auto item = parseSelectionItem(text);
        if (!item) return fail("select: " + item.error().message);
        Status picked = pickItem(host.scene(), lookup, item.value(), picks);
        if (!picked) return fail("select: " + picked.error().message);
    }
    Selection selection = mode == Mode::Add ? host.selection() : Selection();
    picks.addTo(selection);
    host.selection() = std::move(selection);
    return {};
}

}  // namespace host
