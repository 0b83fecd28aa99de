#pragma once
#include <memory>
#include <string>

#include "base/Progress.h"
#include "base/Result.h"

namespace host {

class Scene;

// A .gltf file read from its path: its JSON read through once, its data
// URIs' base64 decoded as the accessors ask for it, straight into the
// scene's arrays; path names it in errors and locates its buffer files.
Result<std::unique_ptr<Scene>> readGltfFile(const std::string& path, const ProgressFunction& progress);

// A .glb file read from its path: its JSON chunk into memory; its binary
// chunk, and any buffer file, read as the accessors ask for it, straight
// into the scene's arrays.
Result<std::unique_ptr<Scene>> readGlbFile(const std::string& path, const ProgressFunction& progress);

}  // namespace host
