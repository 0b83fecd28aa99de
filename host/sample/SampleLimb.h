#pragma once

namespace host {

class Scene;

// The names a first run uses on the sample.
constexpr const char* kSampleMesh = "limb";
constexpr const char* kSampleCluster = "skinCluster1";
constexpr const char* kSampleJoint = "elbow";  // the middle joint

// Adds a small skinned limb to scene: the transform "limb" with the mesh
// "limbShape", a tube along x, bound by skinCluster1 to the joint chain
// shoulder -> elbow -> wrist. Weights blend smoothly between neighbouring
// joints; elbow's fall from 1 at the elbow to 0 before either end, and a
// patch on top of the forearm has a negative elbow weight (down to -0.7),
// balanced by the wrist, as a slip of the brush would leave it.
void buildSampleLimb(Scene& scene);

}  // namespace host
