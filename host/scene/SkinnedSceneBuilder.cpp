#include "scene/SkinnedSceneBuilder.h"

#include "scene/Scene.h"
#include "scene/SkinPlacement.h"

namespace host {

namespace {

std::string usableNodeName(std::string name, const std::string& fallback) {
    if (name.empty()) return fallback;
    for (char& c : name)
        if (c == '|' || (c != '\0' && static_cast<unsigned char>(c) < 0x20) || c == 0x7f) c = '_';
    return name;
}

}  // namespace

SkinnedSceneBuilder::SkinnedSceneBuilder(std::string path)
    : path_(std::move(path)), scene_(std::make_unique<Scene>()) {}

SkinnedSceneBuilder::~SkinnedSceneBuilder() = default;

Error SkinnedSceneBuilder::at(const std::string& where, const std::string& what) const {
    return fault(where + ": " + what);
}

Error SkinnedSceneBuilder::fault(const std::string& what) const { return fail(path_ + ": " + what); }

DagNode& SkinnedSceneBuilder::addNode(const std::string& fileName, int ordinal, DagNode* parent, bool isJoint,
                                      const Matrix4& local) {
    const std::string name = usableNodeName(fileName, (isJoint ? "joint" : "transform") + std::to_string(ordinal));
    DagNode& node = isJoint ? scene_->addJoint(name, parent) : scene_->addTransform(name, parent);
    node.setLocalMatrix(local);
    return node;
}

DagNode& SkinnedSceneBuilder::addBoneJoint(const std::string& boneName, int ordinal) {
    return scene_->addJoint(usableNodeName(boneName, "bone" + std::to_string(ordinal)));
}

MeshShape& SkinnedSceneBuilder::addShape(DagNode& node, Mesh mesh) {
    return scene_->addMesh(node.name() + "Shape", &node, std::move(mesh));
}

Status SkinnedSceneBuilder::addSkin(MeshShape& shape, std::vector<DagNode*> influences, std::vector<WeightEntry> weights,
                                    const std::string& where, const std::vector<SkinBind>& binds) {
    auto checked =
        SkinWeights::fromEntries(shape.mesh().vertexCount(), static_cast<int>(influences.size()), std::move(weights));
    if (!checked) return at(where, checked.error().message);
    return addSkin(shape, std::move(influences), std::move(checked.value()), where, binds);
}

Status SkinnedSceneBuilder::addSkin(MeshShape& shape, std::vector<DagNode*> influences, SkinWeights weights,
                                    const std::string& where, const std::vector<SkinBind>& binds) {
    if (weights.vertexCount() != shape.mesh().vertexCount() ||
        weights.influenceCount() != static_cast<int>(influences.size()))
        return at(where, "its weights are for another mesh or skin");
    placeBySkin(shape, influences, weights, binds, where);
    skins_.push_back({&shape, std::move(influences), std::move(weights)});
    return {};
}

void SkinnedSceneBuilder::placeBySkin(MeshShape& shape, const std::vector<DagNode*>& influences,
                                      const SkinWeights& weights, const std::vector<SkinBind>& binds,
                                      const std::string& where) {
    if (binds.empty() || !shape.parent()) return;
    // An influence that weighs nothing moves nothing.
    std::vector<char> weighs(influences.size(), 0);
    const auto& slots = weights.rowInfluences();
    const auto& values = weights.rowWeights();
    std::size_t weighing = 0;  // once every influence weighs something, the rest changes nothing
    for (std::size_t e = 0; e < slots.size() && weighing < influences.size(); ++e)
        if (!weighs[slots[e]] && values[e] != 0.0f) {
            weighs[slots[e]] = 1;
            ++weighing;
        }
    std::vector<Matrix4> placements;
    for (const SkinBind& bind : binds)
        if (bind.influence >= 0 && static_cast<std::size_t>(bind.influence) < influences.size() && weighs[bind.influence])
            placements.push_back(influences[bind.influence]->worldMatrix() * bind.matrix);
    const SkinPlacement placement =
        placeSkinnedShape(shape.parent()->worldMatrix(), shape.localMatrix(), placements, shape.mesh());
    switch (placement.outcome) {
        case SkinPlacement::Outcome::Placed: shape.setLocalMatrix(placement.local); break;
        case SkinPlacement::Outcome::Unbound: break;
        case SkinPlacement::Outcome::Disagreeing:
            note(where + ": its skin's joints put it in different places (the file's pose is not its bind pose); "
                         "it is drawn as stored, not posed");
            break;
        case SkinPlacement::Outcome::Unplaceable:
            note(where + ": where its skin puts it is not finite, or its node flattens it; it is drawn as stored, not posed");
            break;
    }
}

void SkinnedSceneBuilder::note(const std::string& what) { scene_->addNote(path_ + ": " + what); }

void SkinnedSceneBuilder::setUpDirection(const Point3& up) { scene_->setUpDirection(up); }

std::unique_ptr<Scene> SkinnedSceneBuilder::build() {
    int ordinal = 0;
    for (PendingSkin& skin : skins_)
        scene_->addSkinCluster("skinCluster" + std::to_string(++ordinal), skin.shape, std::move(skin.influences),
                               std::move(skin.weights));
    skins_.clear();
    return std::move(scene_);
}

}  // namespace host
