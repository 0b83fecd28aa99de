/*
 * Builds glTF test data in memory: bytes as base64 text, as a data URI, or as a .glb container
 * made of a header, a JSON chunk and an optional binary chunk.
 */
#include "support/GltfFixtures.h"

#include <cstdint>

namespace skintest {

std::string base64Of(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    // Each three bytes make four digits, with absent bytes read as zero and their digits replaced
    // by '='. The single byte "A" gives 16, 16 and so "QQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto byte = [&](std::size_t at) { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u; };
        const unsigned n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        text += digits[n >> 18 & 63];
        text += digits[n >> 12 & 63];
        text += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return text;
}

std::string dataUriOf(const std::string& bytes) { return "data:application/octet-stream;base64," + base64Of(bytes); }

std::string glbOf(std::string json, std::string binary) {
    while (json.size() % 4) json += ' ';
    while (binary.size() % 4) binary += '\0';
    const auto word = [](std::uint32_t v) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
        return bytes;
    };
    // The 20 is the 12-byte file header plus the JSON chunk's 8-byte header. Padding comes first
    // because the lengths include it: "{}" alone counts as 4 and gives 24.
    const std::size_t total = 20 + json.size() + (binary.empty() ? 0 : 8 + binary.size());
    std::string glb = "glTF" + word(2) + word(static_cast<std::uint32_t>(total)) + word(static_cast<std::uint32_t>(json.size())) +
                      "JSON" + json;
    if (!binary.empty()) glb += word(static_cast<std::uint32_t>(binary.size())) + std::string("BIN\0", 4) + binary;
    return glb;
}

}  // namespace skintest
