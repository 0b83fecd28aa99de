/*
 * One pass with two flags: quoted makes blanks literal, and inWord records that a word has begun,
 * even one that has no characters yet.
 */
#include "shell/CommandLine.h"

#include "base/Text.h"

namespace host {

Result<std::vector<std::string>> splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = true;
            // Set at the quote itself, so "" still yields an empty word; ab"c d"e gives the single
            // word abc de.
            inWord = true;
        } else if (isBlank(c)) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return fail("a double quote is not closed in: " + std::string(line));
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace host
