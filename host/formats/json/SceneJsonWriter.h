#pragma once
#include <string>

#include "base/Result.h"

namespace host {

class Scene;
class TextOutput;

// The host's native scene format (docs/scene-format.md): every node, with
// the colours the meshes hold now, unclamped, written as it goes (no
// document is built first).
void writeSceneJson(const Scene& scene, TextOutput& out);
std::string writeSceneJson(const Scene& scene);
// Streams to the file through a buffer; the file appears whole or not at all.
Status saveSceneJson(const Scene& scene, const std::string& path);

}  // namespace host
