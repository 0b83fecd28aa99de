#pragma once
#include <memory>
#include <string>

#include "base/ImportLimits.h"
#include "base/Progress.h"
#include "base/Result.h"

namespace host {

struct FileComparison;
class Scene;

// Reads a whole scene from a file, in whichever format its content shows:
// the host's JSON format, glTF 2.0 (.gltf, .glb), or any format Assimp
// reads. Builds a new scene or none; errors name the file and the problem.
// Assimp's formats are read by the import worker, a child process bounded
// by limits. A read during which Ctrl-C was pressed (cancellation()) is
// cancelled, whatever the reader made of the file: ErrorKind::Cancelled.
Result<std::unique_ptr<Scene>> readSceneFile(const std::string& path, const ProgressFunction& progress = {},
                                             const ImportLimits& limits = {});

// Saves in the format the file name's extension names: .json (every node,
// raw colours), .gltf or .glb (meshes with clamped colours), .ply (all
// meshes as one), .html (the weight review page, named after the file and
// dated now, UTC, with a changes view of comparison when one is given: a
// comparison of this scene, as it is, with an earlier version; the other
// formats ignore it). Writes the file whole or not at all; Ctrl-C before the
// file takes the old one's place cancels the save (writeFileWith).
Status writeSceneFile(const Scene& scene, const std::string& path, const FileComparison* comparison = nullptr);

}  // namespace host
