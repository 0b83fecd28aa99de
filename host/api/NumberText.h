#pragma once
#include <optional>
#include <string_view>

namespace host {

// Strict readers for numbers typed by a user: the whole text must be the
// number, with no spaces, no hexadecimal and no "nan" or "inf".
std::optional<int> parseInt(std::string_view text);
std::optional<double> parseFiniteDouble(std::string_view text);

}  // namespace host
