#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Progress.h"
#include "base/Result.h"

namespace host {

class Scene;

// Any format Assimp reads, read in this process: for the import worker
// (skinhost-import) alone, since Assimp may crash, hang or take all memory
// on a malformed file. Assimp reaches the file, and the files it refers
// to, through a FolderFileSystem, which tells onReferenceOpened of each
// file referred to. A process that ends once it has the scene (the worker)
// keeps what Assimp read to its end rather than spend the time to free it.
enum class AssimpMemory { Freed, KeptToTheEnd };
Result<std::unique_ptr<Scene>> readAssimpScene(const std::string& path, const ProgressFunction& progress,
                                               AssimpMemory memory = AssimpMemory::Freed,
                                               const std::function<void(std::uint64_t bytes)>& onReferenceOpened = {});

}  // namespace host
