#pragma once
#include <string>

namespace host {

// Where the extension module finds the programs and modules it runs: the
// file named name beside the extension module itself, as an installed copy
// holds them, or else in the build's bin folder, where the build puts them.
// The first that exists; the build's when neither does, so that a message
// names where it should be.
std::string companionFile(const std::string& name);

}  // namespace host
