#include "formats/fbx/FbxSceneReader.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/Cancellation.h"
#include "base/Text.h"
#include "formats/fbx/FbxArrays.h"
#include "formats/fbx/FbxBinaryParser.h"
#include "formats/fbx/FbxGeometry.h"
#include "formats/fbx/FbxObjectGraph.h"
#include "formats/fbx/FbxTextParser.h"
#include "formats/fbx/FbxTransform.h"
#include "scene/HierarchyOrder.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SkinnedSceneBuilder.h"

namespace host {

namespace {

using fbx::FbxDocument;
using fbx::FbxNode;
using fbx::FbxObject;
using fbx::FbxObjectGraph;

// The skins of one shape, with where each geometry's points start in it.
struct SkinnedShape {
    MeshShape* shape;
    struct Part {
        std::size_t skin;  // object index
        int base;
        int pointCount;
    };
    std::vector<Part> parts;
};

class FbxSceneReader {
public:
    FbxSceneReader(const FbxDocument& document, FbxObjectGraph graph, const std::string& path, fbx::FbxBudget& budget,
                   const ProgressFunction& progress)
        : document_(document), graph_(std::move(graph)), path_(path), builder_(path), budget_(budget), lists_(budget),
          progress_(progress) {}

    Result<std::unique_ptr<Scene>> read() {
        for (const std::string& note : graph_.notes) builder_.note(note);
        auto up = readUpDirection();
        if (!up) return up.error();
        builder_.setUpDirection(up.value());
        findJoints();
        decodeAhead();
        Status built = makeModels();
        if (built) built = bindSkins();
        if (!built) return built.error();
        return builder_.build();
    }

private:
    bool sixOne() const { return document_.version < 7000; }

    std::string describe(std::size_t object) const {
        const FbxObject& o = graph_.objects[object];
        return std::string(o.type) + " '" + fbx::printableName(o.name) + "' at " + (document_.text ? "line " : "byte ") +
               std::to_string(o.node->position);
    }

    // GlobalSettings' UpAxis (0, 1, 2 for X, Y, Z) and UpAxisSign (1 or -1).
    Result<Point3> readUpDirection() const {
        const FbxNode* settings = document_.node("GlobalSettings");
        if (!settings)
            if (const FbxNode* objects = document_.node("Objects")) settings = objects->child("GlobalSettings");
        if (!settings) return Point3{0, 1, 0};
        const fbx::FbxProperties properties(*settings);
        auto axis = properties.integer("UpAxis", 1);
        auto sign = properties.integer("UpAxisSign", 1);
        if (!axis || !sign) return builder_.at("GlobalSettings", (axis ? sign : axis).error().message);
        if (axis.value() < 0 || axis.value() > 2 || (sign.value() != 1 && sign.value() != -1))
            return builder_.at("GlobalSettings", "UpAxis " + std::to_string(axis.value()) + " with sign " +
                                                     std::to_string(sign.value()) + " is no axis");
        float up[3] = {0, 0, 0};
        up[axis.value()] = static_cast<float>(sign.value());
        return Point3{up[0], up[1], up[2]};
    }

    // Nodes that a skin uses are joints.
    void findJoints() {
        for (std::size_t o = 0; o < graph_.objects.size(); ++o) {
            if (!isCluster(o)) continue;
            for (std::size_t bone : graph_.childrenOf(o, "Model")) joints_.insert(bone);
        }
    }

    bool isCluster(std::size_t object) const {
        const FbxObject& o = graph_.objects[object];
        return o.type == "Deformer" && o.subclass == "Cluster";
    }

    // The large lists the scene takes, decoded at once: every mesh
    // geometry's points and polygons, every cluster's indexes and weights
    // (each as it will be read: a geometry under its first model).
    void decodeAhead() {
        for (std::size_t o = 0; o < graph_.objects.size(); ++o) {
            const FbxObject& object = graph_.objects[o];
            const bool mesh = sixOne() ? object.type == "Model" && object.subclass == "Mesh"
                                       : object.type == "Geometry" && object.subclass == "Mesh" &&
                                             graph_.firstParentOf(o, "Model") != FbxObjectGraph::kRoot;
            if (!mesh || !fbx::emptyGeometryReason(*object.node).empty()) continue;
            fbx::addGeometryLists(*object.node, lists_);
            for (std::size_t skin : skinsOf(o))
                for (std::size_t cluster : clustersOf(skin)) {
                    const FbxNode& node = *graph_.objects[cluster].node;
                    const FbxNode* indexes = node.child("Indexes");
                    const FbxNode* weights = node.child("Weights");
                    if (indexes) lists_.addIntegers(*indexes);
                    if (weights) lists_.addNumbers(*weights);
                }
        }
        lists_.decode();
    }

    // A model's mesh geometries: linked Geometry objects in FBX 7, the
    // model itself in FBX 6. Each geometry, skin and cluster is read once,
    // under the first object of its kind it is linked to (a skin deforms
    // one geometry, a cluster belongs to one skin), so that no link makes
    // the reader decode an array twice; a geometry that several models
    // share stands under the first.
    std::vector<std::size_t> geometriesOf(std::size_t model) {
        if (sixOne()) {
            if (graph_.objects[model].subclass == "Mesh") return {model};
            return {};
        }
        std::vector<std::size_t> own;
        for (std::size_t geometry : graph_.childrenOf(model, "Geometry", "Mesh")) {
            const std::size_t first = graph_.firstParentOf(geometry, "Model");
            if (first == model) {
                own.push_back(geometry);
            } else {
                builder_.note(describe(geometry) + ": several models share it; its shape stands under the first, '" +
                              fbx::printableName(graph_.objects[first].name) + "', only");
            }
        }
        return own;
    }

    std::vector<std::size_t> skinsOf(std::size_t geometry) const {
        std::vector<std::size_t> own;
        for (std::size_t skin : graph_.childrenOf(geometry, "Deformer", "Skin"))
            if (graph_.firstParentOf(skin, sixOne() ? "Model" : "Geometry") == geometry) own.push_back(skin);
        return own;
    }

    std::vector<std::size_t> clustersOf(std::size_t skin) const {
        std::vector<std::size_t> own;
        for (std::size_t cluster : graph_.childrenOf(skin, "Deformer", "Cluster"))
            if (graph_.firstParentOf(cluster, "Deformer", "Skin") == skin) own.push_back(cluster);
        return own;
    }

    Status makeModels() {
        std::vector<std::size_t> models;
        std::unordered_map<std::size_t, int> modelIndex;
        for (std::size_t o = 0; o < graph_.objects.size(); ++o) {
            if (graph_.objects[o].type != "Model") continue;
            modelIndex.emplace(o, static_cast<int>(models.size()));
            models.push_back(o);
        }
        std::vector<std::size_t> parentOf(models.size());
        for (std::size_t m = 0; m < models.size(); ++m) parentOf[m] = chooseParent(models[m]);
        std::vector<std::vector<int>> children(models.size());
        for (std::size_t m = 0; m < models.size(); ++m)
            for (std::size_t child : graph_.childrenOf(models[m], "Model"))
                if (parentOf[static_cast<std::size_t>(modelIndex.at(child))] == models[m])
                    children[m].push_back(modelIndex.at(child));
        auto hierarchy = parentsFirstOrder(children, [&](int m) { return describe(models[static_cast<std::size_t>(m)]); });
        if (!hierarchy) return builder_.fault(hierarchy.error().message);

        const fbx::FbxPropertyTemplate modelTemplate(fbx::propertyTemplate(document_, "Model"));
        std::vector<DagNode*> made(models.size(), nullptr);
        for (std::size_t step = 0; step < hierarchy->order.size(); ++step) {
            const int m = hierarchy->order[step];
            const std::size_t object = models[static_cast<std::size_t>(m)];
            const FbxObject& model = graph_.objects[object];
            auto placement = fbx::modelPlacement(fbx::FbxProperties(*model.node, &modelTemplate));
            if (!placement) return builder_.at(describe(object), placement.error().message);
            const int parent = hierarchy->parents[static_cast<std::size_t>(m)];
            DagNode& dag = builder_.addNode(model.name, m, parent < 0 ? nullptr : made[static_cast<std::size_t>(parent)],
                                            joints_.count(object) != 0, placement->local);
            made[static_cast<std::size_t>(m)] = &dag;
            modelNodes_.emplace(object, &dag);
            Status shaped = makeShape(object, dag, placement->geometric);
            if (!shaped) return shaped;
            if (progress_) progress_(0.3 + 0.6 * static_cast<double>(step + 1) / static_cast<double>(models.size()));
            if (cancellation().requested()) return cancelledError("reading " + quote(path_));
        }
        return {};
    }

    // The model a model stands under (or the root): the first it is linked
    // to, as the file lists the links. Links to more, or to itself, are
    // left out with a note.
    std::size_t chooseParent(std::size_t model) {
        std::vector<std::size_t> parents;
        bool selfLinked = false;
        for (std::size_t parent : graph_.parents[model]) {
            if (parent == model) {
                selfLinked = true;
            } else if (parent == FbxObjectGraph::kRoot || graph_.objects[parent].type == "Model") {
                parents.push_back(parent);
            }
        }
        if (selfLinked) builder_.note(describe(model) + ": it is linked to itself as its parent; that link is left out");
        if (parents.empty()) return FbxObjectGraph::kRoot;
        if (parents.size() > 1) {
            std::string others;
            for (std::size_t p = 1; p < parents.size(); ++p) others += (p > 1 ? ", " : "") + nameOf(parents[p]);
            builder_.note(describe(model) + ": it is linked to " + std::to_string(parents.size()) +
                          " parents; it stands under the first, " + nameOf(parents.front()) + ", not under " + others);
        }
        return parents.front();
    }

    std::string nameOf(std::size_t object) const {
        return object == FbxObjectGraph::kRoot ? "the scene's root" : "'" + fbx::printableName(graph_.objects[object].name) + "'";
    }

    Status makeShape(std::size_t model, DagNode& dag, const Matrix4& geometric) {
        const std::vector<std::size_t> geometries = geometriesOf(model);
        if (geometries.empty()) return {};
        MeshAssembly assembly;
        SkinnedShape skinned{nullptr, {}};
        std::vector<std::size_t> shown;
        for (std::size_t geometry : geometries) {
            const FbxNode& node = *graph_.objects[geometry].node;
            if (const std::string empty = fbx::emptyGeometryReason(node); !empty.empty()) {
                leaveOut(geometry, empty);
                continue;
            }
            const int base = assembly.pointCount();
            const int faces = assembly.faceCount();
            auto appended = fbx::appendGeometry(node, lists_, assembly, budget_);
            if (!appended) return builder_.at(describe(geometry), appended.error().message);
            if (assembly.faceCount() == faces) {
                leaveOut(geometry, "none of its polygons has three corners");
                continue;  // its points stay, unused: the mesh draws its faces only
            }
            shown.push_back(geometry);
            if (appended->cornerColorsSkipped)
                builder_.note(describe(geometry) + ": its vertex colours are given per polygon corner, which a vertex "
                                                   "cannot hold; they are left out");
            for (std::size_t skin : skinsOf(geometry))
                skinned.parts.push_back({skin, base, appended->pointCount});
        }
        if (shown.empty()) return {};
        auto mesh = assembly.takeMesh();
        if (!mesh) return builder_.at(describe(shown.front()), mesh.error().message);
        MeshShape& shape = builder_.addShape(dag, std::move(mesh.value()));
        shape.setLocalMatrix(geometric);
        if (skinned.parts.empty()) return {};
        skinned.shape = &shape;
        skinned_.push_back(std::move(skinned));
        return {};
    }

    // A geometry with nothing to draw, and its skins, are left out.
    void leaveOut(std::size_t geometry, const std::string& reason) {
        const bool skinned = !skinsOf(geometry).empty();
        builder_.note(describe(geometry) + ": " + reason + "; it is left out" + (skinned ? ", and its skin with it" : ""));
    }

    // One skin cluster per shape, numbered in the order of their skins in
    // the file; a shape whose geometries bring several skins gets them as
    // one, bones merged in first-seen order.
    Status bindSkins() {
        std::stable_sort(skinned_.begin(), skinned_.end(), [](const SkinnedShape& a, const SkinnedShape& b) {
            return a.parts.front().skin < b.parts.front().skin;
        });
        for (const SkinnedShape& skinned : skinned_) {
            std::vector<DagNode*> influences;
            std::unordered_map<std::size_t, int> influenceOfBone;
            std::vector<WeightEntry> weights;
            std::vector<SkinBind> binds;
            for (const SkinnedShape::Part& part : skinned.parts) {
                for (std::size_t cluster : clustersOf(part.skin)) {
                    const std::size_t before = weights.size();
                    auto influence = readCluster(cluster, part, influences, influenceOfBone, weights);
                    if (!influence) return influence.error();
                    const bool weighs = weights.size() > before;
                    Status bind = readClusterBind(cluster, influence.value(), weighs, skinned.shape->localMatrix(), binds);
                    if (!bind) return bind;
                }
            }
            Status bound = builder_.addSkin(*skinned.shape, std::move(influences), std::move(weights),
                                            describe(skinned.parts.front().skin), binds);
            if (!bound) return bound;
        }
        return {};
    }

    // A cluster's bind. Its TransformLink is the bone's world matrix at
    // bind; its Transform, as files store it, the mesh's placement in that
    // bone's space at bind (TransformLink^-1 * the mesh's world then), so
    // that each cluster of a mesh stores its own Transform while
    // TransformLink * Transform is the one world matrix of the mesh at bind.
    // The skin puts the mesh's points at boneWorld * TransformLink^-1 *
    // that world, which is boneWorld * Transform (TransformLink, checked
    // like any matrix of the file, cancels), after the geometric transform
    // (the shape's own matrix). A cluster without the two places nothing,
    // nor does one whose matrix flattens space (all zeros, as some writers
    // leave them): the mesh is placed by the other clusters, or without
    // them by its node, with a note where the cluster weighs anything.
    Status readClusterBind(std::size_t cluster, int influence, bool weighs, const Matrix4& geometric,
                           std::vector<SkinBind>& binds) {
        const FbxNode& node = *graph_.objects[cluster].node;
        const FbxNode* sources[2] = {node.child("Transform"), node.child("TransformLink")};
        if (!sources[0] || !sources[1]) return {};
        Matrix4 matrices[2];
        for (int i = 0; i < 2; ++i) {
            const std::string name(sources[i]->name);
            auto numbers = lists_.takeNumbers(*sources[i]);
            if (!numbers) return builder_.at(describe(cluster), name + ": " + numbers.error().message);
            if (numbers->size() != 16)
                return builder_.at(describe(cluster),
                                   name + ": it holds " + std::to_string(numbers->size()) + " numbers, not a 4x4 matrix's 16");
            for (std::size_t k = 0; k < 16; ++k) matrices[i].m[k] = static_cast<float>(numbers.value()[k]);
            if (!matrices[i].isFinite()) return builder_.at(describe(cluster), name + ": it is not finite as floats");
        }
        for (int i = 0; i < 2; ++i) {
            if (matrices[i].affineInverse()) continue;
            if (weighs)
                builder_.note(describe(cluster) + ": its " + std::string(sources[i]->name) +
                              " is singular (it flattens space), so the cluster cannot place the mesh; the mesh stands "
                              "where the skin's other clusters put it, or without them where its node does");
            return {};
        }
        binds.push_back({influence, matrices[0] * geometric});
        return {};
    }

    // The cluster's weights; its bone's place among the influences.
    Result<int> readCluster(std::size_t cluster, const SkinnedShape::Part& part, std::vector<DagNode*>& influences,
                            std::unordered_map<std::size_t, int>& influenceOfBone, std::vector<WeightEntry>& weights) {
        const std::string where = describe(cluster);
        const std::vector<std::size_t> bones = graph_.childrenOf(cluster, "Model");
        if (bones.empty()) return builder_.at(where, "no Model is linked to it as its bone");
        const auto [it, added] = influenceOfBone.emplace(bones.front(), static_cast<int>(influences.size()));
        if (added) influences.push_back(modelNodes_.at(bones.front()));
        const int influence = it->second;

        const FbxNode& node = *graph_.objects[cluster].node;
        const FbxNode* indexesNode = node.child("Indexes");
        const FbxNode* weightsNode = node.child("Weights");
        if (!indexesNode && !weightsNode) return influence;  // a bone that weighs nothing
        if (!indexesNode || !weightsNode) return builder_.at(where, "it has Indexes or Weights but not both");
        auto indexes = lists_.takeIntegers(*indexesNode);
        if (!indexes) return builder_.at(where, "Indexes: " + indexes.error().message);
        const std::uint64_t declared = fbx::declaredItems(*weightsNode);
        if (indexes->size() != declared)
            return builder_.at(where, "it has " + std::to_string(indexes->size()) + " Indexes but " +
                                          std::to_string(declared) + " Weights");
        auto values = lists_.takeNumbers(*weightsNode);
        if (!values) return builder_.at(where, "Weights: " + values.error().message);
        // The entries of all clusters gather in one list: it grows by
        // doubling, not by each cluster's share.
        const std::size_t needed = weights.size() + indexes->size();
        if (needed > weights.capacity()) {
            const std::size_t grown = std::max(needed, 2 * weights.capacity());
            if (Status room = budget_.claimItems<WeightEntry>(grown); !room) return builder_.at(where, room.error().message);
            weights.reserve(grown);
        }
        for (std::size_t i = 0; i < indexes->size(); ++i) {
            const std::int32_t point = indexes.value()[i];
            if (point < 0 || point >= part.pointCount)
                return builder_.at(where, "Indexes: item " + std::to_string(i) + " is control point " + std::to_string(point) +
                                              ", but the geometry has " + std::to_string(part.pointCount));
            const auto weight = static_cast<float>(values.value()[i]);
            if (!std::isfinite(weight))
                return builder_.at(where, "Weights: item " + std::to_string(i) + " is not finite as a float");
            if (weight != 0.0f) weights.push_back({part.base + point, influence, weight});
        }
        return influence;
    }

    const FbxDocument& document_;
    FbxObjectGraph graph_;
    const std::string& path_;
    SkinnedSceneBuilder builder_;
    fbx::FbxBudget& budget_;
    fbx::FbxDecodedLists lists_;
    const ProgressFunction& progress_;
    std::unordered_set<std::size_t> joints_;
    std::unordered_map<std::size_t, DagNode*> modelNodes_;
    std::vector<SkinnedShape> skinned_;
};

}  // namespace

Result<std::unique_ptr<Scene>> readFbxScene(std::string_view content, const std::string& path,
                                            const ProgressFunction& progress) {
    fbx::FbxBudget budget(content.size());
    const bool binary = content.substr(0, 18) == "Kaydara FBX Binary";
    auto document = binary ? fbx::parseBinaryFbx(content, path, budget) : fbx::parseTextFbx(content, path, budget);
    if (!document) return document.error();
    if (progress) progress(0.2);
    if (cancellation().requested()) return cancelledError("reading " + quote(path));
    auto graph = fbx::readObjectGraph(document.value(), path, budget);
    if (!graph) return graph.error();
    if (progress) progress(0.3);
    if (cancellation().requested()) return cancelledError("reading " + quote(path));
    return FbxSceneReader(document.value(), std::move(graph.value()), path, budget, progress).read();
}

}  // namespace host
