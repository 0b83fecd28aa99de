#pragma once
#include <memory>
#include <string>

#include "base/Progress.h"
#include "base/Result.h"

namespace host {

class Scene;

// A glTF 2.0 file's content (JSON text, or binary .glb when binary), read
// whole; path names it in errors and locates its external buffers.
Result<std::unique_ptr<Scene>> readGltfScene(const std::string& content, const std::string& path, bool binary,
                                             const ProgressFunction& progress);

// A .glb file read from its path: its JSON chunk into memory and its binary
// chunk straight into the buffer that holds it, so that its bytes are read
// once and copied nowhere. A file whose container is not well formed is
// read whole by readGltfScene, so that tinygltf says what is wrong.
Result<std::unique_ptr<Scene>> readGlbFile(const std::string& path, const ProgressFunction& progress);

}  // namespace host
