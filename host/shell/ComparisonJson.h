#pragma once
// compare -json's document, whose members docs/compare-format.md lists.
#include <string>
#include <vector>

#include "scene/MirrorComparison.h"
#include "scene/SceneComparison.h"

namespace host {

// The scene (after) against file (before).
std::string sceneComparisonJson(const SceneComparison& comparison, const std::string& file, double tolerance);

// Each cluster against its mirror image across axis.
std::string mirrorComparisonsJson(const std::vector<MirrorComparison>& comparisons, MirrorAxis axis,
                                  double tolerance);

}  // namespace host
