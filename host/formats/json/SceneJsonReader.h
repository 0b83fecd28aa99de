#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "base/Progress.h"
#include "base/Result.h"

namespace host {

class Scene;

// The host's native scene format (docs/scene-format.md), read in one pass:
// each node into its draft as the file streams in, never held whole, and
// built at once (SceneJsonBuilder; docs/architecture.md says why it is not
// SkinnedSceneBuilder). Reading
// builds a whole new scene or none: every error names the file, the place
// in it and what is wrong. sourceName is how errors name the text (its
// file's path).
Result<std::unique_ptr<Scene>> readSceneJson(const std::string& text, const std::string& sourceName);
Result<std::unique_ptr<Scene>> loadSceneJson(const std::string& path, const ProgressFunction& progress = {});

// Every glTF document has "asset" in its top-level object, and the host's
// format never has.
inline constexpr std::string_view kGltfTopLevelKey = "asset";

// A JSON file that is either a host scene or a glTF document, told apart in
// the same pass that reads the scene, so that telling the two apart costs no
// pass of its own: at a top-level kGltfTopLevelKey reading stops. scene is null for a
// glTF document, which is for the glTF reader.
struct JsonSceneFile {
    std::unique_ptr<Scene> scene;
    bool isGltf = false;
};
Result<JsonSceneFile> loadJsonSceneFile(const std::string& path, const ProgressFunction& progress = {});

}  // namespace host
