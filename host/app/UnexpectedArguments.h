#pragma once
#include <string>
#include <vector>

namespace host {

// What skinhost says of the words of its command line that it had no place
// for (words, in order), given its options' names ("--png", "-c"): for each
// word that looks like an option, that it is none, with the nearest option
// when one is near ("--pgn" is "--png" mistyped); when no word looks like
// an option, that they were not expected, one scene being all it reads.
// One line each, without a line end after the last.
std::string unexpectedArgumentsMessage(const std::vector<std::string>& words, const std::vector<std::string>& options);

}  // namespace host
