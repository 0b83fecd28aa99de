#include "Workbench.h"

#include <vector>

#include "BenchScenes.h"
#include "ReferenceColours.h"
#include "core/Host.h"
#include "scene/Scene.h"
#include "scene/VertexSet.h"

namespace bench {

namespace {

struct HeldColour {
    bool held;
    MColor color;
    bool operator==(const HeldColour& o) const { return held == o.held && (!held || color == o.color); }
};

std::vector<HeldColour> takeColours(host::Mesh& mesh) {
    std::vector<HeldColour> colours(static_cast<std::size_t>(mesh.vertexCount()));
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        colours[static_cast<std::size_t>(v)] = {mesh.hasColor(v), mesh.color(v)};
        mesh.clearColor(v);
    }
    return colours;
}

}  // namespace

std::string Workbench::globalLine() { return std::string("skinTint ") + kClusterName + " " + kShownJoint + " 0"; }

std::string Workbench::localLine() {
    return std::string("skinTint ") + kClusterName + " " + kShownJoint + " 1 " + std::to_string(kGrey);
}

std::string Workbench::useSkinnedGrid(int vertexCount) {
    if (gridVertices_ == vertexCount) return {};
    gridVertices_ = 0;
    requestedNodes_ = 0;
    host::Scene& scene = host_.freshScene();
    buildSkinnedGrid(scene, vertexCount);
    mesh_ = scene.find(kMeshName).value()->asMesh();
    cluster_ = scene.find(kClusterName).value()->asSkinCluster();
    shownInfluence_ = -1;
    for (std::size_t i = 0; i < cluster_->influences().size(); ++i)
        if (cluster_->influences()[i]->name() == kShownJoint) shownInfluence_ = static_cast<int>(i);
    std::string problem = checkAgainstReference();
    if (problem.empty()) gridVertices_ = vertexCount;
    return problem;
}

std::string Workbench::checkAgainstReference() {
    host::Mesh& mesh = mesh_->mesh();
    selectObject(host_.host(), kBodyName);
    if (!host_.run(globalLine())) return "global mode failed: " + host_.lastError();
    const auto byCommand = takeColours(mesh);
    colourGlobally(cluster_->weights(), shownInfluence_, mesh);
    if (takeColours(mesh) != byCommand) return "global mode: the command and the reference loop disagree";

    selectEvenVertices(host_.host(), kMeshName);
    if (!host_.run(localLine())) return "local mode failed: " + host_.lastError();
    const auto byCommandLocally = takeColours(mesh);
    std::vector<int> even;
    for (int v = 0; v < mesh.vertexCount(); v += 2) even.push_back(v);
    colourLocally(cluster_->weights(), shownInfluence_, host::VertexSet(std::move(even)), kGrey, mesh);
    if (takeColours(mesh) != byCommandLocally) return "local mode: the command and the reference loop disagree";
    return {};
}

int Workbench::useManyClusterScene(int nodeCount) {
    if (requestedNodes_ == nodeCount) return sceneNodes_;
    gridVertices_ = 0;
    mesh_ = nullptr;
    cluster_ = nullptr;
    sceneNodes_ = buildManyClusterScene(host_.freshScene(), nodeCount);
    requestedNodes_ = nodeCount;
    return sceneNodes_;
}

}  // namespace bench
