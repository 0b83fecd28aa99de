#pragma once
// Words the host's reports (check, compare) share, so that they say counts
// and numbers alike (lists: shell/ListedText.h).
#include <cstddef>
#include <string>
#include <vector>

#include "base/Result.h"

namespace host {

class Scene;
class SkinCluster;

// The shortest text that reads back as the same number.
std::string numberText(double value);

// "1 vertex", "3 vertices".
std::string counted(std::size_t count, const char* one, const char* many);

// The skin clusters a command names, each once, in the order named; every
// cluster of the scene, in scene order, when none is named. Errors start
// with "command: ". An empty scene is an error either way.
Result<std::vector<const SkinCluster*>> namedClusters(const Scene& scene, const std::vector<std::string>& names,
                                                      const std::string& command);

}  // namespace host
