// A scene file read. Checks: a refusal names the file; a scene that is read
// saves as text that reads back and saves the same.
#include <cstdint>
#include <cstdlib>

#include "formats/json/SceneJsonReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "scene/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto scene = host::readSceneJson(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    if (!scene) {
        if (scene.error().message.rfind("fuzz.json: ", 0) != 0) std::abort();
        return 0;
    }
    const std::string saved = host::writeSceneJson(*scene.value());
    auto again = host::readSceneJson(saved, "saved.json");
    if (!again || host::writeSceneJson(*again.value()) != saved) std::abort();
    return 0;
}
