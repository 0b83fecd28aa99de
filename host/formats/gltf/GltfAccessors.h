#pragma once
// Reads glTF accessors exactly: every component type, normalised integers,
// byte strides and sparse substitution, with every offset and index checked
// against the buffers before use, and every count against what the file
// can hold before anything is allocated.
#include <cstdint>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "base/Result.h"

namespace host {

class GltfAccessors {
public:
    // How many values all reads together may make, per byte of the file and
    // the buffers it read. A file holds at least a byte per value, so this
    // leaves room for accessors read several times (primitives that share
    // their vertices, meshes that several nodes use) and refuses counts that
    // nothing in the file stands behind, such as a sparse accessor of a
    // billion zeros.
    static constexpr std::uint64_t kValuesPerByte = 4;

    // fileBytes: the size of the file and of the buffers it read.
    GltfAccessors(const tinygltf::Model& model, std::uint64_t fileBytes)
        : model_(model), fileBytes_(fileBytes), valuesLeft_(fileBytes * kValuesPerByte) {}

    // count * components values, element by element. Integer components
    // that are normalised map onto [0, 1] (or [-1, 1]); others keep their
    // value. Fails unless the accessor has `components` components.
    Result<std::vector<float>> floats(int accessor, int components);
    // 4x4 matrices, 16 floats each, column by column: MAT4 of floats only.
    Result<std::vector<float>> matrices(int accessor);
    // Whole numbers (indices, joint slots): unsigned integer components only.
    Result<std::vector<std::uint32_t>> integers(int accessor, int components);
    // The accessor's element count and components per element (16 for
    // MAT4, 0 for other matrices); fail when there is no such accessor.
    Result<std::size_t> count(int accessor) const;
    Result<int> components(int accessor) const;

private:
    template <typename T>
    Result<std::vector<T>> read(int accessor, int components, bool integerOnly);
    Status spend(std::uint64_t values, const std::string& what);

    const tinygltf::Model& model_;
    std::uint64_t fileBytes_;
    std::uint64_t valuesLeft_;
};

}  // namespace host
