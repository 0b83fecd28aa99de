#include "formats/fbx/FbxTextParser.h"

#include <limits>
#include <optional>
#include <utility>

#include "base/NumberText.h"

namespace host::fbx {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isSpace(char c) { return isBlank(c) || c == '\n'; }
// Where a bare token (a number or a word) ends.
bool endsToken(char c) { return isSpace(c) || c == ',' || c == '{' || c == '}' || c == ';' || c == '"' || c == ':'; }
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '|' ||
           c == '-' || c == '.';
}

// The non-finite numbers as writers spell them: 1.#INF, -1.#IND, 1.#QNAN
// (Microsoft's C library, sometimes with digits after), inf, nan. Some
// files hold them in properties that nobody reads.
std::optional<double> nonFiniteNumber(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    if (!token.empty() && (token.front() == '-' || token.front() == '+')) token.remove_prefix(1);
    std::string word(token);
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (word.rfind("1.#", 0) == 0) {
        word.erase(0, 3);
        while (!word.empty() && word.back() >= '0' && word.back() <= '9') word.pop_back();
    }
    double value = 0;
    if (word == "inf" || word == "infinity") {
        value = std::numeric_limits<double>::infinity();
    } else if (word == "nan" || word == "ind" || word == "qnan" || word == "snan") {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// How many numbers make a list kept as text (see readValues).
constexpr std::size_t kListAfter = 16;

class TextParser {
public:
    TextParser(std::string_view content, const std::string& path, FbxBudget& budget)
        : text_(content), path_(path), budget_(budget) {}

    Result<FbxDocument> parse() {
        Status read = readNodes();
        if (read) read = readVersion();
        if (!read) {
            // A file of a version the host does not read may use a syntax it
            // does not know: the version is the true reason.
            if (Status version = checkDeclaredVersion(); !version) return version.error();
            return read.error();
        }
        return std::move(document_);
    }

private:
    Status readNodes() {
        document_.text = true;
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        for (;;) {
            skipSpaceAndComments();
            if (at_ >= text_.size()) return {};
            if (text_[at_] == '}') return here("a '}' closes nothing");
            FbxNode node;
            Status read = readNode(node, 1);
            if (!read) return read;
            if (Status room = makeRoom(document_.nodes, budget_); !room) return failure(room);
            document_.nodes.push_back(std::move(node));
        }
    }

    Error failure(const Status& budget) const { return fail(path_ + ": " + budget.error().message); }
    Error here(const std::string& what) const { return fail(path_ + ": line " + std::to_string(line_) + ": " + what); }
    Error in(const FbxNode& node, const std::string& what) const {
        return fail(path_ + ": " + document_.describe(node) + ": " + what);
    }

    void advance() {
        if (text_[at_] == '\n') ++line_;
        ++at_;
    }

    void skipComment() {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    }

    // Blanks only, not line ends: a node's values end with its line.
    void skipBlanks() {
        while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
        if (at_ < text_.size() && text_[at_] == ';') skipComment();
    }

    void skipSpaceAndComments() {
        while (at_ < text_.size()) {
            if (isSpace(text_[at_])) {
                advance();
            } else if (text_[at_] == ';') {
                skipComment();
            } else {
                break;
            }
        }
    }

    // Where the next character that is no space and no comment is, from at_,
    // without moving there.
    std::size_t nextSignificant() const {
        std::size_t at = at_;
        while (at < text_.size()) {
            if (isSpace(text_[at])) {
                ++at;
            } else if (text_[at] == ';') {
                while (at < text_.size() && text_[at] != '\n') ++at;
            } else {
                break;
            }
        }
        return at;
    }
    void moveTo(std::size_t at) {
        while (at_ < at) advance();
    }

    // Whether a value starts at `at` on a later line than its node's name,
    // as some writers put it ("Key:" then "1924423250,0.0,L" below): a
    // quoted string, an array, or a token not followed by ':' (which would
    // make it the next node's name).
    bool valueStartsAt(std::size_t at) const {
        if (at >= text_.size()) return false;
        if (text_[at] == '"' || text_[at] == '*') return true;
        std::size_t end = at;
        while (end < text_.size() && !endsToken(text_[end])) ++end;
        if (end == at) return false;
        while (end < text_.size() && isBlank(text_[end])) ++end;
        return end >= text_.size() || text_[end] != ':';
    }

    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return text_[at_]; }

    Status readNode(FbxNode& node, int depth) {
        node.position = line_;
        const std::size_t nameStart = at_;
        while (!atEnd() && isNameChar(peek())) ++at_;
        node.name = text_.substr(nameStart, at_ - nameStart);
        if (node.name.empty()) return here("expected a node name, found '" + printableName(text_.substr(at_, 1)) + "'");
        skipBlanks();
        if (atEnd() || peek() != ':')
            return here("expected ':' after the node name '" + printableName(node.name) + "'");
        ++at_;
        if (depth > kMaxNodeDepth) return in(node, "nodes nest deeper than " + std::to_string(kMaxNodeDepth) + " levels");

        Status values = readValues(node);
        if (!values) return values;
        skipBlanks();
        if (atEnd() || peek() != '{') return {};
        ++at_;
        for (;;) {
            skipSpaceAndComments();
            if (atEnd()) return in(node, "its '{' has no closing '}' before the file ends");
            if (peek() == '}') {
                ++at_;
                return {};
            }
            FbxNode child;
            Status read = readNode(child, depth + 1);
            if (!read) return read;
            if (Status room = makeRoom(node.children, budget_); !room) return failure(room);
            node.children.push_back(std::move(child));
        }
    }

    // Values separated by commas. A comma carries the list onto the next
    // line, whether it ends one line or starts the next (as the format's
    // own library wrote 6.1 text); the values may start on the line after
    // the name. Embedded files' Content opens with a comma before its
    // first value. A long list of numbers (FBX 6.1's Vertices: 1,2,3,...)
    // is kept as its text, like an array, and decoded when asked.
    Status readValues(FbxNode& node) {
        if (!reachFirstValue()) return {};
        const std::size_t first = at_;
        bool numbers = true;
        for (;;) {
            FbxValue value;
            Status read = readValue(node, value);
            if (!read) return read;
            if (Status room = makeRoom(node.values, budget_); !room) return failure(room);
            node.values.push_back(value);
            numbers = numbers && (value.type == 'L' || value.type == 'D');
            if (numbers && node.values.size() == kListAfter) {
                numbers = false;  // once: a list that turns out otherwise is read value by value
                if (keepAsList(node, first)) return {};
            }
            if (!reachNextValue()) return {};
        }
    }

    // Moves to the node's first value, if it has any.
    bool reachFirstValue() {
        skipBlanks();
        if (!atEnd() && peek() == ',') {
            ++at_;
            skipSpaceAndComments();
            return true;
        }
        if (atEnd() || peek() == '\n') {
            const std::size_t next = nextSignificant();
            if (!valueStartsAt(next)) return false;
            moveTo(next);
            return true;
        }
        return peek() != '{' && peek() != '}';
    }

    // Moves past the comma to the next value of the list, if it goes on.
    bool reachNextValue() {
        skipBlanks();
        if (atEnd()) return false;
        if (peek() != ',') {
            if (peek() != '\n') return false;
            const std::size_t next = nextSignificant();
            if (next >= text_.size() || text_[next] != ',') return false;
            moveTo(next);
        }
        ++at_;
        skipSpaceAndComments();
        return true;
    }

    // The rest of a list of numbers that started at `first` as bare
    // tokens, all the list one value holding its text: true. Where a
    // string or an array follows, nothing moves: false.
    bool keepAsList(FbxNode& node, std::size_t first) {
        const std::size_t resumeAt = at_, resumeLine = line_;
        const auto resume = [&] {
            at_ = resumeAt;
            line_ = resumeLine;
            return false;
        };
        std::uint64_t count = node.values.size();
        std::size_t end = at_;
        while (reachNextValue()) {
            const std::size_t start = at_;
            while (!atEnd() && !endsToken(peek()) && peek() != '*') ++at_;
            if (at_ == start || count == UINT32_MAX) return resume();
            end = at_;
            ++count;
        }
        FbxValue list;
        list.type = '*';
        list.array.elementType = '?';
        list.array.encoding = FbxArray::Encoding::Text;
        list.array.count = static_cast<std::uint32_t>(count);
        list.array.bytes = text_.substr(first, end - first);
        node.values.assign(1, list);
        return true;
    }

    Status readValue(const FbxNode& node, FbxValue& value) {
        if (atEnd()) return in(node, "the file ends where a value should be");
        const char c = peek();
        if (c == '"') return readString(value);
        if (c == '*') return readArray(node, value);
        const std::size_t start = at_;
        while (!atEnd() && !endsToken(peek())) ++at_;
        const std::string_view token = text_.substr(start, at_ - start);
        if (token.empty()) return here("expected a value, found '" + printableName(text_.substr(at_, 1)) + "'");
        const char first = token.front();
        if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.') return readNumber(token, value);
        value.type = 'W';
        value.text = token;
        return {};
    }

    Status readNumber(std::string_view token, FbxValue& value) {
        if (token.find_first_of(".eE") == std::string_view::npos) {
            if (auto integer = parseInt64(token)) {
                value.type = 'L';
                value.integer = *integer;
                value.number = static_cast<double>(*integer);
                return {};
            }
        }
        auto number = parseFiniteDouble(token);
        if (!number) number = nonFiniteNumber(token);
        if (!number) return here("'" + printableName(token) + "' is not a number");
        value.type = 'D';
        value.number = *number;
        return {};
    }

    // "...": a quote cannot appear inside (writers give it as &quot;, which
    // names shown to the user decode: decodeTextEscapes).
    Status readString(FbxValue& value) {
        const std::size_t startLine = line_;
        ++at_;
        const std::size_t start = at_;
        while (!atEnd() && peek() != '"') advance();
        if (atEnd()) return fail(path_ + ": line " + std::to_string(startLine) + ": a string opens and never closes");
        value.type = 'S';
        value.text = text_.substr(start, at_ - start);
        ++at_;
        return {};
    }

    // *N { a: item,item,... }: the items are kept as text for FbxArrays.
    Status readArray(const FbxNode& node, FbxValue& value) {
        ++at_;
        const std::size_t start = at_;
        while (!atEnd() && !endsToken(peek())) ++at_;
        const auto count = parseInt64(text_.substr(start, at_ - start));
        if (!count || *count < 0 || *count > UINT32_MAX)
            return in(node, "'*" + printableName(text_.substr(start, at_ - start)) + "' is not an array size");
        skipBlanks();
        if (atEnd() || peek() != '{') return in(node, "an array's size is not followed by '{'");
        ++at_;
        skipSpaceAndComments();
        FbxArray& array = value.array;
        value.type = '*';
        array.elementType = '?';
        array.encoding = FbxArray::Encoding::Text;
        array.count = static_cast<std::uint32_t>(*count);
        if (!atEnd() && peek() == '}') {
            ++at_;
            return {};
        }
        if (atEnd() || peek() != 'a') return in(node, "an array's items do not start with 'a:'");
        ++at_;
        skipBlanks();
        if (atEnd() || peek() != ':') return in(node, "an array's items do not start with 'a:'");
        ++at_;
        const std::size_t itemsStart = at_;
        while (!atEnd() && peek() != '}') {
            if (peek() == ';') {
                skipComment();  // FbxArrays skips it too
                continue;
            }
            if (peek() == '"' || peek() == '{')
                return here("an array of numbers holds '" + std::string(1, peek()) + "'");
            advance();
        }
        if (atEnd()) return in(node, "an array's '{' has no closing '}' before the file ends");
        array.bytes = text_.substr(itemsStart, at_ - itemsStart);
        ++at_;
        return {};
    }

    // The version a file gives, looked for without parsing it: its
    // FBXVersion, or its opening comment ("; FBX 5.8.0 project file").
    Status checkDeclaredVersion() const {
        std::int64_t version = 0;
        const std::size_t field = text_.find("FBXVersion:");
        if (field != std::string_view::npos) {
            std::size_t at = field + 11;
            while (at < text_.size() && isBlank(text_[at])) ++at;
            std::size_t end = at;
            while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
            version = parseInt64(text_.substr(at, end - at)).value_or(0);
        }
        std::size_t start = text_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
        const std::string_view opening = "; FBX ";
        if (version == 0 && text_.substr(start, opening.size()) == opening) {
            start += opening.size();
            const std::string_view digits = text_.substr(start, 5);  // "5.8.0"
            if (digits.size() == 5 && digits[1] == '.' && digits[3] == '.')
                version = parseInt64(std::string{digits[0], digits[2], digits[4], '0'}).value_or(0);
        }
        if (version == 0 || (version >= kOldestVersion && version <= kNewestVersion)) return {};
        return versionError(version);
    }

    Error versionError(std::int64_t version) const {
        return fail(path_ + ": FBX version " + std::to_string(version) + " is not one the host reads (6100 to 7700)");
    }

    Status readVersion() {
        const FbxNode* header = document_.node("FBXHeaderExtension");
        const FbxNode* version = header ? header->child("FBXVersion") : nullptr;
        if (!version || version->values.empty() || !version->values[0].isInteger())
            return fail(path_ + ": the FBX text gives no FBXVersion in its FBXHeaderExtension");
        const std::int64_t number = version->values[0].integer;
        if (number < kOldestVersion || number > kNewestVersion) return versionError(number);
        document_.version = static_cast<std::uint32_t>(number);
        return {};
    }

    std::string_view text_;
    const std::string& path_;
    FbxBudget& budget_;
    FbxDocument document_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

Result<FbxDocument> parseTextFbx(std::string_view content, const std::string& path, FbxBudget& budget) {
    return TextParser(content, path, budget).parse();
}

std::string decodeTextEscapes(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEscapes[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}};
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        if (text[at] == '&') {
            for (const auto& [escape, character] : kEscapes) {
                if (text.substr(at, escape.size()) != escape) continue;
                decoded += character;
                at += escape.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) decoded += text[at++];
    }
    return decoded;
}

}  // namespace host::fbx
