#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "formats/json/JsonPlace.h"
#include "formats/json/NodeDraft.h"

namespace host {

class Node;
class Scene;
class SkinCluster;

namespace jsonscene {

// Builds the scene a host JSON file describes, as the file writes it: each
// node in file order with its name and type as written, a mesh node a shape
// under any DAG parent, a skin cluster where the file puts it, bound once
// every node is made (its mesh and influences may come after it). Every
// reader of another format goes through SkinnedSceneBuilder, which names
// and orders nodes its own way; a saved scene must read back as it was.
class SceneJsonBuilder {
public:
    SceneJsonBuilder();
    ~SceneJsonBuilder();
    SceneJsonBuilder(const SceneJsonBuilder&) = delete;
    SceneJsonBuilder& operator=(const SceneJsonBuilder&) = delete;

    // Makes the file's node index (the nodes before it made) from its
    // draft, whose members move into the scene; or tells the first problem
    // with it, in the order the format's checks go, and makes nothing. at
    // is the node's place.
    Problem addNode(NodeDraft node, std::size_t index, const JsonPlace& at);
    // Binds each skin cluster to its mesh, influences and weights, in file
    // order, once every node is made; the first problem stops it. nodesAt is
    // the place of the node list.
    Problem bindClusters(const JsonPlace& nodesAt);
    // The scene made. Once only.
    std::unique_ptr<Scene> takeScene();

private:
    // A cluster made but not yet bound, with the members that bind it.
    struct PendingCluster {
        std::size_t index;
        SkinCluster* cluster;
        NodeDraft draft;
    };
    Problem bindCluster(PendingCluster& pending, const JsonPlace& at);

    std::unique_ptr<Scene> scene_;
    std::vector<Node*> made_;  // by file index
    std::vector<PendingCluster> clusters_;
};

}  // namespace jsonscene
}  // namespace host
