#pragma once
#include <string>

#include "base/Result.h"

namespace host {

class Scene;

// The scene's meshes as a glTF file: .glb bytes when binary, else .gltf
// text with its buffer embedded.
Result<std::string> writeGltfScene(const Scene& scene, bool binary);

}  // namespace host
