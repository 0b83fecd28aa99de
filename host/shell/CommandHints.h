#pragma once
// What the host adds after an error when it can help the user on: a second
// line, indented, naming what there is to choose from.
#include <optional>
#include <string>
#include <vector>

namespace host {

class Host;
class Scene;
struct CommandEntry;

// After the plug-in command of words (the command's name first) failed,
// with its own message left as it is. For skinTint: its usage when a name
// is missing; the scene's skin clusters when none is named words[1] (the
// command looks for one, in scene order); that cluster's influences when
// none of them is named words[2]; and a name near the one typed. None when
// the names are right (the error was of another kind) or for another
// command.
std::optional<std::string> pluginFailureHint(Host& host, const CommandEntry& entry,
                                             const std::vector<std::string>& words);

// After select found no node named name: the meshes a user would select
// (a mesh's transform, or the mesh itself when it has none), with a name
// near the one typed. None when the scene has no mesh, or when a node has
// that name (a path that went wrong, or a name several nodes have).
std::optional<std::string> meshNameHint(const Scene& scene, const std::string& name);

}  // namespace host
