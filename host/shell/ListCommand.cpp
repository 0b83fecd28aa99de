#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Text.h"
#include "base/TextOutput.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"
#include "shell/ListedText.h"
#include "shell/NearestName.h"

namespace host {

namespace {

// A shown name (a DAG node's full path, any other node's name) longer than
// this is cut in the middle, and the type column never starts further
// right: a scene of deep joint chains or of huge names lists in bounded
// lines, as on a screen.
constexpr std::size_t kShownLimit = 100;
constexpr std::size_t kHead = 40;
constexpr const char* kCut = "...";
constexpr std::size_t kTail = kShownLimit - kHead - 3;
// How many node types an error lists by name; a file may bring thousands.
constexpr std::size_t kTypesShown = 30;

// How a node is shown: its full path (a DAG node) or its name, cut in the
// middle when longer than kShownLimit, then as appendVisible shows it (a
// name from a file may hold any bytes). Costs a few steps up the hierarchy
// per node however deep it is: a long path's start is found once per node
// from its parent's.
class ShownNames {
public:
    // The node as shown, in a buffer that the next call reuses.
    const std::string& shown(const Node& node) {
        cut_.clear();
        appendCut(node);
        // Most names are printable ASCII, shown as they are.
        if (std::all_of(cut_.begin(), cut_.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) return cut_;
        shown_.clear();
        appendVisible(shown_, cut_, LineBreaks::Escaped);
        return shown_;
    }

private:
    void appendCut(const Node& node) {
        const DagNode* dag = node.asDag();
        if (!dag) return appendCut(node.name());
        if (pathLength(*dag) < kLong) return appendPath(*dag);
        cut_ += head(*dag);
        cut_ += kCut;
        cut_ += tail(*dag);
    }

    static constexpr std::size_t kLong = kShownLimit + 1;

    // The length of the full path, or kLong for one longer than the limit.
    static std::size_t pathLength(const DagNode& node) {
        std::size_t length = 0;
        for (const DagNode* at = &node; at; at = at->parent()) {
            length += 1 + at->name().size();
            if (length > kShownLimit) return kLong;
        }
        return length;
    }

    // The first kHead characters of a long path.
    const std::string& head(const DagNode& node) {
        std::vector<const DagNode*> open;  // long paths whose parents' heads come first
        for (const DagNode* at = &node; at && pathLength(*at) == kLong && !heads_.count(at); at = at->parent())
            open.push_back(at);
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            const DagNode* parent = (*it)->parent();
            std::string start;
            if (parent && pathLength(*parent) == kLong) {
                start = heads_.at(parent);
            } else {
                start = parent ? parent->fullPathName() : std::string();
                start += '|';
                start.append((*it)->name(), 0, kHead);
                start.resize(std::min(start.size(), kHead));
            }
            heads_.emplace(*it, std::move(start));
        }
        return heads_.at(&node);
    }

    // The last kTail characters of a full path, from the node upwards.
    static std::string tail(const DagNode& node) {
        std::string reversed;
        for (const DagNode* at = &node; at && reversed.size() < kTail; at = at->parent()) {
            const std::string& name = at->name();
            for (auto c = name.rbegin(); c != name.rend() && reversed.size() < kTail; ++c) reversed += *c;
            if (reversed.size() < kTail) reversed += '|';
        }
        return std::string(reversed.rbegin(), reversed.rend());
    }

    // A short path, without making a string of it.
    void appendPath(const DagNode& node) {
        path_.clear();
        for (const DagNode* at = &node; at; at = at->parent()) path_.push_back(at);
        for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
            cut_ += '|';
            cut_ += (*it)->name();
        }
    }

    void appendCut(const std::string& text) {
        if (text.size() <= kShownLimit) {
            cut_ += text;
            return;
        }
        cut_.append(text, 0, kHead);
        cut_ += kCut;
        cut_.append(text, text.size() - kTail, kTail);
    }

    std::unordered_map<const DagNode*, std::string> heads_;  // long paths only
    std::string cut_, shown_;
    std::vector<const DagNode*> path_;
};

// The types ls -type knows: those of the nodes the host makes itself, which
// a scene may lack, and any other that a node of this scene has (a file's
// objectSet, say), sorted.
std::vector<std::string> knownTypes(const Scene& scene) {
    std::set<std::string> types = {"joint", "mesh", "skinCluster", "transform"};
    for (const auto& node : scene.nodes()) types.insert(node->typeName());
    return std::vector<std::string>(types.begin(), types.end());
}

// A type ls knows, or an error that lists them.
Status checkType(const Scene& scene, const std::string& type) {
    const std::vector<std::string> types = knownTypes(scene);
    if (std::binary_search(types.begin(), types.end(), type)) return {};
    const auto nearest = nearestName(type, types);
    std::vector<std::string> shown;
    for (const std::string& known : types) shown.push_back(visibleText(known));
    return fail("ls: unknown type " + quote(type) + (nearest ? ": did you mean " + quote(*nearest) + "?" : "") +
                "\n  the types: " + listedNames(shown, kTypesShown));
}

std::unordered_set<const Node*> selectedNodes(Host& host) {
    std::unordered_set<const Node*> selected;
    for (const SelectedItem& item : host.selection().items()) selected.insert(item.node);
    return selected;
}

}  // namespace

// ls [-type TYPE] [-sl]: the nodes in scene order, DAG nodes by path, in a
// column as wide as the widest shown name.
Status listCommand(Host& host, const Args& args) {
    std::string type;
    bool selectedOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-type") {
            if (i + 1 == args.size()) return fail("ls: -type needs a type (ls [-type TYPE] [-sl])");
            type = args[++i];
            if (Status known = checkType(host.scene(), type); !known) return known;
        } else if (args[i] == "-sl" || args[i] == "-selection") {
            selectedOnly = true;
        } else {
            return fail("ls: unknown argument " + quote(args[i]) + " (ls [-type TYPE] [-sl])");
        }
    }
    const auto selected = selectedOnly ? selectedNodes(host) : std::unordered_set<const Node*>();
    const auto listed = [&](const Node& node) {
        return (type.empty() || node.typeName() == type) && (!selectedOnly || selected.count(&node));
    };
    ShownNames names;
    std::size_t width = 0;
    for (const auto& node : host.scene().nodes())
        if (listed(*node)) width = std::max(width, names.shown(*node).size());
    StreamOutput out(*host.console().out);
    const std::string padding(width + 2, ' ');
    for (const auto& node : host.scene().nodes()) {
        if (!listed(*node)) continue;
        const std::string& shown = names.shown(*node);
        out.write(shown);
        out.write(std::string_view(padding).substr(shown.size()));
        out.write(node->typeName());
        out.put('\n');
    }
    return {};
}

}  // namespace host
