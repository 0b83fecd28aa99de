#include "files/SceneFiles.h"

#include <ctime>
#include <filesystem>
#include <new>

#include "base/Cancellation.h"
#include "base/FileText.h"
#include "base/Text.h"
#include "files/FormatTable.h"
#include "formats/assimp/WorkerSceneReader.h"
#include "formats/fbx/FbxSceneReader.h"
#include "formats/gltf/GltfReader.h"
#include "formats/gltf/GltfWriter.h"
#include "formats/json/SceneJsonReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "formats/ply/PlyWriter.h"
#include "formats/reviewpage/ReviewPage.h"
#include "formats/reviewpage/ReviewPageData.h"
#include "scene/Scene.h"

namespace host {

namespace {

Result<std::unique_ptr<Scene>> readSceneByContent(const std::string& path, const ProgressFunction& progress,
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

// A NUL ends a name that goes through the published API's C strings
// (MString::asChar), so that no command could name the node: a file that
// holds one is refused, whichever reader read it.
Status refuseNulInNames(const Scene& scene, const std::string& path) {
    for (const auto& node : scene.nodes())
        if (node->name().find('\0') != std::string::npos)
            return fail(path + ": the name " + quote(node->name()) + " holds a NUL character, which no command can name");
    return {};
}

}  // namespace

Result<std::unique_ptr<Scene>> readSceneFile(const std::string& path, const ProgressFunction& progress,
                                             const ImportLimits& limits) {
    // The boundary where a file is read in this process: running out of
    // memory on one (a file far larger than the memory, or a reader's claims
    // passing a limit the session runs under) fails that read alone. What the
    // reader built is freed as the exception passes; the scene is untouched.
    try {
        auto scene = readSceneByContent(path, progress, limits);
        // Ctrl-C meanwhile: whatever the reader made of the file, and
        // however far it got, the read is cancelled.
        if (cancellation().requested()) return cancelledError("reading " + quote(path));
        if (!scene) return scene;
        if (Status names = refuseNulInNames(*scene.value(), path); !names) return names.error();
        return scene;
    } catch (const std::bad_alloc&) {
        return fail(path + ": there is not enough memory to read it");
    }
}

namespace {

// Now, as "2025-01-31 14:05 UTC".
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", utc);
    return text;
}

// The review page of the scene, named after its file and dated now.
Result<std::string> encodeReviewPage(const Scene& scene, const std::string& path, const FileComparison* comparison) {
    auto content =
        reviewPageContent(scene, std::filesystem::u8path(path).filename().u8string(), utcNow(), comparison);
    if (!content) return content.error();
    return writeReviewPage(content.value());
}

Result<std::string> encodeScene(const Scene& scene, SaveFormat format, const std::string& path,
                                const FileComparison* comparison) {
    switch (format) {
        case SaveFormat::SceneJson: return writeSceneJson(scene);
        case SaveFormat::GltfText: return writeGltfScene(scene, false);
        case SaveFormat::GltfBinary: return writeGltfScene(scene, true);
        case SaveFormat::Ply: return writePlyScene(scene);
        case SaveFormat::ReviewPage: return encodeReviewPage(scene, path, comparison);
    }
    return fail("no writer for this format");
}

}  // namespace

Status writeSceneFile(const Scene& scene, const std::string& path, const FileComparison* comparison) {
    auto format = saveFormatOf(path);
    if (!format) return fail("cannot save '" + path + "': " + format.error().message);
    if (format.value() == SaveFormat::SceneJson) return saveSceneJson(scene, path);
    auto bytes = encodeScene(scene, format.value(), path, comparison);
    if (!bytes) return fail("cannot save '" + path + "': " + bytes.error().message);
    return writeFileText(path, bytes.value());
}

}  // namespace host
