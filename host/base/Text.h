#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/CoreApi.h"

namespace host {

// How much of a text an error message quotes, at most (see quote()).
inline constexpr std::size_t kQuotedLimit = 80;

// The lines of a text, without their line ends ("\n", or "\r\n"); a last
// line without a line end counts, an empty text has none. The views point
// into text.
HOSTCORE_API std::vector<std::string_view> splitLines(std::string_view text);

// The text without white space at either end.
HOSTCORE_API std::string_view trimmed(std::string_view text);

HOSTCORE_API bool isBlank(char c);

// Text from a file or a user, as an error message quotes it: in single
// quotes, control characters and bytes that are not UTF-8 shown as escapes
// (\n, \t, \x01, \xff, \u009b), and text longer than `limit` bytes cut in
// the middle, saying how much was left out; a multi-megabyte token never
// reaches the console whole. What it shows is shown again as it is.
HOSTCORE_API std::string quote(std::string_view text, std::size_t limit = kQuotedLimit);
// The same without the quotes, for messages whose form has none.
HOSTCORE_API std::string visibleText(std::string_view text, std::size_t limit = kQuotedLimit);
// The same, whole, appended to out: for a name in a listing or a line of
// a message, whose line breaks may be kept.
enum class LineBreaks { Escaped, Kept };
HOSTCORE_API void appendVisible(std::string& out, std::string_view text, LineBreaks lineBreaks);

}  // namespace host
