#pragma once
#include <string>

#include "scene/SceneComparison.h"

namespace host {

// The scene compared with an earlier version of it in a file: what
// `compare FILE` found, kept by the host for the review page's changes
// view. Plain values, like the comparison itself.
struct FileComparison {
    std::string file;         // the earlier version, as the command named it
    double tolerance = 0.0;   // what counted as no change
    SceneComparison changes;  // the scene is "after", the file "before"
};

}  // namespace host
