// Stand-ins for a build without the asset libraries: each says what this
// build cannot do.
#include "io/AssetFormats.h"

#include "scene/Scene.h"

namespace host {

namespace {
Error unavailable(const std::string& what) {
    return fail(what + ": this skinhost was built without glTF, Assimp and PNG support (SKINTINT_WITH_ASSETS off)");
}
}  // namespace

Result<std::unique_ptr<Scene>> readGltfScene(const std::string&, const std::string& path, bool,
                                             const ProgressFunction&) {
    return unavailable(path);
}

Result<std::unique_ptr<Scene>> readAssimpScene(const std::string& path, const ProgressFunction&) {
    return unavailable(path);
}

Result<std::string> writeGltfScene(const Scene&, bool) { return unavailable("cannot write glTF"); }

Result<std::string> encodePng(const Image&) { return unavailable("cannot write PNG"); }

}  // namespace host
