#pragma once
// Reads glTF accessors exactly: every component type, normalised integers,
// byte strides and sparse substitution, with every offset and index checked
// against the buffers before use, and every count against what the file
// can hold before anything is allocated. An accessor is checked first (its
// values spent from the file's budget, in the order the reader asks), then
// read: straight into the caller's array, or a run at a time to a caller
// that converts the values, so that no accessor is held whole beside what
// it becomes. Accessors are checked on one thread; checked ones may then be
// read on several at once, each with its own scratch.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"
#include "formats/gltf/GltfBuffers.h"
#include "formats/gltf/GltfDocument.h"

namespace host {

template <typename T>
class GltfValueRuns;

// An accessor checked for a read: its elements' place and what they are.
class GltfCheckedAccessor {
public:
    std::size_t count() const { return count_; }

private:
    friend class GltfAccessors;
    template <typename T>
    friend class GltfValueRuns;
    // A run of elements in a buffer: where it starts.
    struct Run {
        int buffer = 0;
        std::uint64_t start = 0;
    };

    int index_ = 0;
    bool hasView_ = false;
    Run elements_;  // of element 0
    std::size_t stride_ = 0;
    std::size_t elementSize_ = 0;
    std::size_t components_ = 0;
    std::size_t count_ = 0;
    int componentType_ = 0;
    bool normalized_ = false;
    bool isSparse_ = false;
    std::uint64_t sparseCount_ = 0;
    int sparseIndexType_ = 0;
    std::size_t sparseIndexSize_ = 0;
    Run sparseIndices_;
    Run sparseValues_;
};

class GltfAccessors {
public:
    // How many values all reads together may make, per byte of the file and
    // the buffer files it names. A file holds at least a byte per value, so
    // this leaves room for accessors read several times (primitives that
    // share their vertices, meshes that several nodes use) and refuses
    // counts that nothing in the file stands behind, such as a sparse
    // accessor of a billion zeros.
    static constexpr std::uint64_t kValuesPerByte = 4;

    // fileBytes: the size of the file and of the buffer files it names.
    // Contract: document and buffers outlive the accessors.
    GltfAccessors(const GltfDocument& document, GltfBuffers& buffers, std::uint64_t fileBytes)
        : document_(document), buffers_(buffers), fileBytes_(fileBytes), valuesLeft_(fileBytes * kValuesPerByte) {}

    // The accessor's element count and components per element (16 for
    // MAT4, 0 for other matrices); fail when there is no such accessor.
    Result<std::size_t> count(int accessor) const;
    Result<int> components(int accessor) const;

    // The accessor checked for a read of count * components values,
    // element by element. Floats: integer components that are normalised
    // map onto [0, 1] (or [-1, 1]); others keep their value. Whole numbers
    // (indices, joint slots): unsigned integer components only. Matrices:
    // MAT4 of floats, 16 each, column by column. Fails unless the accessor
    // has `components` components.
    Result<GltfCheckedAccessor> floats(int accessor, int components);
    Result<GltfCheckedAccessor> integers(int accessor, int components);
    Result<GltfCheckedAccessor> matrices(int accessor);

    // All of a checked accessor's values into out, which has room for them,
    // as the check said (floats and matrices as float, integers as uint32).
    Status read(const GltfCheckedAccessor& accessor, float* out, GltfScratch& scratch);
    Status read(const GltfCheckedAccessor& accessor, std::uint32_t* out, GltfScratch& scratch);

    // The same values a run of elements at a time (see GltfValueRuns).
    template <typename T>
    GltfValueRuns<T> runs(const GltfCheckedAccessor& accessor);

private:
    template <typename T>
    friend class GltfValueRuns;
    using Run = GltfCheckedAccessor::Run;

    Result<GltfCheckedAccessor> check(int accessor, int components, bool integerOnly);
    // A run of `count` elements of `elementSize` bytes, `stride` apart, from
    // offset in a buffer view, checked to lie inside the view and the view
    // inside its buffer.
    Result<Run> locateRun(int view, std::uint64_t offset, std::uint64_t count, std::size_t elementSize,
                          std::size_t stride, const std::string& what) const;
    Status spend(std::uint64_t values, const std::string& what);
    // Elements [first, first + count) of the accessor's view into out.
    template <typename T>
    Status decode(const GltfCheckedAccessor& accessor, std::size_t first, std::size_t count, T* out,
                  GltfScratch& scratch);
    // Replaces the elements that the accessor's sparse part lists.
    template <typename T>
    Status substitute(const GltfCheckedAccessor& accessor, T* all, GltfScratch& scratch);
    template <typename T>
    Status readAll(const GltfCheckedAccessor& accessor, T* out, GltfScratch& scratch);

    const GltfDocument& document_;
    GltfBuffers& buffers_;
    std::uint64_t fileBytes_;
    std::uint64_t valuesLeft_;
};

// An accessor's values a run of elements at a time, in order, for a reader
// that converts them as they come. A sparse accessor, whose substitutions
// may come in any order, comes as one run.
template <typename T>
class GltfValueRuns {
public:
    // The next run: its values (elements times components of them) in
    // values, valid until the next call; how many elements it holds, 0 at
    // the end.
    Result<std::size_t> next(const T*& values);

private:
    friend class GltfAccessors;
    GltfValueRuns(GltfAccessors& accessors, const GltfCheckedAccessor& accessor)
        : accessors_(&accessors), accessor_(accessor) {}

    GltfAccessors* accessors_;
    GltfCheckedAccessor accessor_;
    std::size_t done_ = 0;
    std::vector<T> run_;
    GltfScratch scratch_;
};

}  // namespace host
