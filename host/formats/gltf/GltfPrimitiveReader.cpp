#include "formats/gltf/GltfPrimitiveReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/ParallelFor.h"
#include "scene/ColorEncoding.h"

namespace host {

namespace {

// A primitive of this many vertices or more has its parts read on several
// threads; for fewer, threads cost more than they bring.
constexpr std::size_t kParallelVertices = 1 << 16;

// Whether no value is infinite or NaN (an exponent of all ones), eight at
// a time, in code that becomes vector code.
bool allFinite(const float* values, std::size_t n) {
    std::uint32_t special[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k) {
            std::uint32_t bits;
            std::memcpy(&bits, values + i + k, sizeof bits);
            special[k] |= (bits & 0x7F800000u) == 0x7F800000u;
        }
    std::uint32_t any = 0;
    for (; i < n; ++i) any |= !std::isfinite(values[i]);
    for (std::uint32_t s : special) any |= s;
    return any == 0;
}

// The display value of a linear one, remembered for the values seen last:
// a file's colours take few values (a ramp's steps, the grey of uncoloured
// vertices, 8-bit channels), and the conversion costs a power.
class DisplayValues {
public:
    // Room for about as many values as a channel of count vertices has.
    explicit DisplayValues(std::size_t count) {
        while (slotBits_ < kMostSlotBits && (std::size_t{1} << slotBits_) < count) ++slotBits_;
        slots_.resize(std::size_t{1} << slotBits_);
    }

    float of(float linear) {
        std::uint32_t bits;
        std::memcpy(&bits, &linear, sizeof bits);
        Slot& slot = slots_[(bits * 0x9E3779B1u) >> (32 - slotBits_)];
        if (!slot.used || slot.bits != bits) {
            slot = {bits, true, linearToDisplay(clampUnit(linear))};
        }
        return slot.display;
    }

private:
    static constexpr int kMostSlotBits = 12;
    struct Slot {
        std::uint32_t bits = 0;
        bool used = false;
        float display = 0;
    };
    int slotBits_ = 4;
    std::vector<Slot> slots_;
};

// One JOINTS_n and WEIGHTS_n pair, read in step a run at a time.
struct WeightSetRuns {
    GltfValueRuns<std::uint32_t> joints;
    GltfValueRuns<float> weights;
    const std::uint32_t* jointsAt = nullptr;
    const float* weightsAt = nullptr;
    std::size_t jointsLeft = 0;
    std::size_t weightsLeft = 0;
};

// Whether every index is below count, eight at a time: signed
// comparisons (count is below 2^31) that become vector ones.
bool allBelow(const std::uint32_t* indices, std::size_t n, std::size_t count) {
    const auto limit = static_cast<std::int32_t>(count);
    std::int32_t outside[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k) {
            const auto index = static_cast<std::int32_t>(indices[i + k]);
            outside[k] |= (index < 0) | (index >= limit);
        }
    std::int32_t any = 0;
    for (; i < n; ++i) any |= indices[i] >= count;
    for (std::int32_t o : outside) any |= o;
    return any == 0;
}

// Strips and fans, and triangles without indices, face by face.
// Contract: every index is below the primitive's vertex count.
void addFaces(const std::vector<std::uint32_t>& indices, int mode, int base, MeshAssembly& assembly) {
    const std::size_t n = indices.size();
    const auto corner = [&](std::size_t i) { return base + static_cast<int>(indices[i]); };
    const std::size_t faceCount = n < 3 ? 0 : mode == kGltfTriangles ? n / 3 : n - 2;
    assembly.reserveFaces(faceCount, faceCount * 3);
    int face[3];
    const auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
        face[0] = corner(a);
        face[1] = corner(b);
        face[2] = corner(c);
        assembly.addFace(face, 3);
    };
    if (mode == kGltfTriangles) {
        for (std::size_t i = 0; i + 2 < n; i += 3) add(i, i + 1, i + 2);
    } else if (mode == kGltfTriangleStrip) {
        for (std::size_t i = 0; i + 2 < n; ++i) i % 2 == 0 ? add(i, i + 1, i + 2) : add(i + 1, i, i + 2);
    } else {
        for (std::size_t i = 1; i + 1 < n; ++i) add(0, i, i + 1);
    }
}

// Rows from one JOINTS_0, WEIGHTS_0 pair, the usual case: each vertex's
// four slots ordered by a sorting network without a branch, unused
// slots (weight 0) last, all four written and the used ones kept.
void addRowsOfFour(const WeightSetRuns& set, std::size_t vertices, WeightRows& rows) {
    std::size_t size = rows.influences.size();
    rows.influences.resize(size + vertices * 4);
    rows.weights.resize(size + vertices * 4);
    std::uint32_t* influences = rows.influences.data();
    float* weights = rows.weights.data();
    for (std::size_t v = 0; v < vertices; ++v) {
        const std::uint32_t* joint = set.jointsAt + v * 4;
        const float* weight = set.weightsAt + v * 4;
        // A joint slot is below 2^31 (checkSlots), so an unused one sorts last.
        std::uint64_t slot[4];
        std::uint32_t used = 0;
        for (int s = 0; s < 4; ++s) {
            std::uint32_t bits;
            std::memcpy(&bits, weight + s, sizeof bits);
            const bool isUsed = weight[s] != 0.0f;
            used += isUsed;
            slot[s] = static_cast<std::uint64_t>(isUsed ? joint[s] : 0xFFFFFFFFu) << 32 | bits;
        }
        const auto order = [&](int a, int b) {
            const std::uint64_t low = std::min(slot[a], slot[b]), high = std::max(slot[a], slot[b]);
            slot[a] = low;
            slot[b] = high;
        };
        order(0, 1);
        order(2, 3);
        order(0, 2);
        order(1, 3);
        order(1, 2);
        for (int s = 0; s < 4; ++s) {
            influences[size + s] = static_cast<std::uint32_t>(slot[s] >> 32);
            const auto bits = static_cast<std::uint32_t>(slot[s]);
            std::memcpy(weights + size + s, &bits, sizeof bits);
        }
        size += used;
        rows.starts.push_back(static_cast<std::uint32_t>(size));
    }
    rows.influences.resize(size);
    rows.weights.resize(size);
}

// Rows from several JOINTS_n, WEIGHTS_n pairs, each vertex's slots in
// influence order; a pair given twice stays, for SkinWeights to refuse.
void addRows(const std::vector<WeightSetRuns>& sets, std::size_t vertices, WeightRows& rows) {
    for (std::size_t v = 0; v < vertices; ++v) {
        std::uint32_t influences[4 * kMaxWeightSets];
        float weights[4 * kMaxWeightSets];
        std::size_t size = 0;
        for (const WeightSetRuns& set : sets)
            for (std::size_t slot = v * 4; slot < v * 4 + 4; ++slot) {
                const float w = set.weightsAt[slot];
                if (w == 0.0f) continue;  // an unused slot
                std::size_t at = size++;
                for (; at > 0 && influences[at - 1] > set.jointsAt[slot]; --at) {
                    influences[at] = influences[at - 1];
                    weights[at] = weights[at - 1];
                }
                influences[at] = set.jointsAt[slot];
                weights[at] = w;
            }
        for (std::size_t e = 0; e < size; ++e) {
            rows.influences.push_back(influences[e]);
            rows.weights.push_back(weights[e]);
        }
        rows.endRow();
    }
}

// The next `ready` vertices' slots of a set: finite weights, joint
// slots an influence can have; first names the first of them.
Status checkSlots(const WeightSetRuns& set, std::size_t ready, std::size_t index, std::size_t first) {
    if (!allFinite(set.weightsAt, ready * 4))
        for (std::size_t i = 0; i < ready * 4; ++i)
            if (!std::isfinite(set.weightsAt[i]))
                return fail("WEIGHTS_" + std::to_string(index) + " of vertex " + std::to_string(first + i / 4) +
                            " is not finite");
    std::uint32_t highest = 0;
    for (std::size_t i = 0; i < ready * 4; ++i) highest |= set.jointsAt[i];
    if (highest > static_cast<std::uint32_t>(INT_MAX)) {
        for (std::size_t i = 0; i < ready * 4; ++i)
            if (set.jointsAt[i] > static_cast<std::uint32_t>(INT_MAX) && set.weightsAt[i] != 0.0f)
                return fail("a joint slot is out of range");
    }
    return {};
}

Status refill(WeightSetRuns& set, std::size_t index) {
    if (set.jointsLeft == 0) {
        auto got = set.joints.next(set.jointsAt);
        if (!got) return fail("JOINTS_" + std::to_string(index) + ": " + got.error().message);
        set.jointsLeft = got.value();
    }
    if (set.weightsLeft == 0) {
        auto got = set.weights.next(set.weightsAt);
        if (!got) return fail("WEIGHTS_" + std::to_string(index) + ": " + got.error().message);
        set.weightsLeft = got.value();
    }
    return {};
}

}  // namespace

// A primitive's parts, checked first (their values spent from the
// file's budget in a fixed order), then read each into its own array,
// at once on several threads when there are many vertices.
Status GltfPrimitiveReader::read(const GltfPrimitive& primitive, MeshAssembly& assembly, WeightRows* rows) {
    const int mode = primitive.mode;
    if (mode < kGltfTriangles) return {};  // points and lines have no faces to colour
    if (mode > kGltfTriangleFan) return fail("unknown primitive mode " + std::to_string(mode));
    if (primitive.position < 0) return fail("it has no POSITION");
    Parts parts;
    if (Status checked = checkParts(primitive, rows != nullptr, parts); !checked) return checked;
    const std::size_t count = parts.positions.count();
    if (Status room = assembly.reserveMore(count); !room) return room;

    const int base = assembly.pointCount();
    static_assert(sizeof(Point3) == 3 * sizeof(float), "points are packed xyz floats");
    auto* points = reinterpret_cast<float*>(assembly.appendPoints(count));
    // Indices of triangles go where the corners go; those of strips
    // and fans are laid out as faces afterwards.
    const bool triangles = mode == kGltfTriangles;
    std::vector<std::uint32_t> stripIndices;
    std::uint32_t* indices = nullptr;
    if (parts.indices) {
        if (triangles) {
            // int and unsigned int may alias: the indices land where the corners go.
            indices = reinterpret_cast<std::uint32_t*>(assembly.appendCorners(parts.indices->count()));
        } else {
            stripIndices.resize(parts.indices->count());
            indices = stripIndices.data();
        }
    }
    MColor* colors = parts.colors ? assembly.colorsAt(base, count) : nullptr;

    Status done[4];
    const auto readPart = [&](std::size_t part, int) {
        GltfScratch scratch;
        switch (part) {
            case 0: done[0] = readPoints(parts.positions, points, scratch); break;
            case 1: done[1] = parts.indices ? readIndices(*parts.indices, indices, count, triangles ? base : 0, scratch)
                                            : Status(); break;
            case 2: done[2] = colors ? readColors(*parts.colors, parts.colorComponents, colors) : Status(); break;
            default: done[3] = rows ? readWeights(parts.weightSets, count, *rows) : Status(); break;
        }
    };
    const bool large = count >= kParallelVertices;
    parallelFor(4, large ? 0 : 1, readPart, [&](double) {
        if (progress_) progress_();
    });
    for (const Status& part : done)
        if (!part) return part;

    if (!parts.indices) {
        std::vector<std::uint32_t> sequence(count);
        for (std::size_t i = 0; i < count; ++i) sequence[i] = static_cast<std::uint32_t>(i);
        addFaces(sequence, mode, base, assembly);
        return {};
    }
    if (!triangles) {
        addFaces(stripIndices, mode, base, assembly);
        return {};
    }
    assembly.closeTriangles();
    return {};
}

Status GltfPrimitiveReader::checkParts(const GltfPrimitive& primitive, bool weighted, Parts& parts) {
    auto positions = accessors_.floats(primitive.position, 3);
    if (!positions) return positions.error();
    parts.positions = positions.value();
    const std::size_t count = parts.positions.count();
    if (primitive.indices >= 0) {
        auto indices = accessors_.integers(primitive.indices, 1);
        if (!indices) return indices.error();
        parts.indices = indices.value();
    }
    if (primitive.color >= 0) {
        auto components = accessors_.components(primitive.color);
        if (!components) return components.error();
        if (components.value() != 3 && components.value() != 4) return fail("COLOR_0 must have 3 or 4 components");
        const std::size_t colored = accessors_.count(primitive.color).value();
        if (colored != count)
            return fail("COLOR_0 holds " + std::to_string(colored) + " vertices, but POSITION has " +
                        std::to_string(count));
        auto colors = accessors_.floats(primitive.color, components.value());
        if (!colors) return colors.error();
        parts.colors = colors.value();
        parts.colorComponents = components.value();
    }
    if (!weighted) return {};
    for (std::size_t set = 0; set < primitive.sets.size(); ++set) {
        const GltfWeightSet& pair = primitive.sets[set];
        if (pair.joints < 0 && pair.weights < 0) break;
        const std::string suffix = "_" + std::to_string(set);
        if (pair.joints < 0 || pair.weights < 0)
            return fail("JOINTS" + suffix + " and WEIGHTS" + suffix + " must come together");
        auto joints = accessors_.integers(pair.joints, 4);
        if (!joints) return fail("JOINTS" + suffix + ": " + joints.error().message);
        auto weights = accessors_.floats(pair.weights, 4);
        if (!weights) return fail("WEIGHTS" + suffix + ": " + weights.error().message);
        if (joints->count() != count || weights->count() != count)
            return fail("JOINTS" + suffix + " and WEIGHTS" + suffix + " hold " +
                        std::to_string(std::max(joints->count(), weights->count())) + " vertices, but POSITION has " +
                        std::to_string(count));
        parts.weightSets.push_back({joints.value(), weights.value()});
    }
    return {};
}

Status GltfPrimitiveReader::readPoints(const GltfCheckedAccessor& positions, float* points, GltfScratch& scratch) {
    if (Status read = accessors_.read(positions, points, scratch); !read) return read;
    const std::size_t count = positions.count();
    if (!allFinite(points, count * 3))
        for (std::size_t i = 0; i < count * 3; ++i)
            if (!std::isfinite(points[i])) return fail("position " + std::to_string(i / 3) + " is not a finite point");
    return {};
}

// The indices, each checked against the primitive's count vertices and
// moved by base, its first vertex in the mesh.
Status GltfPrimitiveReader::readIndices(const GltfCheckedAccessor& accessor, std::uint32_t* indices, std::size_t count,
                                        int base, GltfScratch& scratch) {
    if (Status read = accessors_.read(accessor, indices, scratch); !read) return read;
    const std::size_t n = accessor.count();
    if (!allBelow(indices, n, count))
        for (std::size_t i = 0; i < n; ++i)
            if (indices[i] >= count)
                return fail("index " + std::to_string(indices[i]) + " is beyond its " + std::to_string(count) +
                            " vertices");
    if (base != 0)
        for (std::size_t i = 0; i < n; ++i) indices[i] += static_cast<std::uint32_t>(base);
    return {};
}

// glTF colours are linear; the scene holds display values.
Status GltfPrimitiveReader::readColors(const GltfCheckedAccessor& accessor, int components, MColor* into) {
    GltfValueRuns<float> runs = accessors_.runs<float>(accessor);
    const auto k = static_cast<std::size_t>(components);
    DisplayValues display(accessor.count());
    const float* colors = nullptr;
    for (;;) {
        auto got = runs.next(colors);
        if (!got) return got.error();
        if (got.value() == 0) return {};
        for (std::size_t v = 0; v < got.value(); ++v) {
            const float* c = colors + v * k;
            into[v] = MColor(display.of(c[0]), display.of(c[1]), display.of(c[2]), k == 4 ? clampUnit(c[3]) : 1.0f);
        }
        into += got.value();
    }
}

// Each vertex's row from every JOINTS_n and WEIGHTS_n pair, in
// influence order; zero weights (unused slots) are not stored.
Status GltfPrimitiveReader::readWeights(const std::vector<WeightSetParts>& parts, std::size_t count,
                                        WeightRows& rows) {
    std::vector<WeightSetRuns> sets;
    for (const WeightSetParts& part : parts)
        sets.push_back({accessors_.runs<std::uint32_t>(part.joints), accessors_.runs<float>(part.weights)});
    const std::size_t room = rows.influences.size() + count * 4 * sets.size();
    if (room > UINT32_MAX) return fail("more weights than one skin can hold");
    rows.influences.reserve(room);
    rows.weights.reserve(room);
    rows.starts.reserve(rows.starts.size() + count);
    if (sets.empty()) {
        for (std::size_t vertex = 0; vertex < count; ++vertex) rows.endRow();
        return {};
    }
    for (std::size_t vertex = 0; vertex < count;) {
        // As many vertices as every set has at hand, checked at once.
        std::size_t ready = count - vertex;
        for (std::size_t s = 0; s < sets.size(); ++s) {
            if (Status more = refill(sets[s], s); !more) return more;
            ready = std::min({ready, sets[s].jointsLeft, sets[s].weightsLeft});
        }
        if (ready == 0) return fail("JOINTS_0 and WEIGHTS_0 ended early");
        for (std::size_t s = 0; s < sets.size(); ++s)
            if (Status usable = checkSlots(sets[s], ready, s, vertex); !usable) return usable;
        if (sets.size() == 1) {
            addRowsOfFour(sets[0], ready, rows);
        } else {
            addRows(sets, ready, rows);
        }
        vertex += ready;
        for (WeightSetRuns& set : sets) {
            set.jointsAt += ready * 4;
            set.weightsAt += ready * 4;
            set.jointsLeft -= ready;
            set.weightsLeft -= ready;
        }
    }
    return {};
}

}  // namespace host
