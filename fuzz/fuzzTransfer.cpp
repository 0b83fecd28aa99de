// The import worker's answer as the host reads it (formats/transfer/SceneTransferFormat.h):
// what a worker that Assimp has corrupted might send. Checks: nothing but a
// clean refusal or a scene; a scene that is read is a valid scene (it saves
// as a scene file of our own that reads back) and writes back as an answer
// that reads as the same scene.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/json/SceneJsonReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "formats/transfer/SceneTransferReader.h"
#include "formats/transfer/SceneTransferWriter.h"
#include "scene/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto answer = host::readTransferAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer || !answer->scene) return 0;
    const std::string saved = host::writeSceneJson(*answer->scene);
    if (!host::readSceneJson(saved, "saved.json")) std::abort();
    auto again = host::readTransferAnswer(host::transferSceneRecord(*answer->scene));
    if (!again || !again->scene || host::writeSceneJson(*again->scene) != saved) std::abort();
    return 0;
}
