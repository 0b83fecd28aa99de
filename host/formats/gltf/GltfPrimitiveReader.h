#pragma once
// A glTF primitive read into a mesh shape's assembly: its points, its
// faces (triangles, strips and fans), COLOR_0 as display colours and its
// JOINTS_n and WEIGHTS_n pairs as weight rows. Its accessors are checked
// first, their values spent from the file's budget in a fixed order; then
// each part is read into its own array, the parts of a large primitive at
// once on several threads.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/Result.h"
#include "formats/gltf/GltfAccessors.h"
#include "formats/gltf/GltfDocument.h"
#include "scene/MeshAssembly.h"

namespace host {

// glTF's primitive modes that have faces; those below are lines and points.
inline constexpr int kGltfTriangles = 4, kGltfTriangleStrip = 5, kGltfTriangleFan = 6;

// A skinned shape's weights, row by row as SkinWeights keeps them, made
// primitive by primitive as its vertices come.
struct WeightRows {
    std::vector<std::uint32_t> starts{0};
    std::vector<std::uint32_t> influences;
    std::vector<float> weights;

    void endRow() { starts.push_back(static_cast<std::uint32_t>(influences.size())); }
};

class GltfPrimitiveReader {
public:
    // progress is called on the calling thread as parts are read.
    GltfPrimitiveReader(GltfAccessors& accessors, std::function<void()> progress)
        : accessors_(accessors), progress_(std::move(progress)) {}

    // The primitive after what assembly holds, and its weights after rows'
    // (none read when rows is null). Lines and points add nothing. Errors
    // say what is wrong with the primitive ("index 9 is beyond its 4
    // vertices").
    Status read(const GltfPrimitive& primitive, MeshAssembly& assembly, WeightRows* rows);

private:
    struct WeightSetParts {
        GltfCheckedAccessor joints;
        GltfCheckedAccessor weights;
    };
    struct Parts {
        GltfCheckedAccessor positions;
        std::optional<GltfCheckedAccessor> indices;
        std::optional<GltfCheckedAccessor> colors;
        int colorComponents = 0;
        std::vector<WeightSetParts> weightSets;
    };

    Status checkParts(const GltfPrimitive& primitive, bool weighted, Parts& parts);
    Status readPoints(const GltfCheckedAccessor& positions, float* points, GltfScratch& scratch);
    Status readIndices(const GltfCheckedAccessor& accessor, std::uint32_t* indices, std::size_t count, int base,
                       GltfScratch& scratch);
    Status readColors(const GltfCheckedAccessor& accessor, int components, MColor* into);
    Status readWeights(const std::vector<WeightSetParts>& parts, std::size_t count, WeightRows& rows);

    GltfAccessors& accessors_;
    std::function<void()> progress_;
};

}  // namespace host
