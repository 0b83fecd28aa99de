#pragma once
// compare's report as text for the terminal (docs/compare-format.md shows it).
#include <ostream>
#include <string>
#include <vector>

#include "scene/MirrorComparison.h"
#include "scene/SceneComparison.h"

namespace host {

// The scene (after) against file (before): a block per matched cluster,
// then a line per mesh whose vertex count differs and per mesh or cluster
// in only one of the two.
void printSceneComparison(std::ostream& out, const SceneComparison& comparison, const std::string& file);

// Each cluster against its mirror image.
void printMirrorComparisons(std::ostream& out, const std::vector<MirrorComparison>& comparisons);

// How many vertices a report names of each finding; it counts the rest.
constexpr std::size_t kNamedVertices = 10;

// The axis as a user types it: "x", "y" or "z".
const char* axisName(MirrorAxis axis);

}  // namespace host
