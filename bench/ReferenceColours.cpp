/*
 * Colours a mesh vertex by vertex through rampColour, either wherever the influence has a weight
 * or over a given vertex set.
 */
#include "ReferenceColours.h"

#include "scene/Mesh.h"
#include "scene/SkinWeights.h"
#include "scene/VertexSet.h"

namespace bench {

int colourGlobally(const host::SkinWeights& weights, int influence, host::Mesh& mesh) {
    int coloured = 0;
    const int vertexCount = mesh.vertexCount();
    for (int v = 0; v < vertexCount; ++v) {
        const float w = weights.weight(v, influence);
        // Zero and NaN fail both tests, so those vertices keep their colour and the grey passed
        // below is never used.
        if (w > 0.0f || w < 0.0f) {
            mesh.setColor(v, rampColour(w, 0.0f));
            ++coloured;
        }
    }
    return coloured;
}

int colourLocally(const host::SkinWeights& weights, int influence, const host::VertexSet& vertices, float grey,
                  host::Mesh& mesh) {
    for (int v : vertices.indices()) mesh.setColor(v, rampColour(weights.weight(v, influence), grey));
    return vertices.size();
}

}  // namespace bench
