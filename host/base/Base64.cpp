#include "base/Base64.h"

#include <array>
#include <cstdint>

namespace host {

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Four tables, one per character of a group, each giving that character's
// bits already in place in the group's three bytes (the first byte lowest),
// so that a group decodes with four lookups and three ORs. A character
// outside the alphabet gives kNotADigit, which no digit's bits reach.
constexpr std::uint32_t kNotADigit = 1u << 24;

constexpr std::array<std::uint32_t, 256> groupBits(int position) {
    std::array<std::uint32_t, 256> bits{};
    for (auto& b : bits) b = kNotADigit;
    for (std::uint32_t v = 0; v < 64; ++v) {
        std::uint32_t placed = 0;
        switch (position) {
            case 0: placed = v << 2; break;
            case 1: placed = v >> 4 | (v & 15) << 12; break;
            case 2: placed = (v >> 2) << 8 | (v & 3) << 22; break;
            default: placed = v << 16; break;
        }
        bits[static_cast<unsigned char>(kDigits[v])] = placed;
    }
    return bits;
}

constexpr std::array<std::uint32_t, 256> kFirst = groupBits(0), kSecond = groupBits(1), kThird = groupBits(2),
                                         kFourth = groupBits(3);

std::uint32_t groupOf(const unsigned char* in) { return kFirst[in[0]] | kSecond[in[1]] | kThird[in[2]] | kFourth[in[3]]; }

// The one decoder: size characters from in, their bytes to out, which may
// be in itself (each group is read before its three bytes are written, and
// they never reach past it). The byte count, or none when in is not base64.
std::optional<std::size_t> decode(const unsigned char* in, std::size_t size, unsigned char* out) {
    if (size % 4 != 0) return std::nullopt;
    if (size == 0) return 0;
    const std::size_t padding = in[size - 1] != '=' ? 0 : in[size - 2] == '=' ? 2 : 1;
    const std::size_t whole = size - 4;  // the last group may hold padding
    std::uint32_t seen = 0;
    std::size_t i = 0;
    unsigned char* to = out;
    for (; i < whole; i += 4, to += 3) {
        const std::uint32_t group = groupOf(in + i);
        seen |= group;
        to[0] = static_cast<unsigned char>(group);
        to[1] = static_cast<unsigned char>(group >> 8);
        to[2] = static_cast<unsigned char>(group >> 16);
    }
    unsigned char last[4] = {in[i], in[i + 1], in[i + 2], in[i + 3]};
    if (padding >= 1) last[3] = 'A';
    if (padding == 2) last[2] = 'A';
    const std::uint32_t group = groupOf(last);
    if ((seen | group) & kNotADigit) return std::nullopt;
    to[0] = static_cast<unsigned char>(group);
    if (padding < 2) to[1] = static_cast<unsigned char>(group >> 8);
    if (padding < 1) to[2] = static_cast<unsigned char>(group >> 16);
    return size / 4 * 3 - padding;
}

// Each group of three bytes is read before its four characters are
// written, so `to` may lag behind `in` (see encodeBase64InPlace).
void encode(const unsigned char* in, std::size_t size, char* to) {
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t n = static_cast<std::uint32_t>(in[i]) << 16 | static_cast<std::uint32_t>(in[i + 1]) << 8 | in[i + 2];
        to[0] = kDigits[n >> 18];
        to[1] = kDigits[n >> 12 & 63];
        to[2] = kDigits[n >> 6 & 63];
        to[3] = kDigits[n & 63];
        to += 4;
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const std::uint32_t n = static_cast<std::uint32_t>(in[i]) << 16 | (two ? static_cast<std::uint32_t>(in[i + 1]) << 8 : 0);
        to[0] = kDigits[n >> 18];
        to[1] = kDigits[n >> 12 & 63];
        to[2] = two ? kDigits[n >> 6 & 63] : '=';
        to[3] = '=';
    }
}

}  // namespace

void appendBase64(std::string& out, const void* bytes, std::size_t size) {
    const std::size_t start = out.size();
    out.resize(start + base64Length(size));
    encode(static_cast<const unsigned char*>(bytes), size, out.data() + start);
}

// The bytes start base64Length(size) - size >= size / 3 characters in: the
// text written never overtakes the bytes still to read.
void encodeBase64InPlace(char* text, std::size_t size) {
    encode(reinterpret_cast<const unsigned char*>(text + base64Length(size) - size), size, text);
}

std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    const auto size = decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), bytes.data());
    if (!size) return std::nullopt;
    bytes.resize(*size);
    return bytes;
}

std::optional<std::size_t> decodeBase64Into(std::string_view text, unsigned char* out) {
    return decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
}

}  // namespace host
