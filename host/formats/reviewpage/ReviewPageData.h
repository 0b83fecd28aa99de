#pragma once
// What the review page shows, taken from the scene: the meshes as drawn,
// and a joint's weights read back from the colours the skinTint command
// gave a mesh.
#include <vector>

#include "base/Result.h"
#include "formats/reviewpage/ReviewPage.h"

namespace host {

class Mesh;
class MeshShape;

// The shape as the page draws it: its points in world space, its faces as
// triangles (fans, in face order) and its colours as a display shows them
// (clamped to [0, 1], as bytes).
ReviewMesh reviewMesh(const MeshShape& shape);

// The weights skinTint showed on a mesh whose colours were cleared before
// it ran in global mode: red (1, 1 - w, 0) for w > 0, blue (1 + w, 0, 1)
// for w < 0, alpha 1, no colour for no weight. The weights come back as the
// colours hold them, unclamped (above 1, below -1). Fails, naming the
// vertex, on a colour that is not on that ramp.
Result<std::vector<TintedWeight>> tintedWeights(const Mesh& mesh);

}  // namespace host
