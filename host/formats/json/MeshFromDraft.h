#pragma once
#include "base/Result.h"
#include "formats/json/JsonPlace.h"
#include "formats/json/NodeDraft.h"
#include "scene/Mesh.h"

namespace host::jsonscene {

// The mesh a mesh node's draft describes, its points and faces moved out
// of the draft, with its colours; or the first problem in the order the
// format's checks go: points, faces, each corner in range, colours. at is
// the node's place.
Result<Mesh> meshFromDraft(NodeDraft& node, const JsonPlace& at);

}  // namespace host::jsonscene
