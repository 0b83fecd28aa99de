#include "files/FormatTable.h"

#include "base/PathNames.h"

namespace host {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isFbxText(std::string_view text) {
    for (;;) {
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) return false;
        text.remove_prefix(first);
        if (text.front() != ';') return startsWith(text, "FBXHeaderExtension");
        const std::size_t words = text.find_first_not_of("; \t", 1);
        if (words != std::string_view::npos && startsWith(text.substr(words), "FBX")) return true;
        const std::size_t lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos) return false;
        text.remove_prefix(lineEnd);
    }
}

}  // namespace

SceneFileKind detectSceneFileKind(std::string_view head) {
    if (startsWith(head, "glTF")) return SceneFileKind::GltfBinary;
    if (startsWith(head, "Kaydara FBX Binary")) return SceneFileKind::Fbx;
    if (startsWith(head, "\xEF\xBB\xBF")) head.remove_prefix(3);  // a UTF-8 byte order mark
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && head[first] == '{') return SceneFileKind::Json;
    if (isFbxText(head)) return SceneFileKind::Fbx;
    return SceneFileKind::Other;
}

namespace {

// ".json, .gltf, .glb, .ply or .html"
std::string listSaveExtensions() {
    std::string listed;
    for (std::size_t i = 0; i < std::size(kSaveFormats); ++i) {
        if (i > 0) listed += i + 1 == std::size(kSaveFormats) ? " or " : ", ";
        listed += kSaveFormats[i].extension;
    }
    return listed;
}

}  // namespace

Result<SaveFormat> saveFormatOf(const std::string& path) {
    const std::string extension = lowerExtension(path);
    for (const SaveFormatName& name : kSaveFormats)
        if (name.extension == extension) return name.format;
    return fail("the name does not say a format the host saves (" + listSaveExtensions() + ")");
}

}  // namespace host
