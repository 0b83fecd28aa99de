/*
 * Turns a parsed document's Objects and Connections into a graph whose links are positions in one
 * list of objects. The reader first goes through all objects, noting in an index which position
 * each id or stored name has, and only then through the links, whose two ends it looks up in that
 * index. Room for objects and links is asked of the budget before it is used, and a refusal ends
 * the reading with an error. The lookups at the end filter the finished child and parent lists by
 * type and subclass and keep their order.
 */
#include "formats/fbx/FbxObjectGraph.h"

#include <unordered_map>

#include "formats/fbx/FbxTextParser.h"
#include <unordered_set>
#include <utility>

namespace host::fbx {

namespace {

// An empty subclass accepts objects of the type whatever their subclass is.
bool matches(const FbxObject& object, std::string_view type, std::string_view subclass) {
    return object.type == type && (subclass.empty() || object.subclass == subclass);
}

// FBX 7 names objects by a 64-bit id, FBX 6 by their stored name.
struct ObjectKey {
    std::int64_t id = 0;
    // A file fills only one of the two fields and the other keeps its default, so one key type
    // serves both versions. The view refers to text the document holds.
    std::string_view name;
    bool operator==(const ObjectKey& other) const { return id == other.id && name == other.name; }
};

struct ObjectKeyHash {
    std::size_t operator()(const ObjectKey& key) const {
        return std::hash<std::int64_t>()(key.id) ^ (std::hash<std::string_view>()(key.name) << 1);
    }
};

// What one entry of a hash table of ids or links takes, about: the
// tables grow with the file too.
constexpr std::uint64_t kHashEntryBytes = 64;

class ObjectGraphReader {
public:
    ObjectGraphReader(const FbxDocument& document, const std::string& path, FbxBudget& budget)
        : document_(document), path_(path), budget_(budget), byName_(document.version < 7000) {}

    Result<FbxObjectGraph> read() {
        if (const FbxNode* objects = document_.node("Objects")) {
            for (const FbxNode& node : objects->children) {
                Status added = addObject(node);
                if (!added) return added.error();
            }
        }
        const std::size_t count = graph_.objects.size();
        // One claim covers both tables, with one list per object in each: 3 objects claim 6 lists.
        // The tables must have their full size before the first addLink, which indexes them by
        // object position.
        if (Status room = budget_.claimItems<std::vector<std::size_t>>(2 * std::uint64_t{count}); !room)
            return failure(room);
        graph_.children.resize(count);
        graph_.parents.resize(count);
        if (const FbxNode* connections = document_.node("Connections")) {
            for (const FbxNode& link : connections->children) {
                if (link.name != "C" && link.name != "Connect") continue;
                Status added = addLink(link);
                if (!added) return added.error();
            }
        }
        return std::move(graph_);
    }

private:
    Error in(const FbxNode& node, const std::string& what) const {
        return fail(path_ + ": " + document_.describe(node) + ": " + what);
    }
    Error failure(const Status& budget) const { return fail(path_ + ": " + budget.error().message); }
    std::string where(std::uint64_t position) const {
        return (document_.text ? "line " : "byte ") + std::to_string(position);
    }

    // Children of Objects without an identity (FBX 6 keeps GlobalSettings
    // there) are no objects.
    Status addObject(const FbxNode& node) {
        // By name, the values are name and subclass; by id, they are id, name and subclass. So a
        // node needs at least 2 or 3 values to count as an object.
        const std::size_t nameAt = byName_ ? 0 : 1;
        if (node.values.size() < nameAt + 2) return {};
        const FbxValue& name = node.values[nameAt];
        const FbxValue& subclass = node.values[nameAt + 1];
        if (!name.isString() || !subclass.isString()) return {};
        ObjectKey key;
        if (byName_) {
            key.name = name.text;
        } else {
            if (!node.values[0].isInteger()) return {};
            key.id = node.values[0].integer;
            // addLink turns id 0 into kRoot without asking the index, so no link could ever reach
            // an object with this id.
            if (key.id == 0) return in(node, "an object has id 0, which is the scene's root");
        }
        if (Status room = makeRoom(graph_.objects, budget_); !room) return failure(room);
        if (Status room = budget_.claim(kHashEntryBytes); !room) return failure(room);
        // The position stored here is the one the push_back below gives the object, so nothing may
        // be added to the list in between. On a duplicate, emplace keeps the first entry and it
        // points to that. The key is the stored name with its class part, so "Model::a" and
        // "Geometry::a" do not clash.
        const auto [it, added] = index_.emplace(key, graph_.objects.size());
        FbxObject object{node.name, subclass.text, objectDisplayName(name.text, byName_ || document_.text, document_.text),
                         &node};
        if (!added && !byName_)
            return in(node, "it has the same id as the object at " + where(graph_.objects[it->second].node->position));
        // The second object of a name is still added to the list, but no key leads to it, so its
        // child and parent lists stay empty.
        if (!added)
            graph_.notes.push_back(std::string(object.type) + " '" + printableName(object.name) + "' at " +
                                   where(node.position) + ": it has the same name as the object at " +
                                   where(graph_.objects[it->second].node->position) +
                                   ", and the file links objects by name: its links go to that one");
        graph_.objects.push_back(std::move(object));
        return {};
    }

    // C: "OO", child, parent (FBX 7 ids) / Connect: "OO", "Class::child", "Class::parent" (FBX 6 names).
    Status addLink(const FbxNode& link) {
        // This comes before the test of the kind, so a link that is too short is an error even if
        // its kind would be skipped.
        if (link.values.size() < 3 || !link.values[0].isString())
            return in(link, "a connection needs its kind, a child and a parent");
        if (link.values[0].text != "OO") return {};
        std::size_t ends[2] = {0, 0};
        // Round 0 reads the child from values[1], round 1 the parent from values[2].
        for (int e = 0; e < 2; ++e) {
            const FbxValue& value = link.values[static_cast<std::size_t>(e) + 1];
            ObjectKey key;
            if (byName_) {
                if (!value.isString()) return in(link, "a connection's ends must be object names");
                if (value.text == "Model::Scene") {
                    ends[e] = FbxObjectGraph::kRoot;
                    continue;
                }
                key.name = value.text;
            } else {
                if (!value.isInteger()) return in(link, "a connection's ends must be object ids");
                if (value.integer == 0) {
                    ends[e] = FbxObjectGraph::kRoot;
                    continue;
                }
                key.id = value.integer;
            }
            const auto it = index_.find(key);
            if (it == index_.end()) return {};  // names no object: ignored, see FbxObjects.h
            ends[e] = it->second;
        }
        const std::size_t child = ends[0], parent = ends[1];
        if (child == FbxObjectGraph::kRoot) return {};  // the root is nobody's child
        // A link given twice counts once, so that nothing is read twice for it.
        if (Status room = budget_.claim(kHashEntryBytes); !room) return failure(room);
        // The pair is ordered: a link from 3 to 5 and one from 5 to 3 are two links, and both are
        // kept.
        if (!linked_.insert({child, parent}).second) return {};
        // kRoot is SIZE_MAX and has no entry in children, so it must be told apart before
        // indexing.
        std::vector<std::size_t>& children = parent == FbxObjectGraph::kRoot ? graph_.rootChildren : graph_.children[parent];
        // Both lists get their room before either changes, so a refusal cannot leave a link
        // recorded in one direction only.
        if (Status room = makeRoom(children, budget_); !room) return failure(room);
        if (Status room = makeRoom(graph_.parents[child], budget_); !room) return failure(room);
        children.push_back(child);
        graph_.parents[child].push_back(parent);
        return {};
    }

    const FbxDocument& document_;
    const std::string& path_;
    FbxBudget& budget_;
    const bool byName_;
    FbxObjectGraph graph_;
    std::unordered_map<ObjectKey, std::size_t, ObjectKeyHash> index_;
    // The standard library has no hash for pairs. The factor keeps the two ends from being
    // interchangeable in the sum.
    struct PairHash {
        std::size_t operator()(const std::pair<std::size_t, std::size_t>& link) const {
            return std::hash<std::size_t>()(link.first) * 31 + std::hash<std::size_t>()(link.second);
        }
    };
    std::unordered_set<std::pair<std::size_t, std::size_t>, PairHash> linked_;
};

}  // namespace

// Unlike the parent lookups, this one also takes kRoot as the object; any other value must be a
// position in objects.
std::vector<std::size_t> FbxObjectGraph::childrenOf(std::size_t object, std::string_view type,
                                                    std::string_view subclass) const {
    std::vector<std::size_t> found;
    for (std::size_t child : object == kRoot ? rootChildren : children[object])
        if (matches(objects[child], type, subclass)) found.push_back(child);
    return found;
}

// kRoot as the result means that no parent matches, whether or not the object is linked to the
// root. The root itself is passed over, since objects has no entry to compare.
std::size_t FbxObjectGraph::firstParentOf(std::size_t object, std::string_view type, std::string_view subclass) const {
    for (std::size_t parent : parents[object])
        if (parent != kRoot && matches(objects[parent], type, subclass)) return parent;
    return kRoot;
}

// The root is left out here even when it is a parent; a caller that must see it reads the parents
// list directly, as chooseParent does.
std::vector<std::size_t> FbxObjectGraph::parentsOf(std::size_t object, std::string_view type,
                                                   std::string_view subclass) const {
    std::vector<std::size_t> found;
    for (std::size_t parent : parents[object])
        if (parent != kRoot && matches(objects[parent], type, subclass)) found.push_back(parent);
    return found;
}

// The graph refers to the document's nodes and text, so the document must outlive it.
Result<FbxObjectGraph> readObjectGraph(const FbxDocument& document, const std::string& path, FbxBudget& budget) {
    return ObjectGraphReader(document, path, budget).read();
}

std::string objectDisplayName(std::string_view stored, bool classFirst, bool text) {
    // The length is given because the separator starts with a null character: read as a C string
    // it would be empty, be found at position 0 and cut each name down to nothing.
    const std::size_t separator = stored.find(std::string_view("\x00\x01", 2));
    if (separator != std::string_view::npos) {
        stored = stored.substr(0, separator);
    } else if (classFirst) {
        // Only the first "::" ends the class, so "Model::a::b" becomes "a::b"; a name without one
        // stays whole.
        const std::size_t colons = stored.find("::");
        if (colons != std::string_view::npos) stored = stored.substr(colons + 2);
    }
    return text ? decodeTextEscapes(stored) : std::string(stored);
}

}  // namespace host::fbx
