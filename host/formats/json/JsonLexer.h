#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileText.h"
#include "base/NumberText.h"
#include "base/Progress.h"

namespace host {

// What the next JSON value is, seen from its first character.
enum class JsonKind : unsigned char { Object, Array, String, Number, True, False, Null, Invalid };

// Where a text lies in JSON, as readLongString finds it.
struct JsonTextExtent {
    std::uint64_t offset = 0;  // of its first byte after the opening quote
    std::uint64_t length = 0;  // its bytes up to the closing quote, as written
    bool escaped = false;      // it holds escapes: its bytes are not its characters
    bool whole = false;        // head holds all its characters
};

// Reads JSON text (RFC 8259) value by value as a reader pulls it, from text
// held whole or from a file read a piece at a time, so that a reader builds
// what it wants straight from the text and a large file is never held
// whole. It checks the whole grammar: UTF-8 in texts, escapes, numbers, and
// nothing but white space after the top-level value. Nesting is bounded
// (kMaxDepth) and nothing recurses.
//
// The first syntax error sticks: every call after it fails, and error()
// says what and where ("parse error at line 3, column 7: ...").
class JsonLexer {
public:
    static constexpr int kMaxDepth = 256;

    // Contract: text outlives the lexer.
    explicit JsonLexer(std::string_view text);
    // progress, when given, is told the share of the file read so far.
    explicit JsonLexer(FileReader& file, ProgressFunction progress = {});

    // Skips a UTF-8 byte order mark at the very start, as readers allow.
    void skipByteOrderMark();

    // Skips white space; the kind of the value that starts there, or
    // Invalid (with an error) when none does.
    JsonKind peek() {
        if (!failed_) {
            const int c = nextCharacter();
            if (c >= 0 && kKinds[c] != JsonKind::Invalid) return kKinds[c];
        }
        return peekSlowly();
    }

    // Objects and arrays: enter, then ask for each member or item until
    // the call says there is none (it has then read the closing bracket).
    // first starts true and is kept by the call. nextMember reads the key
    // and the colon; the caller reads or skips the value.
    bool enterObject();
    bool nextMember(bool& first, std::string& key);
    bool enterArray();
    bool nextItem(bool& first) {
        // The usual case inline: a comma after the last item.
        if (!failed_ && !first && nextCharacter() == ',') {
            ++at_;
            return true;
        }
        return nextItemSlowly(first);
    }

    // Contract: peek() gave the kind (readNumber: Number).
    bool readString(std::string& text);
    // A text of any length, checked as readString checks it, for a reader
    // that takes its bulk from the JSON afterwards (base64 data of
    // megabytes): its first `limit` characters into head, and where it
    // lies in the JSON.
    bool readLongString(std::string& head, std::size_t limit, JsonTextExtent& extent);
    // The number's text stays valid until the next call.
    bool readNumber(JsonNumber& number, std::string_view& text) {
        std::uint32_t small = 0;
        if (!failed_) {
            if (const std::size_t length = readSmallJsonWhole(at_, end_, small)) {
                number.kind = JsonNumber::Kind::Whole;
                number.negative = false;
                number.magnitude = small;
                number.value = small;
                number.length = length;
                text = std::string_view(at_, length);
                at_ += length;
                return true;
            }
        }
        return readNumberSlowly(number, text);
    }
    bool readLiteral(JsonKind literal);
    // Reads and checks whatever value comes next, nested ones included.
    bool skipValue();

    // Whether only white space is left; records an error otherwise.
    bool atEnd();

    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    // Bytes read so far, for progress.
    std::uint64_t offset() const { return base_ + static_cast<std::uint64_t>(at_ - begin_); }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    // Each character's kind as the first of a value; Invalid for the rest.
    static const JsonKind kKinds[256];
    JsonKind peekSlowly();
    bool readNumberSlowly(JsonNumber& number, std::string_view& text);
    bool nextItemSlowly(bool& first);
    // Past the ',' before the next element of the container that close
    // ends, or past close itself (then false, and the container is left).
    bool nextElement(bool& first, char close, const char* expected);
    bool syntaxError(const char* at, const std::string& what);
    bool unexpected(const char* at, const char* expected);
    // Makes at least count bytes available from at_ when the text has them;
    // moves the unread tail to the front of the buffer, so pointers into
    // the buffer are invalid afterwards.
    bool need(std::size_t count);
    bool refill();
    void countLines(const char* upTo);
    // The next character after white space, or -1 at the end of the text.
    int nextCharacter() {
        while (at_ < end_ && isSpace(*at_)) ++at_;
        if (at_ < end_) return static_cast<unsigned char>(*at_);
        return nextCharacterSlowly();
    }
    int nextCharacterSlowly();
    template <bool Keep>
    bool scanString(std::string* text);
    bool readUtf8(std::string* text);
    bool readEscape(std::string* text);
    bool expectKey(std::string* key);
    bool openContainer(bool object);

    FileReader* file_ = nullptr;
    ProgressFunction progress_;
    std::vector<char> buffer_;
    const char* begin_;  // the text or buffer_'s data
    const char* at_;
    const char* end_;
    const char* counted_;  // the lines before it are counted in line_
    bool endOfInput_ = false;  // the file has nothing left to read
    std::uint64_t base_ = 0;   // offset of begin_ in the whole text
    // Lines are counted only when the buffer moves on and for an error,
    // not as white space is skipped.
    std::uint64_t line_ = 0;   // lines ended before lineStart_
    std::uint64_t lineStart_ = 0;
    int depth_ = 0;
    bool failed_ = false;
    std::string error_;
    std::vector<bool> skipping_;  // skipValue's open containers: true for an object
};

}  // namespace host
