// Stand-ins for a build without tinygltf.
#include "base/Unavailable.h"
#include "formats/gltf/GltfReader.h"
#include "formats/gltf/GltfWriter.h"
#include "scene/Scene.h"

namespace host {

Result<std::unique_ptr<Scene>> readGltfScene(const std::string&, const std::string& path, bool,
                                             const ProgressFunction&) {
    return unavailableInThisBuild(path);
}

Result<std::unique_ptr<Scene>> readGlbFile(const std::string& path, const ProgressFunction&) {
    return unavailableInThisBuild(path);
}

Result<std::string> writeGltfScene(const Scene&, bool) { return unavailableInThisBuild("cannot write glTF"); }

}  // namespace host
