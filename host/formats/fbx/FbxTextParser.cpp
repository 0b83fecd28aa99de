#include "formats/fbx/FbxTextParser.h"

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

class TextParser {
public:
    TextParser(std::string_view content, const std::string& path) : text_(content), path_(path) {}

    Result<FbxDocument> parse() {
        document_.text = true;
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        for (;;) {
            skipSpaceAndComments();
            if (at_ >= text_.size()) break;
            if (text_[at_] == '}') return here("a '}' closes nothing");
            FbxNode node;
            Status read = readNode(node, 1);
            if (!read) return read.error();
            document_.nodes.push_back(std::move(node));
        }
        Status versioned = readVersion();
        if (!versioned) return versioned.error();
        return std::move(document_);
    }

private:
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
            node.children.push_back(std::move(child));
        }
    }

    // Values separated by commas; a comma carries the list onto the next
    // line. Embedded files' Content opens with a comma before its first
    // value.
    Status readValues(FbxNode& node) {
        skipBlanks();
        if (!atEnd() && peek() == ',') {
            ++at_;
            skipSpaceAndComments();
        } else if (atEnd() || peek() == '\n' || peek() == '{' || peek() == '}') {
            return {};
        }
        for (;;) {
            FbxValue value;
            Status read = readValue(node, value);
            if (!read) return read;
            node.values.push_back(value);
            skipBlanks();
            if (atEnd() || peek() != ',') return {};
            ++at_;
            skipSpaceAndComments();
        }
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
        if (!number) return here("'" + printableName(token) + "' is not a finite number");
        value.type = 'D';
        value.number = *number;
        return {};
    }

    // "...": no escapes; a quote cannot appear inside.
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
            if (peek() == ';' || peek() == '"' || peek() == '{')
                return here("an array of numbers holds '" + std::string(1, peek()) + "'");
            advance();
        }
        if (atEnd()) return in(node, "an array's '{' has no closing '}' before the file ends");
        array.bytes = text_.substr(itemsStart, at_ - itemsStart);
        ++at_;
        return {};
    }

    Status readVersion() {
        const FbxNode* header = document_.node("FBXHeaderExtension");
        const FbxNode* version = header ? header->child("FBXVersion") : nullptr;
        if (!version || version->values.empty() || !version->values[0].isInteger())
            return fail(path_ + ": the FBX text gives no FBXVersion in its FBXHeaderExtension");
        const std::int64_t number = version->values[0].integer;
        if (number < kOldestVersion || number > kNewestVersion)
            return fail(path_ + ": FBX version " + std::to_string(number) + " is not one the host reads (6100 to 7700)");
        document_.version = static_cast<std::uint32_t>(number);
        return {};
    }

    std::string_view text_;
    const std::string& path_;
    FbxDocument document_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

Result<FbxDocument> parseTextFbx(std::string_view content, const std::string& path) {
    return TextParser(content, path).parse();
}

}  // namespace host::fbx
