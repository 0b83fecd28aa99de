// Stand-ins for a build without the asset libraries.
#include "base/Unavailable.h"
#include "formats/gltf/GltfReader.h"
#include "formats/gltf/GltfWriter.h"
#include "scene/Scene.h"

namespace host {

// The path is handed on as the failure's text; no file is opened and progress is not reported.
Result<std::unique_ptr<Scene>> readGltfFile(const std::string& path, const ProgressFunction&) {
    return unavailableInThisBuild(path);
}

Result<std::unique_ptr<Scene>> readGlbFile(const std::string& path, const ProgressFunction&) {
    return unavailableInThisBuild(path);
}

// Text and binary requests fail alike, since neither argument is looked at.
Result<std::string> writeGltfScene(const Scene&, bool) { return unavailableInThisBuild("cannot write glTF"); }

}  // namespace host
