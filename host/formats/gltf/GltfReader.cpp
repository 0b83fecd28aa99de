// glTF 2.0 files, read with tinygltf (GltfModelLoader.h): nodes become
// transforms (joints where a skin names them), each node's mesh, all its
// primitives, one mesh shape, and each node's skin a skin cluster whose
// influences are its joints. Meshes of only lines or points are left out
// with a note.
#include <algorithm>
#include <cmath>
#include <climits>
#include <set>

#include "base/Text.h"
#include "formats/gltf/GltfAccessors.h"
#include "formats/gltf/GltfModelLoader.h"
#include "formats/gltf/GltfReader.h"
#include "scene/ColorEncoding.h"
#include "scene/HierarchyOrder.h"
#include "scene/MeshAssembly.h"
#include "scene/Scene.h"
#include "scene/SkinnedSceneBuilder.h"

namespace host {

namespace {

Result<Matrix4> nodeMatrix(const tinygltf::Node& node) {
    Matrix4 matrix;
    if (node.matrix.size() == 16) {
        for (std::size_t i = 0; i < 16; ++i) matrix.m[i] = static_cast<float>(node.matrix[i]);
    } else {
        const auto& t = node.translation;
        const auto& r = node.rotation;
        const auto& s = node.scale;
        if ((!t.empty() && t.size() != 3) || (!r.empty() && r.size() != 4) || (!s.empty() && s.size() != 3))
            return fail("its translation, rotation or scale has the wrong number of values");
        matrix = Matrix4::fromTranslationRotationScale(t.empty() ? std::array<double, 3>{0, 0, 0}
                                                                 : std::array<double, 3>{t[0], t[1], t[2]},
                                                       r.empty() ? std::array<double, 4>{0, 0, 0, 1}
                                                                 : std::array<double, 4>{r[0], r[1], r[2], r[3]},
                                                       s.empty() ? std::array<double, 3>{1, 1, 1}
                                                                 : std::array<double, 3>{s[0], s[1], s[2]});
    }
    if (!matrix.isFinite()) return fail("its transform is not finite");
    return matrix;
}

// A mesh shape waiting for its skin, which binds once every joint is made.
struct SkinnedShape {
    MeshShape* shape;
    int skin;
    std::vector<WeightEntry> weights;
    std::string where;
};

class GltfSceneReader {
public:
    // fileBytes: the file's size and that of the buffer files it read.
    GltfSceneReader(const tinygltf::Model& model, const std::string& path, std::uint64_t fileBytes,
                    const ProgressFunction& progress)
        : model_(model), accessors_(model, fileBytes), builder_(path), progress_(progress) {}

    Result<std::unique_ptr<Scene>> read() {
        Status read = findJoints();
        if (read) read = readInverseBinds();
        if (read) read = makeNodes();
        if (read) read = bindSkins();
        if (read) read = noteLinesAndPoints();
        if (!read) return read.error();
        return builder_.build();
    }

private:
    static std::string nodeAt(int i) { return "node " + std::to_string(i); }

    Status findJoints() {
        const std::size_t count = model_.nodes.size();
        for (std::size_t s = 0; s < model_.skins.size(); ++s)
            for (int joint : model_.skins[s].joints) {
                if (joint < 0 || static_cast<std::size_t>(joint) >= count)
                    return builder_.at("skin " + std::to_string(s), "joint " + std::to_string(joint) + " is not a node");
                joints_.insert(joint);
            }
        return {};
    }

    // Each skin's inverse bind matrices, one per joint; a skin without
    // them binds every joint with the identity.
    Status readInverseBinds() {
        inverseBinds_.resize(model_.skins.size());
        for (std::size_t s = 0; s < model_.skins.size(); ++s) {
            const tinygltf::Skin& skin = model_.skins[s];
            if (skin.inverseBindMatrices < 0) continue;
            const std::string where = "skin " + std::to_string(s);
            auto count = accessors_.count(skin.inverseBindMatrices);
            if (!count) return builder_.at(where, "inverseBindMatrices: " + count.error().message);
            if (count.value() != skin.joints.size())
                return builder_.at(where, "inverseBindMatrices: accessor " + std::to_string(skin.inverseBindMatrices) +
                                              " holds " + std::to_string(count.value()) + " matrices for " +
                                              std::to_string(skin.joints.size()) + " joints");
            auto values = accessors_.matrices(skin.inverseBindMatrices);
            if (!values) return builder_.at(where, "inverseBindMatrices: " + values.error().message);
            std::vector<Matrix4>& matrices = inverseBinds_[s];
            matrices.resize(skin.joints.size());
            for (std::size_t j = 0; j < matrices.size(); ++j) {
                std::copy_n(values->data() + 16 * j, 16, matrices[j].m.begin());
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

    Status makeNodes() {
        std::vector<std::vector<int>> children(model_.nodes.size());
        for (std::size_t n = 0; n < model_.nodes.size(); ++n) children[n] = model_.nodes[n].children;
        auto hierarchy = parentsFirstOrder(children, nodeAt);
        if (!hierarchy) return builder_.fault(hierarchy.error().message);
        made_.assign(model_.nodes.size(), nullptr);
        std::size_t madeCount = 0;
        for (int n : hierarchy->order) {
            const int parent = hierarchy->parents[static_cast<std::size_t>(n)];
            Status made = makeNode(static_cast<std::size_t>(n), parent < 0 ? nullptr : made_[static_cast<std::size_t>(parent)]);
            if (!made) return made;
            // Parsing was the first half of the work.
            ++madeCount;
            if (progress_) progress_(0.5 + 0.5 * static_cast<double>(madeCount) / static_cast<double>(model_.nodes.size()));
        }
        return {};
    }

    Status makeNode(std::size_t n, DagNode* parent) {
        const tinygltf::Node& node = model_.nodes[n];
        auto matrix = nodeMatrix(node);
        if (!matrix) return builder_.at(nodeAt(static_cast<int>(n)), matrix.error().message);
        const bool isJoint = joints_.count(static_cast<int>(n)) != 0;
        DagNode& dag = builder_.addNode(node.name, static_cast<int>(n), parent, isJoint, matrix.value());
        made_[n] = &dag;
        if (node.mesh < 0) return {};

        if (static_cast<std::size_t>(node.mesh) >= model_.meshes.size())
            return builder_.at(nodeAt(static_cast<int>(n)), "mesh " + std::to_string(node.mesh) + " does not exist");
        const std::string where = "mesh " + std::to_string(node.mesh);
        const auto& primitives = model_.meshes[static_cast<std::size_t>(node.mesh)].primitives;
        if (!hasFaces(primitives)) {
            // A guide line or a cloud of points beside the skin: nothing to colour.
            linesAndPoints_.insert(node.mesh);
            return {};
        }
        MeshAssembly assembly;
        for (std::size_t p = 0; p < primitives.size(); ++p) {
            Status read = readPrimitive(primitives[p], assembly);
            if (!read) return builder_.at(where + " primitive " + std::to_string(p), read.error().message);
        }
        std::vector<WeightEntry> weights = std::move(assembly.weights());
        auto mesh = assembly.takeMesh();
        if (!mesh) return builder_.at(where, mesh.error().message);
        MeshShape& shape = builder_.addShape(dag, std::move(mesh.value()));
        madeShape_ = true;
        if (node.skin >= 0) {
            if (static_cast<std::size_t>(node.skin) >= model_.skins.size())
                return builder_.at(nodeAt(static_cast<int>(n)), "skin " + std::to_string(node.skin) + " does not exist");
            skinned_.push_back({&shape, node.skin, std::move(weights), where});
        }
        return {};
    }

    static bool hasFaces(const std::vector<tinygltf::Primitive>& primitives) {
        return std::any_of(primitives.begin(), primitives.end(),
                           [](const tinygltf::Primitive& p) { return p.mode < 0 || p.mode >= TINYGLTF_MODE_TRIANGLES; });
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
            const std::string& name = model_.meshes[static_cast<std::size_t>(mesh)].name;
            if (!name.empty()) which += " " + quote(name, 40);
        }
        builder_.note("left out " + std::to_string(linesAndPoints_.size()) +
                      (linesAndPoints_.size() == 1 ? " mesh" : " meshes") + " of only lines or points (" + which + ")");
        return {};
    }

    Status readPrimitive(const tinygltf::Primitive& primitive, MeshAssembly& assembly) {
        const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
        if (mode < TINYGLTF_MODE_TRIANGLES) return {};  // points and lines have no faces to colour
        if (mode > TINYGLTF_MODE_TRIANGLE_FAN) return fail("unknown primitive mode " + std::to_string(mode));
        const auto attribute = [&](const std::string& name) {
            const auto it = primitive.attributes.find(name);
            return it == primitive.attributes.end() ? -1 : it->second;
        };
        const int positionAccessor = attribute("POSITION");
        if (positionAccessor < 0) return fail("it has no POSITION");
        auto positions = accessors_.floats(positionAccessor, 3);
        if (!positions) return positions.error();
        const std::size_t count = positions->size() / 3;
        Status room = assembly.reserveMore(count);
        if (!room) return room;
        const int base = assembly.pointCount();
        const float* xyz = positions->data();
        for (std::size_t i = 0; i < count * 3; ++i)
            if (!std::isfinite(xyz[i])) return fail("position " + std::to_string(i / 3) + " is not a finite point");
        assembly.addPoints(xyz, count);
        positions = std::vector<float>();

        Status faces = readFaces(primitive.indices, mode, count, base, assembly);
        if (faces) faces = readColors(attribute("COLOR_0"), count, base, assembly);
        for (int set = 0; faces; ++set) {
            const int joints = attribute("JOINTS_" + std::to_string(set));
            const int weights = attribute("WEIGHTS_" + std::to_string(set));
            if (joints < 0 && weights < 0) break;
            faces = readWeights(joints, weights, set, count, base, assembly);
        }
        return faces;
    }

    static Status readFaces(const std::vector<std::uint32_t>& indices, int mode, std::size_t count, int base,
                            MeshAssembly& assembly) {
        const std::size_t n = indices.size();
        for (std::size_t i = 0; i < n; ++i)
            if (indices[i] >= count)
                return fail("index " + std::to_string(indices[i]) + " is beyond its " + std::to_string(count) +
                            " vertices");
        const auto corner = [&](std::size_t i) { return base + static_cast<int>(indices[i]); };
        const std::size_t faceCount = n < 3 ? 0 : mode == TINYGLTF_MODE_TRIANGLES ? n / 3 : n - 2;
        assembly.reserveFaces(faceCount, faceCount * 3);
        int face[3];
        const auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
            face[0] = corner(a);
            face[1] = corner(b);
            face[2] = corner(c);
            assembly.addFace(face, 3);
        };
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            for (std::size_t i = 0; i + 2 < n; i += 3) add(i, i + 1, i + 2);
        } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            for (std::size_t i = 0; i + 2 < n; ++i) i % 2 == 0 ? add(i, i + 1, i + 2) : add(i + 1, i, i + 2);
        } else {
            for (std::size_t i = 1; i + 1 < n; ++i) add(0, i, i + 1);
        }
        return {};
    }

    Status readFaces(int indexAccessor, int mode, std::size_t count, int base, MeshAssembly& assembly) {
        if (indexAccessor < 0) {
            std::vector<std::uint32_t> sequence(count);
            for (std::size_t i = 0; i < count; ++i) sequence[i] = static_cast<std::uint32_t>(i);
            return readFaces(sequence, mode, count, base, assembly);
        }
        auto indices = accessors_.integers(indexAccessor, 1);
        if (!indices) return indices.error();
        return readFaces(indices.value(), mode, count, base, assembly);
    }

    Status readColors(int accessor, std::size_t count, int base, MeshAssembly& assembly) {
        if (accessor < 0) return {};
        auto components = accessors_.components(accessor);
        if (!components) return components.error();
        if (components.value() != 3 && components.value() != 4) return fail("COLOR_0 must have 3 or 4 components");
        auto colors = accessors_.floats(accessor, components.value());
        if (!colors) return colors.error();
        const auto k = static_cast<std::size_t>(components.value());
        if (colors->size() != count * k)
            return fail("COLOR_0 holds " + std::to_string(colors->size() / k) + " vertices, but POSITION has " +
                        std::to_string(count));
        // glTF colours are linear; the scene holds display values. Neighbours
        // mostly share a channel's value (a ramp's red, the grey of
        // uncoloured vertices), so the last conversion is kept.
        float lastIn[3] = {-1, -1, -1};
        float lastOut[3] = {0, 0, 0};
        const auto display = [&](int channel, float linear) {
            if (linear != lastIn[channel]) {
                lastIn[channel] = linear;
                lastOut[channel] = linearToDisplay(clampUnit(linear));
            }
            return lastOut[channel];
        };
        for (std::size_t v = 0; v < count; ++v) {
            const float* c = colors->data() + v * k;
            assembly.setColor(base + static_cast<int>(v), MColor(display(0, c[0]), display(1, c[1]), display(2, c[2]),
                                                                 k == 4 ? clampUnit(c[3]) : 1.0f));
        }
        return {};
    }

    Status readWeights(int jointsAccessor, int weightsAccessor, int set, std::size_t count, int base,
                       MeshAssembly& assembly) {
        const std::string suffix = "_" + std::to_string(set);
        if (jointsAccessor < 0 || weightsAccessor < 0) return fail("JOINTS" + suffix + " and WEIGHTS" + suffix + " must come together");
        auto joints = accessors_.integers(jointsAccessor, 4);
        if (!joints) return fail("JOINTS" + suffix + ": " + joints.error().message);
        auto weights = accessors_.floats(weightsAccessor, 4);
        if (!weights) return fail("WEIGHTS" + suffix + ": " + weights.error().message);
        if (joints->size() != count * 4 || weights->size() != count * 4)
            return fail("JOINTS" + suffix + " and WEIGHTS" + suffix + " hold " +
                        std::to_string(std::max(joints->size(), weights->size()) / 4) + " vertices, but POSITION has " +
                        std::to_string(count));
        assembly.weights().reserve(assembly.weights().size() + count * 4);
        for (std::size_t i = 0; i < count * 4; ++i) {
            const float w = weights.value()[i];
            if (!std::isfinite(w)) return fail("WEIGHTS" + suffix + " of vertex " + std::to_string(i / 4) + " is not finite");
            if (w == 0.0f) continue;  // an unused slot
            if (joints.value()[i] > static_cast<std::uint32_t>(INT_MAX)) return fail("a joint slot is out of range");
            assembly.addWeight({base + static_cast<int>(i / 4), static_cast<int>(joints.value()[i]), w});
        }
        return {};
    }

    Status bindSkins() {
        for (SkinnedShape& pending : skinned_) {
            const tinygltf::Skin& skin = model_.skins[static_cast<std::size_t>(pending.skin)];
            const std::vector<Matrix4>& inverseBinds = inverseBinds_[static_cast<std::size_t>(pending.skin)];
            std::vector<DagNode*> influences;
            std::vector<SkinBind> binds;
            influences.reserve(skin.joints.size());
            binds.reserve(skin.joints.size());
            for (std::size_t j = 0; j < skin.joints.size(); ++j) {
                influences.push_back(made_[static_cast<std::size_t>(skin.joints[j])]);
                binds.push_back({static_cast<int>(j), inverseBinds.empty() ? Matrix4() : inverseBinds[j]});
            }
            // The skin places the mesh; its node's own placement does not.
            Status bound = builder_.addSkin(*pending.shape, std::move(influences), std::move(pending.weights),
                                            pending.where + " with skin " + std::to_string(pending.skin), binds);
            if (!bound) return bound;
        }
        return {};
    }

    const tinygltf::Model& model_;
    GltfAccessors accessors_;
    SkinnedSceneBuilder builder_;
    const ProgressFunction& progress_;
    std::set<int> joints_;
    std::vector<DagNode*> made_;
    std::vector<std::vector<Matrix4>> inverseBinds_;  // per skin; empty: identities
    std::vector<SkinnedShape> skinned_;
    std::set<int> linesAndPoints_;
    bool madeShape_ = false;
};

Result<std::unique_ptr<Scene>> build(Result<LoadedGltf> loaded, const std::string& path, const ProgressFunction& progress) {
    if (!loaded) return loaded.error();
    if (progress) progress(0.5);
    return GltfSceneReader(loaded->model, path, loaded->fileBytes, progress).read();
}

}  // namespace

Result<std::unique_ptr<Scene>> readGltfScene(const std::string& content, const std::string& path, bool binary,
                                             const ProgressFunction& progress) {
    return build(loadGltf(content, path, binary), path, progress);
}

Result<std::unique_ptr<Scene>> readGlbFile(const std::string& path, const ProgressFunction& progress) {
    return build(loadGlbFile(path), path, progress);
}

}  // namespace host
