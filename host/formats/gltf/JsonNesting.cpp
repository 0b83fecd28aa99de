/*
 * Measures bracket nesting in one pass without parsing: the scan counts openings against closings
 * and jumps over strings through afterJsonString.
 */
#include "formats/gltf/JsonNesting.h"

#include <cstring>

namespace host {

const char* afterJsonString(const char* at, const char* end) {
    const char* const start = at;
    for (;;) {
        const auto* quote = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
        if (!quote) return nullptr;
        const char* run = quote;
        while (run > start && run[-1] == '\\') --run;
        // Backslashes pair off, so a quote after two of them closes the string and one after three
        // does not.
        if ((quote - run) % 2 == 0) return quote + 1;
        at = quote + 1;
    }
}

std::size_t jsonNestingDepth(std::string_view text, std::size_t limit) {
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t depth = 0;
    std::size_t deepest = 0;
    while (at < end) {
        const char c = *at++;
        if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) > limit) break;
        } else if (c == ']' || c == '}') {
            // A stray closing bracket stays at zero, where the unsigned count would wrap.
            if (depth > 0) --depth;
        } else if (c == '"') {
            at = afterJsonString(at, end);
            if (!at) break;
        }
    }
    return deepest;
}

}  // namespace host
