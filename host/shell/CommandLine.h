#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace host {

// Splits a command line into words at white space. Double quotes make one
// word of what they enclose, spaces included ("" is an empty word); a quote
// left open is an error. Nothing else is special.
Result<std::vector<std::string>> splitCommandLine(std::string_view line);

}  // namespace host
