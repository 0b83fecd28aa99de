/*
 * Turns numbers and counts into report text, and resolves the skin clusters a report command is to
 * work on, or the error that command shows.
 */
#include "shell/ReportText.h"

#include <charconv>
#include <unordered_set>

#include "scene/Scene.h"

namespace host {

std::string numberText(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

Result<std::vector<const SkinCluster*>> namedClusters(const Scene& scene, const std::vector<std::string>& names,
                                                      const std::string& command) {
    std::vector<const SkinCluster*> clusters;
    if (names.empty()) {
        if (scene.size() == 0) return fail(command + ": the scene is empty: give a scene file");
        // A scene with nodes but no skin cluster gives an empty list, not an error.
        for (const auto& node : scene.nodes())
            if (const SkinCluster* cluster = node->asSkinCluster()) clusters.push_back(cluster);
        return clusters;
    }
    std::unordered_set<const SkinCluster*> named;
    for (const std::string& name : names) {
        auto found = scene.find(name);
        if (!found) return fail(command + ": " + found.error().message);
        const SkinCluster* cluster = found.value()->asSkinCluster();
        if (!cluster)
            return fail(command + ": '" + name + "' is a " + found.value()->typeName() + ", not a skin cluster");
        // Repeats are told by the node found, not by the text, so two spellings of one cluster
        // list it once.
        if (named.insert(cluster).second) clusters.push_back(cluster);
    }
    return clusters;
}

}  // namespace host
