#include "base/Text.h"

namespace host {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace host

namespace host {

namespace {

// The length of the well-formed UTF-8 sequence that starts at text[at]; 0
// when none does: a stray or missing continuation byte, an overlong form,
// a surrogate, a code point past U+10FFFF.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0 || text.size() - at < length) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
    return length;
}

// U+0080 to U+009F: control characters too (a terminal may take U+009B
// for the start of an escape sequence).
bool isC1Control(std::string_view text, std::size_t at, std::size_t length) {
    return length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

}  // namespace

void appendVisible(std::string& out, std::string_view text, LineBreaks lineBreaks) {
    static const char* hex = "0123456789abcdef";
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8Length(text, at);
        if (c == '\n') {
            out += lineBreaks == LineBreaks::Kept ? "\n" : "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || length == 0) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (isC1Control(text, at, length)) {
            const auto code = static_cast<unsigned char>(text[at + 1]);
            out += "\\u00";
            out += hex[code >> 4];
            out += hex[code & 15];
            at += length;
            continue;
        } else {
            out.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
    }
}

namespace {

bool isContinuation(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

}  // namespace

std::string visibleText(std::string_view text, std::size_t limit) {
    std::string out;
    if (text.size() <= limit) {
        appendVisible(out, text, LineBreaks::Escaped);
    } else {
        // Cut between characters, not inside one.
        std::size_t headEnd = limit / 2;
        while (headEnd > 0 && isContinuation(text, headEnd)) --headEnd;
        std::size_t tailStart = text.size() - (limit - limit / 2);
        while (isContinuation(text, tailStart)) ++tailStart;
        appendVisible(out, text.substr(0, headEnd), LineBreaks::Escaped);
        out += "[... " + std::to_string(tailStart - headEnd) + " bytes ...]";
        appendVisible(out, text.substr(tailStart), LineBreaks::Escaped);
    }
    return out;
}

std::string quote(std::string_view text, std::size_t limit) { return "'" + visibleText(text, limit) + "'"; }

}  // namespace host
