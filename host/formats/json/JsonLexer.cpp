/*
 * Reads JSON on demand, from text in memory or from a file through a buffer that refill() tops up.
 * The unread bytes run from at_ to end_, and base_ is the input offset of begin_, so positions in
 * errors stay right when the buffer moves. A caller peeks at the kind of the next value, then
 * reads, enters or skips it, and walks an entered container until the step function returns false.
 * The first error is kept in failed_ and error_. A false from a walk may therefore mean the end or
 * a failure, and failed_ tells which.
 */
#include "formats/json/JsonLexer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/Cancellation.h"

namespace host {

namespace {

constexpr std::size_t kChunk = 1 << 20;

// How many bytes from `from` on need no care in a JSON text: no quote, no
// backslash, no control character and no UTF-8 beyond ASCII. Eight at a
// time, for long texts such as base64 data.
std::size_t plainRunLength(const char* from, const char* end) {
    // A byte's high bit comes out set when the byte is zero. A borrow can also flag the byte above
    // a zero one, which does no harm because the result is only tested against zero.
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const auto hasZeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const char* at = from;
    for (; end - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        // XOR with eight copies of a character turns its matches into zero bytes. The last term
        // finds control characters: 0x1F - 0x20 borrows and leaves the high bit set, while 0x20 -
        // 0x20 gives 0.
        const std::uint64_t special = (word & kHighs) | hasZeroByte(word ^ (kOnes * '"')) |
                                      hasZeroByte(word ^ (kOnes * '\\')) | ((word - kOnes * 0x20) & ~word & kHighs);
        if (special) break;
    }
    // Finds the exact byte within a flagged word, and covers the last seven or fewer. The run may
    // also stop just because the buffer does, so callers compare at_ with end_.
    for (; at < end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
    }
    return static_cast<std::size_t>(at - from);
}

// A loose set that marks how far a number's text may reach; whether it is a valid number is for
// readJsonNumber to say.
bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Example: 0x20AC takes the three-byte branch and gives 0xE2 0x82 0xAC. Surrogates are not checked
// here; readEscape has joined or refused them before.
void appendUtf8(std::string& text, std::uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// The text is not copied, so it must outlive the lexer. With endOfInput_ set from the start,
// refill() has nothing to do.
JsonLexer::JsonLexer(std::string_view text)
    : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()), counted_(text.data()), endOfInput_(true) {}

// Nothing is read yet: the four equal pointers mean an empty buffer, and the first call that needs
// a byte refills it. The file is kept by pointer and must outlive the lexer.
JsonLexer::JsonLexer(FileReader& file, ProgressFunction progress)
    : file_(&file), progress_(std::move(progress)), buffer_(kChunk) {
    begin_ = at_ = end_ = counted_ = buffer_.data();
}

// Works only before anything else is consumed. Input shorter than three bytes is left as it is.
void JsonLexer::skipByteOrderMark() {
    if (offset() == 0 && need(3) && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) at_ += 3;
}

// Returns false so that callers can return its result directly. A second error is ignored, which
// lets callers report on top of a failure without hiding the first cause.
bool JsonLexer::syntaxError(const char* at, const std::string& what) {
    if (failed_) return false;
    failed_ = true;
    countLines(at);
    const std::uint64_t offset = base_ + static_cast<std::uint64_t>(at - begin_);
    error_ = "parse error at line " + std::to_string(line_ + 1) + ", column " +
             std::to_string(offset - lineStart_ + 1) + ": " + what;
    // Dropping the unread bytes keeps later calls from going on in the middle of bad text.
    at_ = end_;
    return false;
}

bool JsonLexer::unexpected(const char* at, const char* expected) {
    if (at == end_) return syntaxError(at, std::string("unexpected end of input; expected ") + expected);
    return syntaxError(at, std::string("unexpected character; expected ") + expected);
}

// Moves the unread bytes to the front and reads more behind them. Pointers and views into the
// buffer are stale afterwards; callers must keep distances from at_ instead.
bool JsonLexer::refill() {
    if (!file_ || endOfInput_ || failed_) return false;
    // Must come before the move, which discards the bytes before at_ and their newlines with them.
    countLines(at_);
    const std::size_t kept = static_cast<std::size_t>(end_ - at_);
    // A token longer than the buffer (a huge number or key) grows it.
    if (kept * 2 > buffer_.size()) {
        // With a 1 MiB buffer, more than 512 KiB of unread bytes doubles it to 2 MiB, so there is
        // room to read into after either branch.
        std::vector<char> grown(buffer_.size() * 2);
        std::memcpy(grown.data(), at_, kept);
        buffer_.swap(grown);
    } else {
        std::memmove(buffer_.data(), at_, kept);
    }
    // Needs the old at_ and begin_, so it comes before they are reset.
    base_ += static_cast<std::uint64_t>(at_ - begin_);
    begin_ = at_ = counted_ = buffer_.data();
    end_ = begin_ + kept;
    auto got = file_->read(buffer_.data() + kept, buffer_.size() - kept);
    if (!got) {
        failed_ = true;
        error_ = got.error().message;
        return false;
    }
    // The end of the file is not a failure: failed_ stays false and the kept bytes can still be
    // read.
    if (got.value() == 0) {
        endOfInput_ = true;
        return false;
    }
    end_ += got.value();
    if (progress_ && file_->size() > 0) progress_(static_cast<double>(base_) / static_cast<double>(file_->size()));
    if (cancellation().requested()) {
        // Ctrl-C: the read ends here; the caller says it was cancelled.
        failed_ = true;
        error_ = "the read was cancelled";
        return false;
    }
    return true;
}

// Loops because one read may bring fewer bytes than asked for. False means that the input ended or
// failed; even then at_ may point to a new address.
bool JsonLexer::need(std::size_t count) {
    while (static_cast<std::size_t>(end_ - at_) < count)
        if (!refill()) return false;
    return true;
}

// Goes on from counted_, so no byte is searched twice; upTo must not lie before it. lineStart_ is
// an offset in the input, not a pointer, and so outlives a refill.
void JsonLexer::countLines(const char* upTo) {
    for (const char* c = counted_; (c = static_cast<const char*>(std::memchr(c, '\n', static_cast<std::size_t>(upTo - c))));) {
        ++line_;
        lineStart_ = base_ + static_cast<std::uint64_t>(++c - begin_);
    }
    counted_ = upTo;
}

int JsonLexer::nextCharacterSlowly() {
    for (;;) {
        while (at_ < end_ && isSpace(*at_)) ++at_;
        // The cast keeps a byte 0xFF apart from the -1 that stands for end of input or failure.
        if (at_ < end_) return static_cast<unsigned char>(*at_);
        if (!refill()) return -1;
    }
}

namespace {

// Whitespace is Invalid in this table too, so an Invalid entry alone does not prove bad input;
// peekSlowly() skips spaces before it judges.
constexpr auto kValueKinds = [] {
    std::array<JsonKind, 256> kinds{};
    for (auto& kind : kinds) kind = JsonKind::Invalid;
    kinds['{'] = JsonKind::Object;
    kinds['['] = JsonKind::Array;
    kinds['"'] = JsonKind::String;
    kinds['t'] = JsonKind::True;
    kinds['f'] = JsonKind::False;
    kinds['n'] = JsonKind::Null;
    kinds['-'] = JsonKind::Number;
    for (char c = '0'; c <= '9'; ++c) kinds[static_cast<unsigned char>(c)] = JsonKind::Number;
    return kinds;
}();

}  // namespace

// Spelled out by macro because a plain array needs its 256 initialisers listed: 32 rows of eight.
const JsonKind JsonLexer::kKinds[256] = {
#define KIND(i) kValueKinds[i]
#define ROW(i) KIND(i), KIND(i + 1), KIND(i + 2), KIND(i + 3), KIND(i + 4), KIND(i + 5), KIND(i + 6), KIND(i + 7)
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),  ROW(64),  ROW(72),  ROW(80),
    ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120), ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168),
    ROW(176), ROW(184), ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248)};
#undef ROW
#undef KIND

// Invalid from here comes with failed_ set, so a caller can stop on it without reporting anything
// itself. End of input lands in the default case as well.
JsonKind JsonLexer::peekSlowly() {
    if (failed_) return JsonKind::Invalid;
    switch (nextCharacter()) {
        case '{': return JsonKind::Object;
        case '[': return JsonKind::Array;
        case '"': return JsonKind::String;
        case 't': return JsonKind::True;
        case 'f': return JsonKind::False;
        case 'n': return JsonKind::Null;
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': return JsonKind::Number;
        default: unexpected(at_, "a value"); return JsonKind::Invalid;
    }
}

bool JsonLexer::openContainer(bool object) {
    // Tested before counting, so kMaxDepth levels may be open at once and the bracket after them
    // is the one reported.
    if (depth_ >= kMaxDepth)
        return syntaxError(at_, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    ++depth_;
    ++at_;
    (void)object;
    return true;
}

bool JsonLexer::enterObject() {
    if (peek() != JsonKind::Object) return unexpected(at_, "'{'");
    return openContainer(true);
}

bool JsonLexer::enterArray() {
    if (peek() != JsonKind::Array) return unexpected(at_, "'['");
    return openContainer(false);
}

// A null key checks the name without storing it, as skipValue needs. A stored name is a copy,
// since reading on to the colon may move the buffer.
bool JsonLexer::expectKey(std::string* key) {
    if (nextCharacter() != '"') return unexpected(at_, "a member name in quotes");
    if (key) {
        key->clear();
        if (!scanString<true>(key)) return false;
    } else if (!scanString<false>(nullptr)) {
        return false;
    }
    if (nextCharacter() != ':') return unexpected(at_, "':'");
    ++at_;
    return true;
}

// In "[1,2]" the first call takes no comma, the second takes it and the third meets the bracket,
// lowers depth_ and returns false. The caller starts with first true, and must read the whole
// value before calling again.
bool JsonLexer::nextElement(bool& first, char close, const char* expected) {
    if (failed_) return false;
    const int c = nextCharacter();
    if (c == close) {
        ++at_;
        --depth_;
        return false;
    }
    if (!first) {
        if (c != ',') return unexpected(at_, expected);
        // A closing bracket right after this comma is not looked for: "[1,]" returns true here and
        // fails when the caller reads the value.
        ++at_;
    }
    first = false;
    return true;
}

bool JsonLexer::nextMember(bool& first, std::string& key) {
    return nextElement(first, '}', "',' or '}'") && expectKey(&key);
}

bool JsonLexer::nextItemSlowly(bool& first) { return nextElement(first, ']', "',' or ']'"); }

// Expects at_ on the backslash and leaves it after the escape. A null text has the escape checked
// but not stored.
bool JsonLexer::readEscape(std::string* text) {
    if (!need(2)) return unexpected(end_, "an escape");
    const char kind = at_[1];
    // strchr also finds the terminating zero, hence the test of kind below.
    const char* simple = std::strchr("\"\\/bfnrt", kind);
    if (simple && kind != 0) {
        // Runs parallel to the list above: n is at index 5 in one, the newline at index 5 in the
        // other. Change both together.
        static const char kMeaning[] = "\"\\/\b\f\n\r\t";
        if (text) *text += kMeaning[simple - "\"\\/bfnrt"];
        at_ += 2;
        return true;
    }
    if (kind != 'u') return syntaxError(at_, "invalid escape in a text");
    auto readHex = [&](const char* from, std::uint32_t& code) {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(from[i]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    };
    std::uint32_t code = 0;
    // need() may move the buffer, so at_ is used only after it.
    if (!need(6) || !readHex(at_ + 2, code)) return syntaxError(at_, "invalid \\u escape in a text");
    if (code >= 0xDC00 && code <= 0xDFFF) return syntaxError(at_, "a lone low surrogate in a text");
    if (code >= 0xD800 && code <= 0xDBFF) {
        std::uint32_t low = 0;
        if (!need(12) || at_[6] != '\\' || at_[7] != 'u' || !readHex(at_ + 8, low) || low < 0xDC00 || low > 0xDFFF)
            return syntaxError(at_, "a high surrogate without its low surrogate in a text");
        // Example: D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The first escape is
        // stepped over here, the second by the common step below.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        at_ += 6;
    }
    if (text) appendUtf8(*text, code);
    at_ += 6;
    return true;
}

bool JsonLexer::readUtf8(std::string* text) {
    const auto lead = static_cast<unsigned char>(*at_);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // Leads from 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only spell ASCII in
    // two bytes. Testing the lead first means the length guessed for them is never used.
    if (lead < 0xC2 || lead > 0xF4 || !need(length)) return syntaxError(at_, "ill-formed UTF-8 in a text");
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(at_[i]); };
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return syntaxError(at_, "ill-formed UTF-8 in a text");
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) || (lead == 0xF0 && byte(1) < 0x90) ||
        (lead == 0xF4 && byte(1) > 0x8F))
        return syntaxError(at_, "ill-formed UTF-8 in a text");
    if (text) text->append(at_, length);
    at_ += length;
    return true;
}

// Contract: at_ is on the opening quote.
template <bool Keep>
bool JsonLexer::scanString(std::string* text) {
    ++at_;
    for (;;) {
        const char* start = at_;
        at_ += plainRunLength(at_, end_);
        // Stored before any refill, which throws away the bytes before at_. Since at_ is then at
        // end_, nothing is carried over and a long text does not grow the buffer.
        if constexpr (Keep) text->append(start, at_);
        if (at_ == end_) {
            if (!refill()) return unexpected(end_, "'\"' to close a text");
            continue;
        }
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') {
            ++at_;
            return true;
        }
        if (c < 0x20) return syntaxError(at_, "a control character in a text (write it as an escape)");
        if (!(c == '\\' ? readEscape(text) : readUtf8(text))) return false;
    }
}

bool JsonLexer::readString(std::string& text) {
    if (peek() != JsonKind::String) return unexpected(at_, "a text");
    text.clear();
    return scanString<true>(&text);
}

// Reads a text of any length but keeps only its beginning in head, while extent records where the
// raw text lies in the input. The whole text is still checked for valid escapes and UTF-8.
bool JsonLexer::readLongString(std::string& head, std::size_t limit, JsonTextExtent& extent) {
    if (peek() != JsonKind::String) return unexpected(at_, "a text");
    head.clear();
    extent = JsonTextExtent();
    ++at_;
    extent.offset = offset();
    bool dropped = false;  // a character did not go into head
    for (;;) {
        const std::size_t run = plainRunLength(at_, end_);
        // With limit 10, 8 bytes in head and a run of 5, room is 2 and the other 3 are dropped.
        // From then on room is 0, so head stays an unbroken beginning of the text.
        const std::size_t room = dropped || head.size() >= limit ? 0 : limit - head.size();
        const std::size_t kept = std::min(run, room);
        head.append(at_, kept);
        dropped = dropped || kept < run;
        at_ += run;
        if (at_ == end_) {
            if (!refill()) return unexpected(end_, "'\"' to close a text");
            continue;
        }
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') {
            // Counts raw bytes between the quotes: an escaped newline is two here but one in head.
            extent.length = offset() - extent.offset;
            extent.whole = !dropped;
            ++at_;
            return true;
        }
        if (c < 0x20) return syntaxError(at_, "a control character in a text (write it as an escape)");
        extent.escaped = extent.escaped || c == '\\';
        // A character that starts below the limit goes in whole, so head can pass the limit by up
        // to three bytes but never ends in half a character.
        std::string* into = dropped || head.size() >= limit ? nullptr : &head;
        dropped = dropped || !into;
        if (!(c == '\\' ? readEscape(into) : readUtf8(into))) return false;
    }
}

// On success text is a view into the buffer, good only until the next refill.
bool JsonLexer::readNumberSlowly(JsonNumber& number, std::string_view& text) {
    if (peek() != JsonKind::Number) return unexpected(at_, "a number");
    // Enough of the text for any usual number, so that one cut by the end
    // of the buffer is rare; such a number is read again whole.
    constexpr std::size_t kLookahead = 64;
    // The result is ignored on purpose: near the end of the input fewer bytes are normal.
    if (static_cast<std::size_t>(end_ - at_) < kLookahead) need(kLookahead);
    number = readJsonNumber(at_, end_);
    // A number that touches end_ may be cut: 12 could be the start of 1234, and 1e looks malformed
    // until its exponent arrives.
    if ((number.kind == JsonNumber::Kind::Malformed || at_ + number.length == end_) && !endOfInput_) {
        const char* stop = at_;
        for (;;) {
            while (stop < end_ && isNumberCharacter(*stop)) ++stop;
            if (stop < end_ || endOfInput_) break;
            // Kept as a distance because refill() moves the bytes that stop points into.
            const std::size_t scanned = static_cast<std::size_t>(stop - at_);
            if (!refill()) break;
            stop = at_ + scanned;
        }
        if (failed_) return false;
        number = readJsonNumber(at_, stop);
    }
    text = std::string_view(at_, number.length);
    if (number.kind == JsonNumber::Kind::Malformed) {
        const char* stop = at_;
        while (stop < end_ && isNumberCharacter(*stop)) ++stop;
        return syntaxError(at_, "invalid number '" + std::string(at_, stop) + "'");
    }
    // This message gives the number instead of a line and column, so the error state is set here
    // and not through syntaxError().
    if (number.kind == JsonNumber::Kind::Overflow) {
        failed_ = true;
        error_ = "number overflow parsing '" + std::string(text) + "'";
        at_ = end_;
        return false;
    }
    at_ += number.length;
    return true;
}

bool JsonLexer::readLiteral(JsonKind literal) {
    const char* word = literal == JsonKind::True ? "true" : literal == JsonKind::False ? "false" : "null";
    const std::size_t length = std::strlen(word);
    if (peek() != literal) return unexpected(at_, word);
    // A short input is caught in the loop, which reports the first missing or wrong letter. What
    // follows the word is left to the next call.
    need(length);
    for (std::size_t i = 0; i < length; ++i)
        if (at_ + i == end_ || at_[i] != word[i]) return syntaxError(at_ + i, "invalid literal");
    at_ += length;
    return true;
}

// Checks the value as it passes over it. Open containers are held in skipping_, true for an
// object, so deep nesting uses no call stack.
bool JsonLexer::skipValue() {
    skipping_.clear();
    for (;;) {
        // A value, or the first member or item of a container just opened.
        const JsonKind kind = peek();
        JsonNumber number;
        std::string_view text;
        switch (kind) {
            case JsonKind::Invalid: return false;
            case JsonKind::String:
                if (!scanString<false>(nullptr)) return false;
                break;
            case JsonKind::Number:
                if (!readNumber(number, text)) return false;
                break;
            case JsonKind::True:
            case JsonKind::False:
            case JsonKind::Null:
                if (!readLiteral(kind)) return false;
                break;
            case JsonKind::Object:
            case JsonKind::Array: {
                const bool object = kind == JsonKind::Object;
                if (!openContainer(object)) return false;
                skipping_.push_back(object);
                const int c = nextCharacter();
                // An empty container is already a finished value, so this break goes to the
                // closing loop below; otherwise continue reads the first member or item.
                if (c == (object ? '}' : ']')) {
                    ++at_;
                    --depth_;
                    skipping_.pop_back();
                    break;
                }
                if (object && !expectKey(nullptr)) return false;
                continue;
            }
        }
        // The value is read: close what ends here, or go on to the next.
        for (;;) {
            // Stops right after the skipped value, leaving a comma that belongs to the caller's
            // container.
            if (skipping_.empty()) return true;
            const bool object = skipping_.back();
            const int c = nextCharacter();
            if (c == ',') {
                ++at_;
                if (object && !expectKey(nullptr)) return false;
                // Leaves only the inner loop; the outer one then reads the value after the comma.
                break;
            }
            if (c != (object ? '}' : ']')) return unexpected(at_, object ? "',' or '}'" : "',' or ']'");
            ++at_;
            --depth_;
            skipping_.pop_back();
        }
    }
}

bool JsonLexer::atEnd() {
    if (failed_) return false;
    // Trailing whitespace is accepted. A failed read also gives -1, so failed_ is looked at again.
    if (nextCharacter() == -1) return !failed_;
    return syntaxError(at_, "unexpected content after the top-level value");
}

}  // namespace host
