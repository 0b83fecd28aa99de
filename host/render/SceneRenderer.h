#pragma once
#include <functional>
#include <string>

#include "base/Progress.h"
#include "base/Result.h"
#include "render/Image.h"

namespace host {

class Scene;

// Told, one sentence each, what a picture leaves out and why.
using NoteFunction = std::function<void(const std::string& note)>;

struct RenderOptions {
    int width = 800;
    int height = 600;
    ProgressFunction progress;  // may be empty
    int threads = 0;            // 0: one per core; the picture is the same for any number
    NoteFunction note;          // may be empty
    std::string label;          // what the colours show, said beside the legend; none when empty
};

// Limits on a picture's size, in pixels per side.
constexpr int kMinPictureSide = 64;
constexpr int kMaxPictureSide = 8192;

// Draws every mesh of the scene with its vertex colours (uncoloured
// vertices in kUncoloredColor), lit, standing on the scene's up direction,
// from a camera that frames them all in the part of the picture the legend
// of the weight ramp and the label beside it leave free. Fails on a scene without a mesh to draw
// or a size outside the limits. Hostile geometry is bounded as SurfaceView
// says; note hears what was left out.
Result<Image> renderScene(const Scene& scene, const RenderOptions& options);

}  // namespace host
