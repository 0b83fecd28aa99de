#pragma once
#include <ostream>
#include <string>
#include <string_view>

#include "base/Text.h"

namespace host {

// Where the host prints: results to out, errors and warnings to err.
// Tests point both at string streams.
struct Console {
    std::ostream* out;
    std::ostream* err;
    bool errIsTerminal = false;  // progress shows only on a terminal
};

// Text on the stream as appendVisible shows it, its line breaks kept:
// names and words from a file, in a listing or a message, reach the
// terminal as no control character and no byte that is not UTF-8.
inline void printVisible(std::ostream& stream, std::string_view text) {
    std::string shown;
    appendVisible(shown, text, LineBreaks::Kept);
    stream << shown;
}

// "Error: text" and "Warning: text" lines on the error stream, shown so.
inline void printError(std::ostream& stream, const std::string& text) { printVisible(stream, "Error: " + text + "\n"); }

// Something the user should know that did not stop the work.
inline void warn(const Console& console, const std::string& text) { printVisible(*console.err, "Warning: " + text + "\n"); }

}  // namespace host
