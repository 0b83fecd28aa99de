#include "files/SceneFiles.h"

#include "base/FileText.h"
#include "files/FormatTable.h"
#include "formats/assimp/WorkerSceneReader.h"
#include "formats/fbx/FbxSceneReader.h"
#include "formats/gltf/GltfReader.h"
#include "formats/gltf/GltfWriter.h"
#include "formats/json/SceneJsonReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "formats/ply/PlyWriter.h"
#include "scene/Scene.h"

namespace host {

Result<std::unique_ptr<Scene>> readSceneFile(const std::string& path, const ProgressFunction& progress,
                                             const ImportLimits& limits) {
    auto head = readFileHead(path, kSceneFileHeadSize);
    if (!head) return head.error();
    if (head->empty()) return fail(path + ": the file is empty");
    const SceneFileKind kind = detectSceneFileKind(head.value());
    if (kind == SceneFileKind::Other) return readSceneInWorker(path, limits, progress);
    if (kind == SceneFileKind::GltfBinary) return readGlbFile(path, progress);

    if (kind == SceneFileKind::Json) {
        // The host's scene is read as it streams in; a glTF document shows
        // itself on the way and goes to its own reader.
        auto json = loadJsonSceneFile(path, progress);
        if (!json) return json.error();
        if (!json->isGltf) return std::move(json->scene);
        return readGltfFile(path, progress);
    }
    auto content = readFileText(path);
    if (!content) return content.error();
    return readFbxScene(content.value(), path, progress);
}

namespace {

Result<std::string> encodeScene(const Scene& scene, SaveFormat format) {
    switch (format) {
        case SaveFormat::SceneJson: return writeSceneJson(scene);
        case SaveFormat::GltfText: return writeGltfScene(scene, false);
        case SaveFormat::GltfBinary: return writeGltfScene(scene, true);
        case SaveFormat::Ply: return writePlyScene(scene);
        case SaveFormat::ReviewPage: break;
    }
    return fail("a review page is written from the running host, not from a scene alone");
}

}  // namespace

Status writeSceneFile(const Scene& scene, const std::string& path) {
    auto format = saveFormatOf(path);
    if (!format) return fail("cannot save '" + path + "': " + format.error().message);
    if (format.value() == SaveFormat::SceneJson) return saveSceneJson(scene, path);
    auto bytes = encodeScene(scene, format.value());
    if (!bytes) return fail("cannot save '" + path + "': " + bytes.error().message);
    return writeFileText(path, bytes.value());
}

}  // namespace host
