#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "base/Progress.h"
#include "base/Result.h"

namespace host {

class Scene;

// Reads an FBX file (its whole content; binary when it opens with the FBX
// magic, text otherwise) as the file stores it: each Model a transform, or
// a joint where a skin uses it, under its parent Model; each model's mesh
// geometry one shape "<model>Shape" with the control points in file order;
// each Skin one skin cluster (skinCluster1, ... in file order) with one
// influence per bone in cluster order and the weights as stored (only
// exact zeros, which weigh nothing, are left out). Blend shapes, materials,
// textures, animation, cameras and lights are skipped. The scene's up axis
// comes from GlobalSettings. What other tools pass over is left out with a
// note naming it (a geometry with nothing to draw and its skin, a model's
// links to a second parent or to itself, a cluster matrix that flattens
// space); everything else wrong is an error. Builds the whole scene or
// none, within a memory budget for the file (FbxBudget); errors name path,
// where and what.
Result<std::unique_ptr<Scene>> readFbxScene(std::string_view content, const std::string& path,
                                            const ProgressFunction& progress = {});

}  // namespace host
