#include "scene/MirroredJointName.h"

#include <cstddef>

namespace host {

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isUpper(c) || isLower(c); }
char lowered(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

bool isSideLetter(char c) { return lowered(c) == 'l' || lowered(c) == 'r'; }
char otherSideLetter(char c) {
    switch (c) {
        case 'L': return 'R';
        case 'R': return 'L';
        case 'l': return 'r';
        default: return 'l';
    }
}

// Where "_L" or "_R" stands at the end or before a character that is not
// a letter; npos when nowhere.
std::size_t sideSuffixAt(std::string_view name) {
    for (std::size_t i = 0; i + 1 < name.size(); ++i)
        if (name[i] == '_' && isSideLetter(name[i + 1]) && (i + 2 == name.size() || !isLetter(name[i + 2])))
            return i + 1;
    return std::string_view::npos;
}

bool hasSidePrefix(std::string_view name) { return name.size() >= 2 && isSideLetter(name[0]) && name[1] == '_'; }

bool sameLettersIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lowered(text[i]) != lower[i]) return false;
    return true;
}

// A word starts at i: the name starts there, or a character that is not a
// letter comes before, or a capital after a small letter (camel case).
bool startsWord(std::string_view name, std::size_t i) {
    return i == 0 || !isLetter(name[i - 1]) || (isUpper(name[i]) && isLower(name[i - 1]));
}
bool endsWord(std::string_view name, std::size_t end) {
    return end == name.size() || !isLetter(name[end]) || (isUpper(name[end]) && isLower(name[end - 1]));
}

// word ("left" or "right") written in the case of the text it replaces:
// all capitals, a capital first, or small letters.
std::string inCaseOf(std::string_view replaced, std::string_view word) {
    bool allUpper = true;
    for (char c : replaced) allUpper = allUpper && isUpper(c);
    std::string written(word);
    for (std::size_t i = 0; i < written.size(); ++i)
        if (allUpper || (i == 0 && isUpper(replaced[0]))) written[i] = static_cast<char>(written[i] - 'a' + 'A');
    return written;
}

// The name with its first "left" or "right" word swapped; empty when it has none.
std::string swapSideWord(std::string_view name) {
    static constexpr std::string_view kWords[2][2] = {{"left", "right"}, {"right", "left"}};
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!startsWord(name, i)) continue;
        for (const auto& [word, other] : kWords) {
            const std::string_view text = name.substr(i, word.size());
            if (!sameLettersIgnoringCase(text, word) || !endsWord(name, i + word.size())) continue;
            return std::string(name.substr(0, i)) + inCaseOf(text, other) + std::string(name.substr(i + word.size()));
        }
    }
    return {};
}

}  // namespace

std::string mirroredJointName(std::string_view name) {
    std::string mirrored(name);
    if (const std::size_t at = sideSuffixAt(name); at != std::string_view::npos) {
        mirrored[at] = otherSideLetter(name[at]);
        return mirrored;
    }
    if (hasSidePrefix(name)) {
        mirrored[0] = otherSideLetter(name[0]);
        return mirrored;
    }
    std::string swapped = swapSideWord(name);
    return swapped.empty() ? mirrored : swapped;
}

}  // namespace host
