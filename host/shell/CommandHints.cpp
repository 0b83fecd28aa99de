#include "shell/CommandHints.h"

#include <algorithm>
#include <unordered_set>

#include "base/Text.h"
#include "session/Host.h"
#include "shell/ListedText.h"
#include "shell/NearestName.h"
#include "shell/PluginUsage.h"

namespace host {

namespace {

// How many names a hint lists; a rig may have hundreds of joints.
constexpr std::size_t kNamesShown = 30;

// "  WHAT: a, b, c (did you mean 'b'?)"
std::string choices(const std::string& what, const std::vector<std::string>& names, const std::string& typed) {
    std::vector<std::string> shown;
    for (const std::string& name : names) shown.push_back(visibleText(name));
    const auto nearest = nearestName(typed, names);
    return "  " + what + ": " + listedNames(shown, kNamesShown) +
           (nearest ? " (did you mean " + quote(*nearest) + "?)" : "");
}

// The first skin cluster of that name, as skinTint finds it.
const SkinCluster* clusterNamed(const Scene& scene, const std::string& name) {
    for (const auto& node : scene.nodes())
        if (const SkinCluster* cluster = node->asSkinCluster(); cluster && cluster->name() == name) return cluster;
    return nullptr;
}

std::optional<std::string> skinTintHint(Host& host, const CommandEntry& entry, const std::vector<std::string>& words) {
    if (words.size() < 3) {
        const auto usage = pluginCommandUsage(entry);
        if (!usage) return std::nullopt;
        return "  usage: " + usageCall(*usage) + " (help " + entry.name + " says more)";
    }
    const Scene& scene = host.scene();
    const std::string& clusterName = words[1];
    const std::string& jointName = words[2];
    const SkinCluster* cluster = clusterNamed(scene, clusterName);
    if (!cluster) {
        std::vector<std::string> clusters;  // each name once
        std::unordered_set<std::string> seen;
        for (const auto& node : scene.nodes())
            if (node->asSkinCluster() && seen.insert(node->name()).second) clusters.push_back(node->name());
        if (clusters.empty()) return "  the scene has no skin cluster";
        return choices("the skin clusters", clusters, clusterName);
    }
    std::vector<std::string> joints;  // each name once: the command finds joints by name
    std::unordered_set<std::string> seen;
    for (const DagNode* joint : cluster->influences()) {
        if (joint->name() == jointName) return std::nullopt;
        if (seen.insert(joint->name()).second) joints.push_back(joint->name());
    }
    if (joints.empty()) return "  " + visibleText(clusterName) + " has no influence";
    return choices(visibleText(clusterName) + " has", joints, jointName);
}

}  // namespace

std::optional<std::string> pluginFailureHint(Host& host, const CommandEntry& entry,
                                             const std::vector<std::string>& words) {
    if (entry.name == "skinTint") return skinTintHint(host, entry, words);
    return std::nullopt;
}

std::optional<std::string> meshNameHint(const Scene& scene, const std::string& name) {
    const std::string typed = name.substr(name.rfind('|') == std::string::npos ? 0 : name.rfind('|') + 1);
    std::vector<std::string> meshes;
    std::unordered_set<std::string> seen;
    for (const auto& node : scene.nodes()) {
        if (node->name() == typed) return std::nullopt;
        MeshShape* shape = node->asMesh();
        if (!shape) continue;
        DagNode* transform = shape->parent();
        const std::string& shown = transform && transform->meshShape() == shape ? transform->name() : shape->name();
        if (seen.insert(shown).second) meshes.push_back(shown);
    }
    if (meshes.empty()) return std::nullopt;
    return choices("the meshes", meshes, typed);
}

}  // namespace host
