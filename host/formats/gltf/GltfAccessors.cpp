#include "formats/gltf/GltfAccessors.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace host {

namespace {

int componentSize(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

int componentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return 1;
        case TINYGLTF_TYPE_VEC2: return 2;
        case TINYGLTF_TYPE_VEC3: return 3;
        case TINYGLTF_TYPE_VEC4: return 4;
        case TINYGLTF_TYPE_MAT4: return 16;  // inverse bind matrices, read as floats only (no column padding)
        default: return 0;  // other matrices: nothing this host reads
    }
}

bool isUnsignedInteger(int componentType) {
    return componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
           componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
           componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

// One component as the value it stands for.
template <typename Source>
double valueOf(Source v, bool normalized) {
    if constexpr (std::is_same_v<Source, std::int8_t>) return normalized ? std::max(v / 127.0, -1.0) : v;
    if constexpr (std::is_same_v<Source, std::uint8_t>) return normalized ? v / 255.0 : v;
    if constexpr (std::is_same_v<Source, std::int16_t>) return normalized ? std::max(v / 32767.0, -1.0) : v;
    if constexpr (std::is_same_v<Source, std::uint16_t>) return normalized ? v / 65535.0 : v;
    if constexpr (std::is_same_v<Source, std::uint32_t>) return normalized ? v / 4294967295.0 : v;
    return v;  // float: never normalised
}

// `count` elements of `components` values of type Source, `stride` bytes
// apart from start, into out as T: a copy of the whole run when nothing
// changes, else one typed conversion per value, without a switch per value.
template <typename T, typename Source>
void decodeRun(T* out, const unsigned char* start, std::size_t count, std::size_t components, std::size_t stride,
               bool normalized) {
    if (count == 0) return;  // out may be null
    const std::size_t elementSize = components * sizeof(Source);
    if constexpr (std::is_same_v<T, Source>) {
        if (!normalized) {
            if (stride == elementSize) {
                std::memcpy(out, start, count * elementSize);
            } else {
                for (std::size_t e = 0; e < count; ++e) std::memcpy(out + e * components, start + e * stride, elementSize);
            }
            return;
        }
    }
    for (std::size_t e = 0; e < count; ++e) {
        const unsigned char* element = start + e * stride;
        for (std::size_t c = 0; c < components; ++c) {
            Source v;
            std::memcpy(&v, element + c * sizeof(Source), sizeof(Source));
            *out++ = normalized ? static_cast<T>(valueOf(v, true)) : static_cast<T>(v);
        }
    }
}

template <typename T>
void decodeComponents(T* out, const unsigned char* start, std::size_t count, std::size_t components, std::size_t stride,
                      int componentType, bool normalized) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: return decodeRun<T, std::int8_t>(out, start, count, components, stride, normalized);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return decodeRun<T, std::uint8_t>(out, start, count, components, stride, normalized);
        case TINYGLTF_COMPONENT_TYPE_SHORT: return decodeRun<T, std::int16_t>(out, start, count, components, stride, normalized);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return decodeRun<T, std::uint16_t>(out, start, count, components, stride, normalized);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
            return decodeRun<T, std::uint32_t>(out, start, count, components, stride, normalized);
        default: return decodeRun<T, float>(out, start, count, components, stride, false);
    }
}

// Where a run of `count` elements of `elementSize` bytes, `stride` apart,
// starts in its buffer: checked to lie inside its buffer view and buffer.
Result<const unsigned char*> locate(const tinygltf::Model& model, int viewIndex, std::size_t offset,
                                    std::size_t count, std::size_t elementSize, std::size_t stride,
                                    const std::string& what) {
    if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= model.bufferViews.size())
        return fail(what + " refers to buffer view " + std::to_string(viewIndex) + ", which does not exist");
    const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(viewIndex)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size())
        return fail("buffer view " + std::to_string(viewIndex) + " refers to buffer " + std::to_string(view.buffer) +
                    ", which does not exist");
    const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
        return fail("buffer view " + std::to_string(viewIndex) + " reaches past the end of its buffer");
    if (count == 0) return data.data();
    // Divisions, not products: counts and strides come from the file, and
    // their product may not fit in 64 bits.
    const std::size_t room = offset <= view.byteLength ? view.byteLength - offset : 0;
    if (offset > view.byteLength || elementSize > room || (count > 1 && stride > (room - elementSize) / (count - 1)))
        return fail(what + " reaches past the end of buffer view " + std::to_string(viewIndex));
    return data.data() + view.byteOffset + offset;
}

}  // namespace

Result<std::size_t> GltfAccessors::count(int accessor) const {
    if (accessor < 0 || static_cast<std::size_t>(accessor) >= model_.accessors.size())
        return fail("accessor " + std::to_string(accessor) + " does not exist");
    return model_.accessors[static_cast<std::size_t>(accessor)].count;
}

Result<int> GltfAccessors::components(int accessor) const {
    auto counted = count(accessor);
    if (!counted) return counted.error();
    return componentCount(model_.accessors[static_cast<std::size_t>(accessor)].type);
}

Status GltfAccessors::spend(std::uint64_t values, const std::string& what) {
    if (values > valuesLeft_)
        return fail(what + " would make " + std::to_string(values) + " values, more than a file of " +
                    std::to_string(fileBytes_) + " bytes can hold (" + std::to_string(kValuesPerByte) +
                    " per byte, over all its accessors)");
    valuesLeft_ -= values;
    return {};
}

template <typename T>
Result<std::vector<T>> GltfAccessors::read(int index, int components, bool integerOnly) {
    auto counted = count(index);
    if (!counted) return counted.error();
    const tinygltf::Accessor& accessor = model_.accessors[static_cast<std::size_t>(index)];
    const std::string what = "accessor " + std::to_string(index);
    if (componentCount(accessor.type) != components)
        return fail(what + " has " + std::to_string(componentCount(accessor.type)) + " components per element; " +
                    std::to_string(components) + " expected");
    const int size = componentSize(accessor.componentType);
    if (size == 0) return fail(what + " has an unknown component type " + std::to_string(accessor.componentType));
    if (integerOnly && !isUnsignedInteger(accessor.componentType))
        return fail(what + " must hold unsigned integers");
    if (accessor.type == TINYGLTF_TYPE_MAT4 && accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        return fail(what + " must hold floats");

    const bool normalized = !integerOnly && accessor.normalized;
    const std::size_t elementCount = accessor.count;
    const auto perElement = static_cast<std::size_t>(components);
    const std::size_t elementSize = static_cast<std::size_t>(size) * perElement;
    // Before anything is allocated: the count against what the file holds.
    if (elementCount > (1ull << 40)) return fail(what + " has too many elements");
    if (Status room = spend(static_cast<std::uint64_t>(elementCount) * perElement, what); !room) return room.error();
    std::vector<T> values;
    if (accessor.bufferView >= 0) {
        const tinygltf::BufferView* view = static_cast<std::size_t>(accessor.bufferView) < model_.bufferViews.size()
                                               ? &model_.bufferViews[static_cast<std::size_t>(accessor.bufferView)]
                                               : nullptr;
        const std::size_t stride = view && view->byteStride != 0 ? view->byteStride : elementSize;
        if (stride < elementSize) return fail(what + ": its buffer view's stride is smaller than one element");
        auto start = locate(model_, accessor.bufferView, accessor.byteOffset, elementCount, elementSize, stride, what);
        if (!start) return start.error();
        values.resize(elementCount * perElement);
        decodeComponents(values.data(), start.value(), elementCount, perElement, stride, accessor.componentType, normalized);
    } else {
        if (!accessor.sparse.isSparse) return fail(what + " has neither a buffer view nor sparse values");
        values.assign(elementCount * perElement, T{});
    }
    if (!accessor.sparse.isSparse) return values;

    // Sparse: listed elements replace the base values.
    const auto& sparse = accessor.sparse;
    if (sparse.count < 0 || static_cast<std::size_t>(sparse.count) > elementCount)
        return fail(what + " has " + std::to_string(sparse.count) + " sparse values for " +
                    std::to_string(elementCount) + " elements");
    const auto sparseCount = static_cast<std::size_t>(sparse.count);
    const int indexSize = componentSize(sparse.indices.componentType);
    if (indexSize == 0 || !isUnsignedInteger(sparse.indices.componentType))
        return fail(what + ": its sparse indices must be unsigned integers");
    if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0)
        return fail(what + ": a sparse byte offset is negative");
    auto indices = locate(model_, sparse.indices.bufferView, static_cast<std::size_t>(sparse.indices.byteOffset),
                          sparseCount, static_cast<std::size_t>(indexSize), static_cast<std::size_t>(indexSize),
                          what + "'s sparse indices");
    if (!indices) return indices.error();
    auto replacements = locate(model_, sparse.values.bufferView, static_cast<std::size_t>(sparse.values.byteOffset),
                               sparseCount, elementSize, elementSize, what + "'s sparse values");
    if (!replacements) return replacements.error();
    std::vector<std::uint32_t> targets(sparseCount);
    decodeComponents(targets.data(), indices.value(), sparseCount, 1, static_cast<std::size_t>(indexSize),
                     sparse.indices.componentType, false);
    std::vector<T> replacing(sparseCount * perElement);
    decodeComponents(replacing.data(), replacements.value(), sparseCount, perElement, elementSize,
                     accessor.componentType, normalized);
    for (std::size_t s = 0; s < sparseCount; ++s) {
        const std::size_t element = targets[s];
        if (element >= elementCount)
            return fail(what + ": sparse index " + std::to_string(element) + " is beyond its " +
                        std::to_string(elementCount) + " elements");
        std::copy_n(replacing.data() + s * perElement, perElement, values.data() + element * perElement);
    }
    return values;
}

Result<std::vector<float>> GltfAccessors::floats(int accessor, int components) {
    return read<float>(accessor, components, false);
}

Result<std::vector<float>> GltfAccessors::matrices(int accessor) {
    auto counted = count(accessor);
    if (!counted) return counted.error();
    const tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(accessor)];
    if (a.type != TINYGLTF_TYPE_MAT4 || a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        return fail("accessor " + std::to_string(accessor) + " must hold MAT4 floats");
    return read<float>(accessor, 16, false);
}

Result<std::vector<std::uint32_t>> GltfAccessors::integers(int accessor, int components) {
    return read<std::uint32_t>(accessor, components, true);
}

}  // namespace host
