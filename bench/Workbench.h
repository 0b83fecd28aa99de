#pragma once
#include <string>

#include "BenchHost.h"

namespace host {
class MeshShape;
class SkinCluster;
}  // namespace host

namespace bench {

// The host and the scene the benchmarks share. One skinned grid is held at
// a time; asking for another size replaces it, so benchmarks of one size
// run together.
class Workbench {
public:
    BenchHost& host() { return host_; }

    // Makes the skinned grid of vertexCount vertices the scene, and checks
    // on it that the command and the reference loop give the same colours.
    // Returns an empty text, or what went wrong.
    std::string useSkinnedGrid(int vertexCount);
    // Makes a scene of about nodeCount nodes for the cluster search; returns
    // its exact node count.
    int useManyClusterScene(int nodeCount);

    host::MeshShape& gridMesh() { return *mesh_; }
    const host::SkinCluster& gridCluster() { return *cluster_; }
    int shownInfluence() const { return shownInfluence_; }

    static std::string globalLine();
    static std::string localLine();
    static constexpr float kGrey = 0.3f;

private:
    std::string checkAgainstReference();

    BenchHost host_;
    int gridVertices_ = 0;     // the grid in the scene; 0 when there is none
    int requestedNodes_ = 0;   // the cluster scene asked for; 0 when there is none
    int sceneNodes_ = 0;
    host::MeshShape* mesh_ = nullptr;
    const host::SkinCluster* cluster_ = nullptr;
    int shownInfluence_ = -1;
};

}  // namespace bench
