#pragma once
#include <string>

#include "base/Result.h"

namespace host {

class Scene;

// Every mesh of the scene as one binary little-endian PLY: points in world
// space in mesh order then vertex order, uchar red green blue alpha from the
// display colours (uncoloured vertices get kUncoloredColor), faces as
// polygons. Fails when the scene has no mesh.
Result<std::string> writePlyScene(const Scene& scene);

}  // namespace host
