// An FBX file, binary or text, read by the host's own reader. Checks: a
// refusal names the file; a scene that is read saves as a scene file of our
// own that reads back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/fbx/FbxSceneReader.h"
#include "formats/json/SceneJsonReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "scene/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto scene = host::readFbxScene(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.fbx");
    if (!scene) {
        if (scene.error().message.rfind("fuzz.fbx: ", 0) != 0) std::abort();
        return 0;
    }
    if (!host::readSceneJson(host::writeSceneJson(*scene.value()), "saved.json")) std::abort();
    return 0;
}
