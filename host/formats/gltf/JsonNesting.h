#pragma once
#include <cstddef>
#include <string_view>

namespace host {

// How deep JSON text nests its arrays and objects, counted up to `limit`
// and a level more (it stops there): brackets inside strings do not count.
// A cheap scan to run before a parser that recurses per level, so that a
// file of a few kilobytes of '[' cannot exhaust the stack. Text that is not
// JSON gives some depth; the parser then says what is wrong with it.
std::size_t jsonNestingDepth(std::string_view text, std::size_t limit);

// Where the JSON string whose opening quote is just before `at` ends: just
// after its closing quote (a quote that no odd run of backslashes
// escapes); null when it does not close.
const char* afterJsonString(const char* at, const char* end);

}  // namespace host
