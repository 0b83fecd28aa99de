#pragma once
// What the review page shows, taken from the scene: the meshes as drawn,
// and every skin cluster's weights as the skinTint command would show
// them, read straight from the skin.
#include <string>

#include "base/Result.h"
#include "formats/reviewpage/ReviewPage.h"

namespace host {

struct FileComparison;
class MeshShape;
class Scene;

// The shape as the page draws it: its points in world space, its faces as
// the mesh holds them and its colours as a display shows them (clamped to
// [0, 1], as bytes).
ReviewMesh reviewMesh(const MeshShape& shape);

// The page of the scene: every mesh, standing on the scene's up direction,
// and every skin cluster that deforms one, each joint with the weights
// that "skinTint CLUSTER JOINT" colours in global mode (those above or
// below 0). Joints the command cannot reach are marked: an influence whose
// node name an earlier influence of its cluster has (the command takes the
// first), and every joint of a cluster whose name an earlier cluster has
// (the command finds that one). fileName and written go into the page as
// they are. With comparison (of this scene as it is), each cluster it
// compared carries what it found, matched by the cluster's name and its
// mesh's path, and each one it did not, why. Fails when the scene has no
// mesh.
Result<ReviewPageContent> reviewPageContent(const Scene& scene, const std::string& fileName,
                                            const std::string& written, const FileComparison* comparison = nullptr);

}  // namespace host
