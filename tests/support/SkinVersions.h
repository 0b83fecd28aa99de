#pragma once
// Two versions of a small character whose skins differ in every way a
// comparison tells apart, for the tests of compare and of what comes of it.
#include <string>
#include <vector>

#include "scene/Scene.h"

namespace skintest {

// Weights made from entries, failing the test where they do not hold together.
host::SkinWeights skinWeights(int vertexCount, int influenceCount, std::vector<host::WeightEntry> entries);

// A mesh of vertexCount points and one triangle under a transform named name.
host::MeshShape& addMesh(host::Scene& scene, const std::string& name, int vertexCount);

// A skin of one joint that weighs every vertex fully.
void addRigidSkin(host::Scene& scene, const std::string& cluster, host::MeshShape& mesh, const std::string& joint);

// Two versions of a character. The body's skin, from the earlier to the
// later: vertices 1 and 2 move weight from a to b, vertex 3 gives half of c
// to the added joint new, vertex 4 gives the removed joint old's weight to
// c, vertex 5 moves by less than the tolerance, vertex 6 loses an eighth.
// The leg gains a vertex; the earlier hat gives way to a wing, whose skin
// cluster has the hat's cluster's name.
void buildVersion(host::Scene& scene, bool later);

}  // namespace skintest
