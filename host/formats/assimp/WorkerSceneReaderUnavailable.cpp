// Stand-in for a build without Assimp, and so without the import worker.
#include "base/Unavailable.h"
#include "formats/assimp/WorkerSceneReader.h"
#include "scene/Scene.h"

namespace host {

Result<std::unique_ptr<Scene>> readSceneInWorker(const std::string& path, const ImportLimits&, const ProgressFunction&) {
    return unavailableInThisBuild(path);
}

}  // namespace host
