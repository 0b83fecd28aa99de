#pragma once
// The file formats and pictures that need the asset libraries (tinygltf,
// Assimp, libpng). A build without them (SKINTINT_WITH_ASSETS off) links
// stand-ins that fail and say so; the host's JSON format never needs them.
#include <memory>
#include <string>

#include "core/Progress.h"
#include "core/Result.h"

namespace host {

class Scene;
struct Image;

// A glTF 2.0 file's content (JSON text, or binary .glb when binary), read
// whole; path names it in errors and locates its external buffers.
Result<std::unique_ptr<Scene>> readGltfScene(const std::string& content, const std::string& path, bool binary,
                                             const ProgressFunction& progress);

// Any other format Assimp reads; Assimp opens the file (and the files it
// refers to) itself.
Result<std::unique_ptr<Scene>> readAssimpScene(const std::string& path, const ProgressFunction& progress);

// The scene's meshes as a glTF file: .glb bytes when binary, else .gltf
// text with its buffer embedded.
Result<std::string> writeGltfScene(const Scene& scene, bool binary);

// The bytes of a PNG file holding the picture.
Result<std::string> encodePng(const Image& image);

}  // namespace host
