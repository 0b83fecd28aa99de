#include "import/AssimpGuards.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <vector>

#include "import/ColladaGuard.h"
#include "import/PlyHeaderGuard.h"
#include "io/FileText.h"

namespace host {

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        lines.push_back(text.substr(0, newline));
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

// Whether text, from its start, is the word (followed by a blank or nothing).
bool startsWithWord(std::string_view text, std::string_view word) {
    return text.substr(0, word.size()) == word && (text.size() == word.size() || isSpace(text[word.size()]));
}

std::string_view withoutLeadingBlanks(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::u8path(path).extension().u8string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Assimp's SMD reader reads the nodes section up to a line that begins with
// "end"; at the end of the file, or at a NUL byte, where it takes the file
// to end, it reads on for ever (a 205-byte file from fuzzImport). Assimp
// takes a file for SMD by its name.
Status checkSmdNodesEnd(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension != ".smd" && extension != ".vta") return {};
    auto text = readFileText(path);
    if (!text) return text.error();
    const std::string_view content = std::string_view(text.value()).substr(0, text->find('\0'));
    bool inNodes = false;
    for (std::string_view line : linesOf(content)) {
        if (!inNodes)
            inNodes = startsWithWord(withoutLeadingBlanks(line), "nodes");
        else if (startsWithWord(line, "end"))
            inNodes = false;
    }
    if (inNodes) return fail("the SMD nodes section has no end line");
    return {};
}

// Assimp's MD5 reader copies each quoted text into a fixed buffer of 1024
// bytes, and reads past the line where a text it expects is not quoted on
// it. fuzzImport found three overflows of the heap under AddressSanitizer:
// 'shader "s' leaving its quote open (278 bytes), a joint line without a
// quoted name, and a shader named without quotes; a name of 2000 bytes
// overflows the buffer too. Assimp takes a file for MD5 by its name.
constexpr std::size_t kLongestMd5Text = 1000;

Status checkMd5Line(std::string_view line, bool needsQuotedText) {
    const auto quotes = static_cast<std::size_t>(std::count(line.begin(), line.end(), '"'));
    if (quotes % 2 != 0) return fail("opens a quote it does not close");
    if (needsQuotedText && quotes == 0) return fail("gives its name without quotes");
    for (std::size_t open = line.find('"'); open != std::string_view::npos; open = line.find('"', open + 1)) {
        const std::size_t close = line.find('"', open + 1);
        if (close - open - 1 > kLongestMd5Text)
            return fail("quotes a text longer than " + std::to_string(kLongestMd5Text) + " bytes");
        open = close;
    }
    return {};
}

Status checkMd5Text(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension != ".md5mesh" && extension != ".md5anim" && extension != ".md5camera") return {};
    auto text = readFileText(path);
    if (!text) return text.error();
    // Assimp takes a NUL byte for the end of a line and reads on with what
    // it skipped missing ('numweights' cut by one: a null pointer read).
    if (text->find('\0') != std::string::npos) return fail("the MD5 file holds a NUL byte");
    const std::vector<std::string_view> lines = linesOf(text.value());
    bool inNamedList = false;  // joints of a mesh, hierarchy of an animation: one quoted name a line
    bool jointsCounted = false, jointsListed = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = withoutLeadingBlanks(lines[i]);
        const bool opensList = startsWithWord(line, "joints") || startsWithWord(line, "hierarchy") ||
                               line.substr(0, 7) == "joints{" || line.substr(0, 10) == "hierarchy{";
        const bool closesList = line.find('}') != std::string_view::npos;
        const bool blank = line.find_first_not_of(" \t\r") == std::string_view::npos;
        const bool needsQuotedText = startsWithWord(line, "shader") || startsWithWord(line, "commandline") ||
                                     (inNamedList && !closesList && !blank);
        if (Status fine = checkMd5Line(line, needsQuotedText); !fine)
            return fail("line " + std::to_string(i + 1) + " of the MD5 file " + fine.error().message);
        if (opensList) inNamedList = !closesList;
        else if (closesList) inNamedList = false;
        jointsListed = jointsListed || opensList;
        jointsCounted = jointsCounted || (startsWithWord(line, "numJoints") && !startsWithWord(line, "numJoints 0"));
    }
    // Without the list Assimp reads the joints the counts promise from a
    // null pointer (a 'joints' keyword spoiled by fuzzImport).
    if (jointsCounted && !jointsListed) return fail("the MD5 file counts joints but lists none");
    return {};
}

}  // namespace

Status refuseWhatAssimpMishandles(const std::string& path) {
    for (auto check : {checkPlyHeader, checkSmdNodesEnd, checkMd5Text, checkColladaAccessors})
        if (Status safe = check(path); !safe) return safe;
    return {};
}

}  // namespace host
