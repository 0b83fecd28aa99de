#pragma once
// tinygltf's model of a glTF file. The one place where tinygltf's ways of
// failing become our errors, and the one way it reaches other files: a
// buffer's file opens only inside the scene's folder tree
// (openFileInside), only when it is a regular file whose size its buffer
// declares; images are not loaded; the JSON may nest 128 levels deep.
// Errors name the file.
#include <cstdint>
#include <string>

#include <tiny_gltf.h>

#include "base/Result.h"

namespace host {

struct LoadedGltf {
    tinygltf::Model model;
    std::uint64_t fileBytes;  // the size of the file and of the buffer files it read
};

// A .gltf's text, or a .glb's bytes when binary; path names the file in
// errors and locates its buffer files.
Result<LoadedGltf> loadGltf(const std::string& content, const std::string& path, bool binary);

// A .glb file read from its path: its JSON chunk into memory and its binary
// chunk straight into the buffer that holds it, so that its bytes are read
// once and copied nowhere. A file whose container is not well formed is
// read whole for tinygltf to say what is wrong.
Result<LoadedGltf> loadGlbFile(const std::string& path);

}  // namespace host
