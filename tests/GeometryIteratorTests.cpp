// MItGeometry over a whole mesh: the host walks one list of vertex indices
// that it shares between iterators and makes again for a longer mesh, so a
// visit must see exactly its own mesh's vertices whatever was visited
// before it and whatever is visited while it is open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MItGeometry.h"
#include "api/ObjectAccess.h"
#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

host::MeshShape& addPointMesh(host::Scene& scene, const std::string& name, int vertexCount) {
    std::vector<host::Point3> points;
    for (int v = 0; v < vertexCount; ++v) points.push_back({static_cast<float>(v), 0.0f, 0.0f});
    return scene.addMesh(name, nullptr, host::Mesh(std::move(points), {}));
}

// Each visited vertex as index() and as its one-vertex component say it.
struct Visit {
    std::vector<int> indices;
    std::vector<int> components;
};

void step(MItGeometry& it, Visit& visit) {
    visit.indices.push_back(it.index());
    visit.components.push_back(host::ObjectAccess::component(it.component()).vertex);
    it.next();
}

std::vector<int> firstVertices(int count) {
    std::vector<int> vertices;
    for (int v = 0; v < count; ++v) vertices.push_back(v);
    return vertices;
}

TEST(GeometryIteratorTest, AWholeMeshIsVisitedInOrderWhateverWasVisitedBefore) {
    TestHost host(false);
    host.host().replaceScene(std::make_unique<host::Scene>());
    // Shorter and longer than the one before, the same length again, none.
    const int sizes[] = {8, 3, 20, 20, 1, 0, 33};
    std::vector<host::MeshShape*> meshes;
    for (int size : sizes) meshes.push_back(&addPointMesh(host.scene(), "mesh" + std::to_string(meshes.size()), size));

    for (std::size_t i = 0; i < meshes.size(); ++i) {
        SCOPED_TRACE("mesh of " + std::to_string(sizes[i]) + " vertices, visit " + std::to_string(i));
        MStatus status;
        MItGeometry it(host::ObjectAccess::dagPath(*meshes[i]), MObject::kNullObj, &status);
        ASSERT_TRUE(status);
        EXPECT_EQ(it.count(), sizes[i]);
        Visit visit;
        while (!it.isDone()) step(it, visit);
        EXPECT_EQ(visit.indices, firstVertices(sizes[i]));
        EXPECT_EQ(visit.components, firstVertices(sizes[i]));
    }
}

TEST(GeometryIteratorTest, AnOpenVisitKeepsItsVerticesWhileLongerMeshesAreVisitedAndTheSceneChanges) {
    TestHost host(false);
    host.host().replaceScene(std::make_unique<host::Scene>());
    host::MeshShape& small = addPointMesh(host.scene(), "small", 5);
    host::MeshShape& large = addPointMesh(host.scene(), "large", 5000);

    MItGeometry open(host::ObjectAccess::dagPath(small));
    Visit visit;
    step(open, visit);
    {
        MItGeometry longer(host::ObjectAccess::dagPath(large));
        EXPECT_EQ(longer.count(), 5000);
    }
    step(open, visit);
    // The first scene stays alive (held aside) while another one is current.
    std::unique_ptr<host::Scene> aside = host.host().replaceScene(std::make_unique<host::Scene>());
    MItGeometry other(host::ObjectAccess::dagPath(addPointMesh(host.scene(), "other", 9000)));
    EXPECT_EQ(other.count(), 9000);
    while (!open.isDone()) step(open, visit);
    EXPECT_EQ(visit.indices, firstVertices(5));
    EXPECT_EQ(visit.components, firstVertices(5));
}

}  // namespace
}  // namespace skintest
