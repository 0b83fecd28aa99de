/*
 * Turns accessor indexes into arrays of float or uint32 values in two stages. check, behind
 * floats, integers and matrices, compares an accessor with the document, spends its values from
 * the shared budget valuesLeft_ and has locateRun bound its byte runs. The reading methods take
 * the resulting GltfCheckedAccessor: decode converts the elements of its view, then substitute
 * writes the sparse ones over them. read does this for a whole array, while GltfValueRuns hands
 * out a run at a time. Sparse indexes are compared with the element count only while reading, as
 * their values are unknown until then.
 */
#include "formats/gltf/GltfAccessors.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace host {

namespace {

// glTF's component types (the GL constants).
constexpr int kByte = 5120, kUnsignedByte = 5121, kShort = 5122, kUnsignedShort = 5123, kUnsignedInt = 5125,
              kFloat = 5126;

// The file is read this many bytes at a time where its values change type
// on the way: a window that stays in the processor's cache.
constexpr std::size_t kWindowBytes = 256 << 10;
// Elements per run of GltfValueRuns, and sparse entries per step.
constexpr std::size_t kRunElements = 16384;

// Bytes per component, or 0 for a type it does not know; check turns that 0 into a failure, so the
// strides and element sizes built from it are never zero.
int componentSize(int componentType) {
    switch (componentType) {
        case kByte:
        case kUnsignedByte: return 1;
        case kShort:
        case kUnsignedShort: return 2;
        case kUnsignedInt:
        case kFloat: return 4;
        default: return 0;
    }
}

bool isUnsignedInteger(int componentType) {
    return componentType == kUnsignedByte || componentType == kUnsignedShort || componentType == kUnsignedInt;
}

// One component as the value it stands for.
template <typename Source>
double valueOf(Source v, bool normalized) {
    // A signed type has one more negative value than positive: -128 / 127 is about -1.008, so it
    // is held at -1, the same as -127.
    if constexpr (std::is_same_v<Source, std::int8_t>) return normalized ? std::max(v / 127.0, -1.0) : v;
    if constexpr (std::is_same_v<Source, std::uint8_t>) return normalized ? v / 255.0 : v;
    if constexpr (std::is_same_v<Source, std::int16_t>) return normalized ? std::max(v / 32767.0, -1.0) : v;
    if constexpr (std::is_same_v<Source, std::uint16_t>) return normalized ? v / 65535.0 : v;
    // Divided as a double because 4294967295 has no exact float; the caller narrows the quotient
    // once.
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
    // Bytes can be copied only when the file's type is the wanted type; the constexpr test drops
    // this branch from the other instantiations.
    if constexpr (std::is_same_v<T, Source>) {
        if (!normalized) {
            // Packed elements go in one copy, spaced ones each on their own: VEC3 floats 16 bytes
            // apart copy 12 bytes and skip 4.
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
            // Copied rather than read through a cast pointer, because the address need not be
            // aligned for Source.
            std::memcpy(&v, element + c * sizeof(Source), sizeof(Source));
            *out++ = normalized ? static_cast<T>(valueOf(v, true)) : static_cast<T>(v);
        }
    }
}

// Chooses the source type once for the run. The default case stands for float, since check has
// refused unknown types; it passes false for normalized, so a float accessor marked as normalised
// keeps its values.
template <typename T>
void decodeComponents(T* out, const unsigned char* start, std::size_t count, std::size_t components, std::size_t stride,
                      int componentType, bool normalized) {
    switch (componentType) {
        case kByte: return decodeRun<T, std::int8_t>(out, start, count, components, stride, normalized);
        case kUnsignedByte: return decodeRun<T, std::uint8_t>(out, start, count, components, stride, normalized);
        case kShort: return decodeRun<T, std::int16_t>(out, start, count, components, stride, normalized);
        case kUnsignedShort: return decodeRun<T, std::uint16_t>(out, start, count, components, stride, normalized);
        case kUnsignedInt: return decodeRun<T, std::uint32_t>(out, start, count, components, stride, normalized);
        default: return decodeRun<T, float>(out, start, count, components, stride, false);
    }
}

// Whether the file's bytes are the values themselves, to be copied as they are.
template <typename T>
bool storedAs(int componentType, bool normalized) {
    // Normalised integers must pass through valueOf, so their bytes are not yet the values.
    if (normalized) return false;
    if constexpr (std::is_same_v<T, float>) return componentType == kFloat;
    return componentType == kUnsignedInt;
}

std::string accessorName(int index) { return "accessor " + std::to_string(index); }

}  // namespace

// The sign is tested before the cast, which would turn -1 into a huge index. components, check and
// matrices call this first and index document_.accessors only once it has succeeded.
Result<std::size_t> GltfAccessors::count(int accessor) const {
    if (accessor < 0 || static_cast<std::size_t>(accessor) >= document_.accessors.size())
        return fail(accessorName(accessor) + " does not exist");
    const std::uint64_t count = document_.accessors[static_cast<std::size_t>(accessor)].count;
    // Can fail only where size_t is narrower than 64 bits.
    if (count > std::numeric_limits<std::size_t>::max()) return fail(accessorName(accessor) + " has too many elements");
    return static_cast<std::size_t>(count);
}

Result<int> GltfAccessors::components(int accessor) const {
    auto counted = count(accessor);
    if (!counted) return counted.error();
    return componentsOf(document_.accessors[static_cast<std::size_t>(accessor)].type);
}

// Compares before subtracting, so valuesLeft_ cannot wrap below zero. With 100 file bytes the
// budget is 400: an accessor of 100 VEC3 takes 300, and a second one like it is refused because
// 100 remain. Values stay spent even if check fails at a later step. The plain subtraction is why
// checks must stay on one thread.
Status GltfAccessors::spend(std::uint64_t values, const std::string& what) {
    if (values > valuesLeft_)
        return fail(what + " would make " + std::to_string(values) + " values, more than a file of " +
                    std::to_string(fileBytes_) + " bytes can hold (" + std::to_string(kValuesPerByte) +
                    " per byte, over all its accessors)");
    valuesLeft_ -= values;
    return {};
}

// The start it returns counts from the beginning of the buffer, not of the view. A run of no
// elements passes whatever its offset, since nothing will be read from it.
Result<GltfAccessors::Run> GltfAccessors::locateRun(int viewIndex, std::uint64_t offset, std::uint64_t count,
                                                    std::size_t elementSize, std::size_t stride,
                                                    const std::string& what) const {
    if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= document_.bufferViews.size())
        return fail(what + " refers to buffer view " + std::to_string(viewIndex) + ", which does not exist");
    const GltfBufferView& view = document_.bufferViews[static_cast<std::size_t>(viewIndex)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= document_.buffers.size())
        return fail("buffer view " + std::to_string(viewIndex) + " refers to buffer " + std::to_string(view.buffer) +
                    ", which does not exist");
    const std::uint64_t bufferLength = buffers_.length(view.buffer);
    // The offset is compared first so that the subtraction cannot wrap; adding the two fields
    // instead could overflow.
    if (view.byteOffset > bufferLength || view.byteLength > bufferLength - view.byteOffset)
        return fail("buffer view " + std::to_string(viewIndex) + " reaches past the end of its buffer");
    // Divisions, not products: counts and strides come from the file, and
    // their product may not fit in 64 bits.
    const std::uint64_t room = offset <= view.byteLength ? view.byteLength - offset : 0;
    // The last element needs elementSize bytes, not a full stride. With room 100, elements of 12
    // bytes and stride 16, six fit (88 / 5 = 17, at least 16) and seven do not (88 / 6 = 14). The
    // order of the tests keeps room - elementSize from wrapping and count - 1 from being a zero
    // divisor.
    if (count > 0 && (offset > view.byteLength || elementSize > room ||
                      (count > 1 && stride > (room - elementSize) / (count - 1))))
        return fail(what + " reaches past the end of buffer view " + std::to_string(viewIndex));
    return Run{view.buffer, view.byteOffset + offset};
}

// Works from the document and the buffer lengths alone; no element is read. Type and shape come
// first, then the budget, then the byte runs, so an accessor of the wrong type takes nothing from
// the budget.
Result<GltfCheckedAccessor> GltfAccessors::check(int index, int components, bool integerOnly) {
    auto counted = count(index);
    if (!counted) return counted.error();
    const GltfAccessor& accessor = document_.accessors[static_cast<std::size_t>(index)];
    const std::string what = accessorName(index);
    const int has = componentsOf(accessor.type);
    if (has != components)
        return fail(what + " has " + std::to_string(has) + " components per element; " + std::to_string(components) +
                    " expected");
    const int size = componentSize(accessor.componentType);
    if (size == 0) return fail(what + " has an unknown component type " + std::to_string(accessor.componentType));
    if (integerOnly && !isUnsignedInteger(accessor.componentType)) return fail(what + " must hold unsigned integers");
    if (accessor.type == GltfElementType::Mat4 && accessor.componentType != kFloat)
        return fail(what + " must hold floats");

    GltfCheckedAccessor checked;
    checked.index_ = index;
    checked.count_ = counted.value();
    checked.components_ = static_cast<std::size_t>(components);
    checked.elementSize_ = static_cast<std::size_t>(size) * checked.components_;
    checked.componentType_ = accessor.componentType;
    // Integer reads want the stored number: an index of 255 in an unsigned byte must stay 255, not
    // become 1.
    checked.normalized_ = !integerOnly && accessor.normalized;
    // Before anything is allocated: the count against what the file holds.
    if (accessor.count > (1ull << 40)) return fail(what + " has too many elements");
    // The limit of 2^40 elements above keeps this product within 64 bits: 16 components make at
    // most 2^44.
    if (Status room = spend(accessor.count * checked.components_, what); !room) return room.error();
    // Both output types take 4 bytes a value, so past this test the size in bytes of an array for
    // the whole accessor fits size_t.
    if (checked.count_ > std::numeric_limits<std::size_t>::max() / checked.components_ / sizeof(float))
        return fail(what + " has too many elements");
    if (accessor.bufferView >= 0) {
        const auto view = static_cast<std::size_t>(accessor.bufferView);
        // An index past the list gives stride 0 here and is left to locateRun, which names the
        // missing view.
        const std::uint64_t viewStride = view < document_.bufferViews.size() ? document_.bufferViews[view].byteStride : 0;
        // A stride of 0 means packed elements: VEC3 floats then lie 12 bytes apart.
        checked.stride_ = viewStride != 0 ? static_cast<std::size_t>(viewStride) : checked.elementSize_;
        if (viewStride != 0 && viewStride < checked.elementSize_)
            return fail(what + ": its buffer view's stride is smaller than one element");
        auto run = locateRun(accessor.bufferView, accessor.byteOffset, checked.count_, checked.elementSize_,
                             checked.stride_, what);
        if (!run) return run.error();
        checked.hasView_ = true;
        checked.elements_ = run.value();
    } else if (!accessor.isSparse) {
        // A sparse accessor may lack a view, as decode then supplies zeros to substitute into;
        // with neither there is nothing to read.
        return fail(what + " has neither a buffer view nor sparse values");
    }
    if (!accessor.isSparse) return checked;

    // The sparse part, checked before any value is read.
    const GltfSparse& sparse = accessor.sparse;
    // Also ties the sparse count to the element count that the budget has already paid for.
    if (sparse.count > accessor.count)
        return fail(what + " has " + std::to_string(sparse.count) + " sparse values for " +
                    std::to_string(accessor.count) + " elements");
    const int indexSize = componentSize(sparse.indicesComponentType);
    if (indexSize == 0 || !isUnsignedInteger(sparse.indicesComponentType))
        return fail(what + ": its sparse indices must be unsigned integers");
    const auto indexBytes = static_cast<std::size_t>(indexSize);
    // Both sparse runs are read as packed, so the element size doubles as the stride; a byteStride
    // on their views is not consulted.
    auto indices = locateRun(sparse.indicesView, sparse.indicesOffset, sparse.count, indexBytes, indexBytes,
                             what + "'s sparse indices");
    if (!indices) return indices.error();
    auto values = locateRun(sparse.valuesView, sparse.valuesOffset, sparse.count, checked.elementSize_,
                            checked.elementSize_, what + "'s sparse values");
    if (!values) return values.error();
    checked.isSparse_ = true;
    checked.sparseCount_ = sparse.count;
    checked.sparseIndexType_ = sparse.indicesComponentType;
    checked.sparseIndexSize_ = indexBytes;
    checked.sparseIndices_ = indices.value();
    checked.sparseValues_ = values.value();
    return checked;
}

Result<GltfCheckedAccessor> GltfAccessors::floats(int accessor, int components) {
    return check(accessor, components, false);
}

Result<GltfCheckedAccessor> GltfAccessors::integers(int accessor, int components) {
    return check(accessor, components, true);
}

Result<GltfCheckedAccessor> GltfAccessors::matrices(int accessor) {
    auto counted = count(accessor);
    if (!counted) return counted.error();
    const GltfAccessor& a = document_.accessors[static_cast<std::size_t>(accessor)];
    // Tested before check is called, so that the failure says what a matrix needs instead of
    // comparing component counts.
    if (a.type != GltfElementType::Mat4 || a.componentType != kFloat)
        return fail(accessorName(accessor) + " must hold MAT4 floats");
    return check(accessor, 16, false);
}

// first and count must lie within the accessor's count_, which is not tested here. The values are
// those of the view alone, without sparse substitutions.
template <typename T>
Status GltfAccessors::decode(const GltfCheckedAccessor& accessor, std::size_t first, std::size_t count, T* out,
                             GltfScratch& scratch) {
    if (count == 0) return {};
    if (!accessor.hasView_) {
        // The base for substitute: elements that no sparse entry names stay zero.
        std::fill_n(out, count * accessor.components_, T{});
        return {};
    }
    const std::size_t stride = accessor.stride_;
    const int buffer = accessor.elements_.buffer;
    const std::uint64_t start = accessor.elements_.start + static_cast<std::uint64_t>(first) * stride;
    // With no conversion and no gaps the bytes go straight into out, without a window between.
    if (storedAs<T>(accessor.componentType_, accessor.normalized_) && stride == accessor.elementSize_)
        return buffers_.read(buffer, start, out, count * accessor.elementSize_, scratch);
    // A window's worth of elements at a time; from memory, all at once.
    const std::size_t perWindow = buffers_.inMemory(buffer) ? count : std::max<std::size_t>(1, kWindowBytes / stride);
    for (std::size_t done = 0; done < count;) {
        const std::size_t elements = std::min(perWindow, count - done);
        // Ends with the last element's own bytes, as locateRun's check does: 3 elements of 12
        // bytes at stride 16 take 44 bytes, and asking for 48 could run past the buffer.
        const std::size_t bytes = (elements - 1) * stride + accessor.elementSize_;
        auto bytesAt = buffers_.view(buffer, start + static_cast<std::uint64_t>(done) * stride, bytes, scratch);
        if (!bytesAt) return bytesAt.error();
        decodeComponents(out + done * accessor.components_, bytesAt.value(), elements, accessor.components_, stride,
                         accessor.componentType_, accessor.normalized_);
        done += elements;
    }
    return {};
}

// Expects all to hold the base values already. Entries are taken in batches of kRunElements, so
// the two vectors stay small however long the sparse list is. On failure, all keeps the
// replacements written so far.
template <typename T>
Status GltfAccessors::substitute(const GltfCheckedAccessor& accessor, T* all, GltfScratch& scratch) {
    const std::string what = accessorName(accessor.index_);
    const std::size_t indexSize = accessor.sparseIndexSize_;
    const std::size_t elementSize = accessor.elementSize_;
    const std::size_t components = accessor.components_;
    std::vector<std::uint32_t> targets;
    std::vector<T> replacing;
    for (std::uint64_t done = 0; done < accessor.sparseCount_;) {
        const auto entries = static_cast<std::size_t>(std::min<std::uint64_t>(kRunElements, accessor.sparseCount_ - done));
        targets.resize(entries);
        replacing.resize(entries * components);
        auto indexBytes = buffers_.view(accessor.sparseIndices_.buffer, accessor.sparseIndices_.start + done * indexSize,
                                        entries * indexSize, scratch);
        if (!indexBytes) return indexBytes.error();
        // Must be decoded into targets before the values are fetched: both calls to view share
        // scratch, and the second may overwrite the bytes that the first returned.
        decodeComponents(targets.data(), indexBytes.value(), entries, 1, indexSize, accessor.sparseIndexType_, false);
        auto valueBytes = buffers_.view(accessor.sparseValues_.buffer, accessor.sparseValues_.start + done * elementSize,
                                        entries * elementSize, scratch);
        if (!valueBytes) return valueBytes.error();
        decodeComponents(replacing.data(), valueBytes.value(), entries, components, elementSize,
                         accessor.componentType_, accessor.normalized_);
        for (std::size_t s = 0; s < entries; ++s) {
            const std::size_t element = targets[s];
            // The index comes from the file and is about to address all: with 10 elements, 0 to 9
            // pass and 10 fails.
            if (element >= accessor.count_)
                return fail(what + ": sparse index " + std::to_string(element) + " is beyond its " +
                            std::to_string(accessor.count_) + " elements");
            // Entries are applied in file order, so when an index occurs twice the later value
            // stays.
            std::copy_n(replacing.data() + s * components, components, all + element * components);
        }
        done += entries;
    }
    return {};
}

template <typename T>
Status GltfAccessors::readAll(const GltfCheckedAccessor& accessor, T* out, GltfScratch& scratch) {
    // decode has to come first: it fills every element and would wipe out substitutions made
    // before it.
    if (Status read = decode(accessor, 0, accessor.count_, out, scratch); !read) return read;
    if (!accessor.isSparse_) return {};
    return substitute(accessor, out, scratch);
}

Status GltfAccessors::read(const GltfCheckedAccessor& accessor, float* out, GltfScratch& scratch) {
    return readAll(accessor, out, scratch);
}

Status GltfAccessors::read(const GltfCheckedAccessor& accessor, std::uint32_t* out, GltfScratch& scratch) {
    return readAll(accessor, out, scratch);
}

// The result copies the checked accessor but keeps a pointer to this object, which must outlive
// it.
template <typename T>
GltfValueRuns<T> GltfAccessors::runs(const GltfCheckedAccessor& accessor) {
    return GltfValueRuns<T>(*this, accessor);
}

// The template's body is in this .cpp, so other files can link only to the value types
// instantiated here.
template GltfValueRuns<float> GltfAccessors::runs(const GltfCheckedAccessor&);
template GltfValueRuns<std::uint32_t> GltfAccessors::runs(const GltfCheckedAccessor&);

// done_ counts the elements handed out and moves only after a successful read. 40000 elements
// without a sparse part come as 16384, 16384 and 7232, then 0.
template <typename T>
Result<std::size_t> GltfValueRuns<T>::next(const T*& values) {
    if (accessor_.isSparse_) {
        // Whole, in one run.
        if (done_ == accessor_.count_) return std::size_t{0};
        run_.resize(accessor_.count_ * accessor_.components_);
        if (Status read = accessors_->readAll(accessor_, run_.data(), scratch_); !read) return read.error();
        done_ = accessor_.count_;
        values = run_.data();
        return accessor_.count_;
    }
    // With nothing left this is 0: decode returns at once, done_ stays put, and the 0 returned
    // marks the end.
    const std::size_t elements = std::min(kRunElements, accessor_.count_ - done_);
    run_.resize(elements * accessor_.components_);
    if (Status read = accessors_->decode(accessor_, done_, elements, run_.data(), scratch_); !read) return read.error();
    done_ += elements;
    values = run_.data();
    return elements;
}

template class GltfValueRuns<float>;
template class GltfValueRuns<std::uint32_t>;

}  // namespace host
