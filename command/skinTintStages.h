#pragma once
// The three stages of one skinTint invocation and the working state they
// share. The state lives in doIt's locals, for one call only.
#include <MArgList.h>
#include <MDagPath.h>
#include <MFloatArray.h>
#include <MFnMesh.h>
#include <MFnSkinCluster.h>
#include <MIntArray.h>
#include <MObject.h>
#include <MStatus.h>
#include <MString.h>

struct skinTintArguments {
    MString skinClusterName;
    MString jointName;
    int localMode = 0;      // 0 global (whole mesh), 1 local (selected vertices)
    float baseCol = -1.0f;  // grey for zero-weight vertices; -1 when not given
};

// What the lookup stage finds for the colouring stage.
struct skinTintTarget {
    MDagPath node;       // the first selected item: the mesh to colour
    MObject component;   // its selected vertices (the null object: all)
    MFnMesh meshFn;
    MFnSkinCluster skinCluster;
    int jointIndex = -1;  // the joint's influence index
};

// Stage 1: reads and checks the positional arguments. On failure the
// message has been shown and the failing status is returned.
MStatus readArguments(const MArgList& args, skinTintArguments& arguments, MStatus& stat);

// Stage 2: takes the mesh from the selection, finds the skin cluster by
// name among all nodes and the joint among its influences.
MStatus lookUpInfluence(const skinTintArguments& arguments, skinTintTarget& target);

// Stage 3: reads the joint's weight on each visited vertex and sets the
// colours of the kept ones in one call. Changes nothing when it fails.
MStatus colourVertices(const skinTintArguments& arguments, skinTintTarget& target, MFloatArray& weightList,
                       MIntArray& vertList);
