#pragma once
#include <string>
#include <string_view>

namespace host {

// What a scene file holds, told from its content, not its name.
enum class SceneFileKind {
    Json,        // JSON text: the host's format or glTF (see isGltfJson)
    GltfBinary,  // a .glb container
    Other,       // anything else: left to Assimp
};

// From the first bytes of the file (a dozen are enough).
SceneFileKind detectSceneFileKind(std::string_view head);

// Whether JSON text is a glTF document: its top-level object has "asset".
// Reads only as far as it must.
bool isGltfJson(const std::string& text);

}  // namespace host
