#pragma once
#include <ostream>
#include <string>
#include <string_view>

#include "base/Result.h"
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

// An error as printError shows it; work the user cancelled as
// "Cancelled: what it was doing", which is no fault.
inline void printFailure(std::ostream& stream, const Error& error) {
    if (error.kind == ErrorKind::Cancelled)
        printVisible(stream, "Cancelled: " + error.message + "\n");
    else
        printError(stream, error.message);
}

// Something the user should know that did not stop the work.
inline void warn(const Console& console, const std::string& text) { printVisible(*console.err, "Warning: " + text + "\n"); }

}  // namespace host
