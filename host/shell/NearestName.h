#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The name among candidates that typed most likely meant, for a "did you
// mean" after a name that matched nothing: the closest by edit distance,
// letters compared without case, counting an insertion, a deletion, a
// changed letter or two neighbours swapped as one edit each; the first of
// equally close ones. None when even the closest is more than a third of
// typed's length away (at least 1, at most 3 edits). For a name shorter
// than 3 letters, or one so long (over 64 bytes) that comparing costs too
// much, only a difference of case counts.
std::optional<std::string> nearestName(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace host
