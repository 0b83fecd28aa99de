#pragma once
#include "MColor.h"

namespace host {
class Mesh;
class SkinWeights;
class VertexSet;
}  // namespace host

// The limit the command is measured against: the colours the command
// gives, computed straight from the host's weight storage and written into
// the mesh's colour storage, with nothing of the host API in between.
namespace bench {

// The command's colour ramp: red to yellow for a positive weight, blue to
// magenta for a negative one, grey for zero.
inline MColor rampColour(float weight, float grey) {
    if (weight > 0.0f) return MColor(1.0f, 1.0f - weight, 0.0f, 1.0f);
    if (weight < 0.0f) return MColor(1.0f + weight, 0.0f, 1.0f, 1.0f);
    return MColor(grey, grey, grey, 1.0f);
}

// Global mode: every vertex of the mesh on which influence has a weight.
// Returns the number of vertices coloured.
int colourGlobally(const host::SkinWeights& weights, int influence, host::Mesh& mesh);

// Local mode with a grey: every vertex of vertices, zero weights in grey.
int colourLocally(const host::SkinWeights& weights, int influence, const host::VertexSet& vertices, float grey,
                  host::Mesh& mesh);

}  // namespace bench
