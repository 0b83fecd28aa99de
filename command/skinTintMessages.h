#pragma once
// What the command tells the user. Every error starts with the module's
// file name, so a message in a long log says where it came from.
//
// The texts are kept letter for letter, odd ones included, because users of
// the host application and their scripts match them: the prefix is
// "skinTint.mll: " on every platform (also where the module is skinTint.so),
// "arguement" keeps its spelling, and the result is "executed1!". Change
// none of them, not even to correct them.
#include <MStatus.h>
#include <MString.h>

#define SKINTINT_PREFIX "skinTint.mll: "

namespace skinTintMessages {
constexpr const char* missingSkinCluster = SKINTINT_PREFIX "must specify skinCluster name";
constexpr const char* missingJoint = SKINTINT_PREFIX "must specify joint name";
constexpr const char* badMode = SKINTINT_PREFIX "3rd arguement must be either 0 or 1. (global/local)";
constexpr const char* badBaseCol = SKINTINT_PREFIX "could not set 4th argument. (float baseCol)";
constexpr const char* jointNotFound = SKINTINT_PREFIX "could not find specified joint on influenced skin cluster";
constexpr const char* nothingSelected = SKINTINT_PREFIX "nothing is selected: select a skinned mesh or some of its vertices";
constexpr const char* noMeshSelected = SKINTINT_PREFIX "the first selected item is not a mesh: ";
constexpr const char* notDeformed = SKINTINT_PREFIX "the selected mesh is not deformed by ";
constexpr const char* executed = "skinTint command executed1!\n";
}  // namespace skinTintMessages

// Shows message through the host's error display; returns the failure.
MStatus failWith(const MString& message);
