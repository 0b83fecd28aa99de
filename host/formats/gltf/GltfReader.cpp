// glTF 2.0 files, read by a reader of our own (GltfDocument, GltfBuffers,
// GltfAccessors): nodes become transforms (joints where a skin names
// them), each node's mesh, all its primitives, one mesh shape, and each
// node's skin a skin cluster whose influences are its joints. Meshes of
// only lines or points are left out with a note. Accessors are decoded
// straight into the scene's arrays: points and triangle corners in place,
// colours and weights a run at a time.
#include "formats/gltf/GltfReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "base/FileAccess.h"
#include "base/FileText.h"
#include "base/ParallelFor.h"
#include "base/Text.h"
#include "formats/gltf/GltfAccessors.h"
#include "formats/gltf/GltfBuffers.h"
#include "formats/gltf/GltfDocument.h"
#include "scene/ColorEncoding.h"
#include "scene/HierarchyOrder.h"
#include "scene/MeshAssembly.h"
#include "scene/Scene.h"
#include "scene/SkinnedSceneBuilder.h"

namespace host {

namespace {

// glTF's primitive modes.
constexpr int kTriangles = 4, kTriangleStrip = 5, kTriangleFan = 6;

// A primitive of this many vertices or more has its parts read on several
// threads; for fewer, threads cost more than they bring.
constexpr std::size_t kParallelVertices = 1 << 16;

// Extensions that change how a mesh's data is stored: without them, its
// accessors hold nothing this reader can decode.
constexpr std::string_view kStorageExtensions[] = {"KHR_draco_mesh_compression", "EXT_meshopt_compression"};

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
    float of(float linear) {
        std::uint32_t bits;
        std::memcpy(&bits, &linear, sizeof bits);
        Slot& slot = slots_[(bits * 0x9E3779B1u) >> (32 - kSlotBits)];
        if (!slot.used || slot.bits != bits) {
            slot = {bits, true, linearToDisplay(clampUnit(linear))};
        }
        return slot.display;
    }

private:
    static constexpr int kSlotBits = 12;
    static constexpr std::uint32_t kSlots = 1u << kSlotBits;
    struct Slot {
        std::uint32_t bits = 0;
        bool used = false;
        float display = 0;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
};

// A skinned shape's weights, row by row as SkinWeights keeps them, made
// primitive by primitive as its vertices come.
struct WeightRows {
    std::vector<std::uint32_t> starts{0};
    std::vector<std::uint32_t> influences;
    std::vector<float> weights;

    void endRow() { starts.push_back(static_cast<std::uint32_t>(influences.size())); }
};

// A mesh shape waiting for its skin, which binds once every joint is made.
struct SkinnedShape {
    MeshShape* shape;
    int skin;
    WeightRows rows;
    std::string where;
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

class GltfSceneReader {
public:
    // fileBytes: the file's size and that of the buffer files it names.
    // progress is told the share of the buffers read.
    GltfSceneReader(const GltfDocument& document, GltfBuffers& buffers, const std::string& path, std::uint64_t fileBytes,
                    ProgressFunction progress)
        : document_(document), buffers_(buffers), accessors_(document, buffers, fileBytes), builder_(path),
          progress_(std::move(progress)) {}

    Result<std::unique_ptr<Scene>> read() {
        Status read = checkContents();
        if (read) read = findJoints();
        if (read) read = readInverseBinds();
        if (read) read = makeNodes();
        if (read) read = checkUnreadData();
        if (read) read = bindSkins();
        if (read) read = noteLinesAndPoints();
        if (!read) return read.error();
        return builder_.build();
    }

private:
    static std::string nodeAt(int i) { return "node " + std::to_string(i); }

    // What must hold before anything is read: a file that would read as
    // nothing, or as less than it holds, is refused rather than read so.
    Status checkContents() {
        for (const std::string& extension : document_.extensionsRequired)
            for (std::string_view storage : kStorageExtensions)
                if (extension == storage)
                    return builder_.fault("its meshes are stored with the extension " + extension +
                                          ", which this reader does not decode");
        const std::size_t sceneCount = document_.scenes.size();
        if (document_.scene != kNoIndex && static_cast<std::size_t>(document_.scene) >= sceneCount)
            return builder_.fault("scene " + std::to_string(document_.scene) + " does not exist (the file has " +
                                  std::to_string(sceneCount) + (sceneCount == 1 ? " scene)" : " scenes)"));
        for (std::size_t s = 0; s < sceneCount; ++s)
            for (int root : document_.scenes[s])
                if (root < 0 || static_cast<std::size_t>(root) >= document_.nodes.size())
                    return builder_.at("scene " + std::to_string(s), "node " + std::to_string(root) + " does not exist");
        if (document_.nodes.empty()) return builder_.fault("the file holds no nodes: there is nothing in it to read");
        return {};
    }

    Status findJoints() {
        const std::size_t count = document_.nodes.size();
        for (std::size_t s = 0; s < document_.skins.size(); ++s)
            for (int joint : document_.skins[s].joints) {
                if (joint < 0 || static_cast<std::size_t>(joint) >= count)
                    return builder_.at("skin " + std::to_string(s), "joint " + std::to_string(joint) + " is not a node");
                joints_.insert(joint);
            }
        return {};
    }

    // Each skin's inverse bind matrices, one per joint; a skin without
    // them binds every joint with the identity.
    Status readInverseBinds() {
        inverseBinds_.resize(document_.skins.size());
        for (std::size_t s = 0; s < document_.skins.size(); ++s) {
            const GltfSkin& skin = document_.skins[s];
            if (skin.inverseBindMatrices < 0) continue;
            const std::string where = "skin " + std::to_string(s);
            auto count = accessors_.count(skin.inverseBindMatrices);
            if (!count) return builder_.at(where, "inverseBindMatrices: " + count.error().message);
            if (count.value() != skin.joints.size())
                return builder_.at(where, "inverseBindMatrices: accessor " + std::to_string(skin.inverseBindMatrices) +
                                              " holds " + std::to_string(count.value()) + " matrices for " +
                                              std::to_string(skin.joints.size()) + " joints");
            std::vector<Matrix4>& matrices = inverseBinds_[s];
            matrices.resize(skin.joints.size());
            static_assert(sizeof(Matrix4) == 16 * sizeof(float), "a matrix is its 16 floats");
            auto checked = accessors_.matrices(skin.inverseBindMatrices);
            GltfScratch scratch;
            Status read = checked ? accessors_.read(checked.value(), matrices.empty() ? nullptr : matrices[0].m.data(), scratch)
                                  : Status(checked.error());
            if (!read) return builder_.at(where, "inverseBindMatrices: " + read.error().message);
            for (std::size_t j = 0; j < matrices.size(); ++j) {
                const auto& m = matrices[j].m;
                if (!matrices[j].isFinite())
                    return builder_.at(where, "inverse bind matrix " + std::to_string(j) + " is not finite");
                if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
                    return builder_.at(where, "inverse bind matrix " + std::to_string(j) +
                                                  " is no placement (its last row is not 0 0 0 1)");
            }
        }
        return {};
    }

    // A data URI is base64 throughout, the bytes no accessor uses too.
    Status checkUnreadData() {
        GltfScratch scratch;
        Status checked = buffers_.checkUnread(scratch);
        if (!checked) return builder_.fault(checked.error().message);
        return {};
    }

    Status makeNodes() {
        std::vector<std::vector<int>> children(document_.nodes.size());
        for (std::size_t n = 0; n < document_.nodes.size(); ++n) children[n] = document_.nodes[n].children;
        auto hierarchy = parentsFirstOrder(children, nodeAt);
        if (!hierarchy) return builder_.fault(hierarchy.error().message);
        made_.assign(document_.nodes.size(), nullptr);
        for (int n : hierarchy->order) {
            const int parent = hierarchy->parents[static_cast<std::size_t>(n)];
            Status made = makeNode(static_cast<std::size_t>(n), parent < 0 ? nullptr : made_[static_cast<std::size_t>(parent)]);
            if (!made) return made;
        }
        return {};
    }

    Status makeNode(std::size_t n, DagNode* parent) {
        const GltfNode& node = document_.nodes[n];
        const bool isJoint = joints_.count(static_cast<int>(n)) != 0;
        DagNode& dag = builder_.addNode(node.name, static_cast<int>(n), parent, isJoint, node.local);
        made_[n] = &dag;
        if (node.mesh < 0) return {};

        if (static_cast<std::size_t>(node.mesh) >= document_.meshes.size())
            return builder_.at(nodeAt(static_cast<int>(n)), "mesh " + std::to_string(node.mesh) + " does not exist");
        if (node.skin >= 0 && static_cast<std::size_t>(node.skin) >= document_.skins.size())
            return builder_.at(nodeAt(static_cast<int>(n)), "skin " + std::to_string(node.skin) + " does not exist");
        const std::string where = "mesh " + std::to_string(node.mesh);
        const auto& primitives = document_.meshes[static_cast<std::size_t>(node.mesh)].primitives;
        if (!hasFaces(primitives)) {
            // A guide line or a cloud of points beside the skin: nothing to colour.
            linesAndPoints_.insert(node.mesh);
            return {};
        }
        MeshAssembly assembly;
        // A mesh without a skin has nothing to bind weights to: they are not read.
        WeightRows rows;
        WeightRows* weights = node.skin >= 0 ? &rows : nullptr;
        for (std::size_t p = 0; p < primitives.size(); ++p) {
            Status read = readPrimitive(primitives[p], assembly, weights);
            if (!read) return builder_.at(where + " primitive " + std::to_string(p), read.error().message);
        }
        auto mesh = assembly.takeMesh();
        if (!mesh) return builder_.at(where, mesh.error().message);
        MeshShape& shape = builder_.addShape(dag, std::move(mesh.value()));
        madeShape_ = true;
        if (weights) skinned_.push_back({&shape, node.skin, std::move(rows), where});
        return {};
    }

    static bool hasFaces(const std::vector<GltfPrimitive>& primitives) {
        return std::any_of(primitives.begin(), primitives.end(),
                           [](const GltfPrimitive& p) { return p.mode >= kTriangles; });
    }

    // Meshes of lines or points alone are left out with a note; a file of
    // nothing else has no surface to show at all.
    Status noteLinesAndPoints() {
        if (linesAndPoints_.empty()) return {};
        if (!madeShape_) return builder_.fault("no mesh has faces: the file holds only lines or points");
        std::string which;
        std::size_t listed = 0;
        for (int mesh : linesAndPoints_) {
            if (listed++ == 5) {
                which += ", ...";
                break;
            }
            which += (which.empty() ? "mesh " : ", mesh ") + std::to_string(mesh);
            const std::string& name = document_.meshes[static_cast<std::size_t>(mesh)].name;
            if (!name.empty()) which += " " + quote(name, 40);
        }
        builder_.note("left out " + std::to_string(linesAndPoints_.size()) +
                      (linesAndPoints_.size() == 1 ? " mesh" : " meshes") + " of only lines or points (" + which + ")");
        return {};
    }

    // A primitive's parts, checked first (their values spent from the
    // file's budget in a fixed order), then read each into its own array,
    // at once on several threads when there are many vertices.
    Status readPrimitive(const GltfPrimitive& primitive, MeshAssembly& assembly, WeightRows* rows) {
        const int mode = primitive.mode;
        if (mode < kTriangles) return {};  // points and lines have no faces to colour
        if (mode > kTriangleFan) return fail("unknown primitive mode " + std::to_string(mode));
        if (primitive.position < 0) return fail("it has no POSITION");
        PrimitiveParts parts;
        if (Status checked = checkParts(primitive, rows != nullptr, parts); !checked) return checked;
        const std::size_t count = parts.positions.count();
        if (Status room = assembly.reserveMore(count); !room) return room;

        const int base = assembly.pointCount();
        static_assert(sizeof(Point3) == 3 * sizeof(float), "points are packed xyz floats");
        auto* points = reinterpret_cast<float*>(assembly.appendPoints(count));
        // Indices of triangles go where the corners go; those of strips
        // and fans are laid out as faces afterwards.
        const bool triangles = mode == kTriangles;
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
        parallelFor(4, large ? 0 : 1, readPart, [&](double) { reportProgress(); });
        for (const Status& part : done)
            if (!part) return part;

        if (!parts.indices) {
            std::vector<std::uint32_t> sequence(count);
            for (std::size_t i = 0; i < count; ++i) sequence[i] = static_cast<std::uint32_t>(i);
            return addFaces(sequence, mode, base, assembly);
        }
        if (!triangles) return addFaces(stripIndices, mode, base, assembly);
        assembly.closeTriangles();
        return {};
    }

    // What a primitive's parts are: each accessor checked for its read.
    struct WeightSetParts {
        GltfCheckedAccessor joints;
        GltfCheckedAccessor weights;
    };
    struct PrimitiveParts {
        GltfCheckedAccessor positions;
        std::optional<GltfCheckedAccessor> indices;
        std::optional<GltfCheckedAccessor> colors;
        int colorComponents = 0;
        std::vector<WeightSetParts> weightSets;
    };

    Status checkParts(const GltfPrimitive& primitive, bool weighted, PrimitiveParts& parts) {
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

    Status readPoints(const GltfCheckedAccessor& positions, float* points, GltfScratch& scratch) {
        if (Status read = accessors_.read(positions, points, scratch); !read) return read;
        const std::size_t count = positions.count();
        if (!allFinite(points, count * 3))
            for (std::size_t i = 0; i < count * 3; ++i)
                if (!std::isfinite(points[i])) return fail("position " + std::to_string(i / 3) + " is not a finite point");
        return {};
    }

    // The indices, each checked against the primitive's count vertices and
    // moved by base, its first vertex in the mesh.
    Status readIndices(const GltfCheckedAccessor& accessor, std::uint32_t* indices, std::size_t count, int base,
                       GltfScratch& scratch) {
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

    // Whether every index is below count, eight at a time: signed
    // comparisons (count is below 2^31) that become vector ones.
    static bool allBelow(const std::uint32_t* indices, std::size_t n, std::size_t count) {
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
    static Status addFaces(const std::vector<std::uint32_t>& indices, int mode, int base, MeshAssembly& assembly) {
        const std::size_t n = indices.size();
        const auto corner = [&](std::size_t i) { return base + static_cast<int>(indices[i]); };
        const std::size_t faceCount = n < 3 ? 0 : mode == kTriangles ? n / 3 : n - 2;
        assembly.reserveFaces(faceCount, faceCount * 3);
        int face[3];
        const auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
            face[0] = corner(a);
            face[1] = corner(b);
            face[2] = corner(c);
            assembly.addFace(face, 3);
        };
        if (mode == kTriangles) {
            for (std::size_t i = 0; i + 2 < n; i += 3) add(i, i + 1, i + 2);
        } else if (mode == kTriangleStrip) {
            for (std::size_t i = 0; i + 2 < n; ++i) i % 2 == 0 ? add(i, i + 1, i + 2) : add(i + 1, i, i + 2);
        } else {
            for (std::size_t i = 1; i + 1 < n; ++i) add(0, i, i + 1);
        }
        return {};
    }

    // glTF colours are linear; the scene holds display values.
    Status readColors(const GltfCheckedAccessor& accessor, int components, MColor* into) {
        GltfValueRuns<float> runs = accessors_.runs<float>(accessor);
        const auto k = static_cast<std::size_t>(components);
        DisplayValues display;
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
    Status readWeights(const std::vector<WeightSetParts>& parts, std::size_t count, WeightRows& rows) {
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

    // Rows from one JOINTS_0, WEIGHTS_0 pair, the usual case: each vertex's
    // four slots ordered by a sorting network without a branch, unused
    // slots (weight 0) last, all four written and the used ones kept.
    static void addRowsOfFour(const WeightSetRuns& set, std::size_t vertices, WeightRows& rows) {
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
    static void addRows(const std::vector<WeightSetRuns>& sets, std::size_t vertices, WeightRows& rows) {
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
    static Status checkSlots(const WeightSetRuns& set, std::size_t ready, std::size_t index, std::size_t first) {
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

    static Status refill(WeightSetRuns& set, std::size_t index) {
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

    Status bindSkins() {
        for (SkinnedShape& pending : skinned_) {
            const GltfSkin& skin = document_.skins[static_cast<std::size_t>(pending.skin)];
            const std::vector<Matrix4>& inverseBinds = inverseBinds_[static_cast<std::size_t>(pending.skin)];
            std::vector<DagNode*> influences;
            std::vector<SkinBind> binds;
            influences.reserve(skin.joints.size());
            binds.reserve(skin.joints.size());
            for (std::size_t j = 0; j < skin.joints.size(); ++j) {
                influences.push_back(made_[static_cast<std::size_t>(skin.joints[j])]);
                binds.push_back({static_cast<int>(j), inverseBinds.empty() ? Matrix4() : inverseBinds[j]});
            }
            const std::string where = pending.where + " with skin " + std::to_string(pending.skin);
            auto weights = SkinWeights::fromRows(pending.shape->mesh().vertexCount(), static_cast<int>(influences.size()),
                                                 std::move(pending.rows.starts), std::move(pending.rows.influences),
                                                 std::move(pending.rows.weights));
            if (!weights) return builder_.at(where, weights.error().message);
            // The skin places the mesh; its node's own placement does not.
            Status bound = builder_.addSkin(*pending.shape, std::move(influences), std::move(weights.value()), where, binds);
            if (!bound) return bound;
        }
        return {};
    }

    void reportProgress() const {
        if (progress_) progress_(buffers_.shareRead());
    }

    const GltfDocument& document_;
    GltfBuffers& buffers_;
    GltfAccessors accessors_;
    SkinnedSceneBuilder builder_;
    ProgressFunction progress_;
    std::set<int> joints_;
    std::vector<DagNode*> made_;
    std::vector<std::vector<Matrix4>> inverseBinds_;  // per skin; empty: identities
    std::vector<SkinnedShape> skinned_;
    std::set<int> linesAndPoints_;
    bool madeShape_ = false;
};

std::string folderOf(const std::string& path) { return std::filesystem::u8path(path).parent_path().u8string(); }

// The scene of a document, its JSON where json says, its buffers as
// GltfBuffers::open finds them; progress from `from` on for the buffers.
Result<std::unique_ptr<Scene>> readDocument(Result<GltfDocument> document, GltfJsonText json, const std::string& path,
                                            std::uint64_t fileSize, std::unique_ptr<GlbChunk> chunk,
                                            const ProgressFunction& progress, double from) {
    if (!document) return fail(path + ": " + document.error().message);
    auto buffers = GltfBuffers::open(document.value(), std::move(json), folderOf(path), std::move(chunk));
    if (!buffers) return fail(path + ": " + buffers.error().message);
    ProgressFunction share;
    if (progress) share = [&](double done) { progress(from + (1 - from) * done); };
    return GltfSceneReader(document.value(), buffers.value(), path, fileSize + buffers->bufferFileBytes(), share).read();
}

std::uint32_t wordAt(const unsigned char* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);  // little-endian, as glTF is
    return value;
}

constexpr std::uint32_t kJsonChunk = 0x4E4F534A;    // "JSON"
constexpr std::uint32_t kBinaryChunk = 0x004E4942;  // "BIN\0"

}  // namespace

Result<std::unique_ptr<Scene>> readGltfFile(const std::string& path, const ProgressFunction& progress) {
    auto file = FileReader::open(path);
    if (!file) return file.error();
    FileReader& reader = file.value();
    // Reading the JSON through is the first half of the work; the base64
    // read again where accessors need it, the second.
    auto document = readGltfDocument(reader, [&](double done) {
        if (progress) progress(0.5 * done);
    });
    GltfJsonText json{{}, [&reader](std::uint64_t at, void* into, std::size_t count) { return reader.readAt(at, into, count); }};
    return readDocument(std::move(document), std::move(json), path, reader.size(), nullptr, progress, 0.5);
}

Result<std::unique_ptr<Scene>> readGlbFile(const std::string& path, const ProgressFunction& progress) {
    auto file = openRegularFile(path);
    if (!file) return file.error();
    const std::uint64_t fileSize = file->size();
    const auto broken = [&](const std::string& why) { return fail(path + ": not a readable .glb file: " + why); };
    unsigned char header[20];
    auto got = file->readAt(0, header, sizeof header);
    if (!got) return fail(path + ": " + got.error().message);
    if (got.value() < 12 || std::memcmp(header, "glTF", 4) != 0) return broken("it does not start with a glTF header");
    const std::uint32_t version = wordAt(header + 4);
    if (version != 2)
        return fail(path + ": the file is a glTF " + (version == 1 ? std::string("1.0") : "version " + std::to_string(version)) +
                    " binary file, which this host does not read: it reads glTF 2.0 (convert the file to glTF 2.0 first)");
    const std::uint64_t length = wordAt(header + 8);
    if (length != fileSize)
        return broken("its header gives a length of " + std::to_string(length) + " bytes, but the file holds " +
                      std::to_string(fileSize));
    if (got.value() < 20 || wordAt(header + 16) != kJsonChunk) return broken("its first chunk is not JSON");
    const std::uint64_t jsonLength = wordAt(header + 12);
    if (jsonLength > length - 20) return broken("its JSON chunk reaches past the end of the file");
    std::string json(static_cast<std::size_t>(jsonLength), '\0');
    got = file->readAt(20, json.data(), json.size());
    if (!got) return fail(path + ": " + got.error().message);
    if (got.value() != json.size()) return fail(path + ": the file became shorter while it was read");

    // The binary chunk, when there is one, comes second.
    std::unique_ptr<GlbChunk> chunk;
    const std::uint64_t chunkAt = 20 + jsonLength;
    unsigned char chunkHeader[8];
    if (length - chunkAt >= 8) {
        got = file->readAt(chunkAt, chunkHeader, sizeof chunkHeader);
        if (!got) return fail(path + ": " + got.error().message);
        if (got.value() != sizeof chunkHeader) return fail(path + ": the file became shorter while it was read");
        if (wordAt(chunkHeader + 4) == kBinaryChunk) {
            const std::uint64_t chunkLength = wordAt(chunkHeader);
            if (chunkLength > length - chunkAt - 8) return broken("its binary chunk reaches past the end of the file");
            chunk = std::make_unique<GlbChunk>(GlbChunk{std::move(file.value()), chunkAt + 8, chunkLength});
        }
    }
    return readDocument(readGltfDocument(json), GltfJsonText{json, {}}, path, fileSize, std::move(chunk), progress, 0);
}

}  // namespace host
