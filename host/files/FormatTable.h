#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace host {

// The one table of the host's file formats: which reader a file goes to,
// told from its content, and which writer a saved file's name asks for.

// What a scene file holds, told from its content, not its name.
enum class SceneFileKind {
    Json,        // JSON text: the host's format or glTF (formats/json tells them apart as it reads)
    GltfBinary,  // a .glb container
    Fbx,         // FBX, binary or text (formats/fbx)
    Other,       // anything else: left to Assimp, in the import worker
};

// How many of a file's first bytes detection wants.
constexpr std::size_t kSceneFileHeadSize = 1024;

// From the first bytes of the file (kSceneFileHeadSize, or the whole file
// when it is shorter). FBX is the binary magic ("Kaydara FBX Binary", even
// with a damaged rest, so that its reader says what is wrong), or text
// whose first content, past ';' comment lines, is a comment "; FBX ..."
// or the node FBXHeaderExtension.
SceneFileKind detectSceneFileKind(std::string_view head);

// What a save writes, by the extension of the file's name.
enum class SaveFormat {
    SceneJson,   // .json: every node, colours as they are
    GltfText,    // .gltf: meshes with clamped colours, buffers inside
    GltfBinary,  // .glb
    Ply,         // .ply: all meshes as one, in world space
    ReviewPage,  // .html: the weight review page
};

struct SaveFormatName {
    std::string_view extension;  // lower case, with its dot
    SaveFormat format;
};

// Every format the host saves, in the order messages list them.
inline constexpr SaveFormatName kSaveFormats[] = {
    {".json", SaveFormat::SceneJson}, {".gltf", SaveFormat::GltfText}, {".glb", SaveFormat::GltfBinary},
    {".ply", SaveFormat::Ply},        {".html", SaveFormat::ReviewPage},
};

// The format path's extension (in any case) names, or an error that lists
// every extension the host saves.
Result<SaveFormat> saveFormatOf(const std::string& path);

}  // namespace host
