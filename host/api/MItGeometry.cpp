#include "MItGeometry.h"

#include <mutex>

#include "api/HostLookup.h"
#include "api/ObjectAccess.h"

namespace {

// The list 0, 1, 2... that a visit of a whole mesh walks, as a visit of a
// component walks the component's list: at least count long, shared by
// every iterator, made again only for a longer mesh or another scene.
std::shared_ptr<const host::VertexSet> everyVertex(int count) {
    static std::mutex guard;
    static std::shared_ptr<const host::VertexSet> kept;
    static const void* keptScene = nullptr;
    const std::lock_guard<std::mutex> lock(guard);
    const void* scene = host::runningScene();
    if (!kept || kept->size() < count || keptScene != scene) {
        kept = std::make_shared<const host::VertexSet>(host::VertexSet::firstOf(count));
        keptScene = scene;
    }
    return kept;
}

}  // namespace

MItGeometry::Opened MItGeometry::open(const MDagPath& path, const MObject& component) {
    Opened opened;
    host::MeshShape* mesh = host::meshOf(path);
    if (!mesh) {
        opened.status = MStatus(MStatus::kInvalidParameter, "the path has no mesh");
        return opened;
    }
    const int vertexCount = mesh->mesh().vertexCount();
    if (component.isNull()) {
        opened.mesh = mesh;
        opened.count = vertexCount;
        opened.vertices = everyVertex(vertexCount);
        opened.indices = opened.vertices->indices().data();
        return opened;
    }
    const auto selected = host::ObjectAccess::component(component);
    if (selected.mesh != mesh) {
        opened.status = MStatus(MStatus::kInvalidParameter, "the component is not on this mesh");
        return opened;
    }
    opened.mesh = mesh;
    std::shared_ptr<const host::VertexSet> vertices =
        selected.vertices ? host::ObjectAccess::sharedVertices(component)
                          : std::make_shared<const host::VertexSet>(std::vector<int>{selected.vertex});
    // Components are checked when selected; vertices beyond the mesh are
    // dropped here all the same, so index() always names a real vertex.
    const auto& indices = vertices->indices();
    if (!indices.empty() && (indices.front() < 0 || indices.back() >= vertexCount)) {
        std::vector<int> kept;
        for (int v : indices)
            if (v >= 0 && v < vertexCount) kept.push_back(v);
        vertices = std::make_shared<const host::VertexSet>(std::move(kept));
    }
    opened.count = vertices->size();
    opened.indices = vertices->indices().data();
    opened.vertices = std::move(vertices);
    return opened;
}

MStatus MItGeometry::doneStatus() { return MStatus(MStatus::kFailure, "the iterator is done"); }
