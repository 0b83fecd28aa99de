/*
 * Looks up one node and describes each role it has: a place in the DAG, an influence, a mesh or a
 * skin cluster. Clusters hold the links to their geometry and influences, so the opposite
 * direction, from a mesh or joint to its clusters, is found by scanning the scene's nodes. The
 * text is gathered first and printed in one go.
 */
#include <ostream>
#include <sstream>

#include "base/Console.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"

namespace host {

namespace {

void describeMesh(const Scene& scene, const MeshShape& shape, std::ostream& out) {
    const Mesh& mesh = shape.mesh();
    out << "  vertices: " << mesh.vertexCount() << "\n  faces: " << mesh.faceCount()
        << "\n  coloured vertices: " << mesh.coloredVertexCount() << '\n';
    // Compares addresses, not names, so another mesh of the same name is not mistaken for this
    // one.
    for (const auto& node : scene.nodes())
        if (const SkinCluster* cluster = node->asSkinCluster(); cluster && cluster->geometry() == &shape)
            out << "  deformed by: " << cluster->name() << '\n';
}

void describeCluster(const SkinCluster& cluster, std::ostream& out) {
    out << "  deforms: " << (cluster.geometry() ? cluster.geometry()->fullPathName() : "nothing") << '\n';
    out << "  stored weights: " << cluster.weights().entryCount() << '\n';
    out << "  influences (" << cluster.influences().size() << "):\n";
    // The number printed is the position in the influence list, the same index that
    // describeInfluence reports from the joint's side.
    for (std::size_t i = 0; i < cluster.influences().size(); ++i)
        out << "    " << i << "  " << cluster.influences()[i]->name() << "  "
            << cluster.influences()[i]->fullPathName() << '\n';
}

// Where a joint (or any DAG node) drives a skin, and under which index.
void describeInfluence(const Scene& scene, const DagNode& dag, std::ostream& out) {
    for (const auto& node : scene.nodes()) {
        const SkinCluster* cluster = node->asSkinCluster();
        if (!cluster) continue;
        // The scan goes on after a match, so a node would be listed once for each index it holds.
        for (std::size_t i = 0; i < cluster->influences().size(); ++i)
            if (cluster->influences()[i] == &dag) out << "  influence of: " << cluster->name() << " (index " << i << ")\n";
    }
}

}  // namespace

// info NAME: what a node is and holds. A transform shows its mesh's details,
// an influence the clusters it drives.
Status infoCommand(Host& host, const Args& args) {
    if (args.size() != 1) return fail("info: give one node: info NAME");
    auto found = host.scene().find(args[0]);
    if (!found) return fail("info: " + found.error().message);
    Node& node = *found.value();
    std::ostringstream out;
    out << node.name() << " (" << node.typeName() << ")\n";
    if (DagNode* dag = node.asDag()) {
        out << "  path: " << dag->fullPathName() << "\n  children: " << dag->children().size() << '\n';
        describeInfluence(host.scene(), *dag, out);
        if (const MeshShape* shape = dag->meshShape()) {
            // When the node is the shape itself, its path has already been printed above.
            if (shape != dag) out << "  mesh: " << shape->fullPathName() << '\n';
            describeMesh(host.scene(), *shape, out);
        }
    }
    // Tested independently of the DAG part, so neither description rules out the other.
    if (const SkinCluster* cluster = node.asSkinCluster()) describeCluster(*cluster, out);
    printVisible(*host.console().out, out.str());
    return {};
}

}  // namespace host
