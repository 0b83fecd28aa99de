#pragma once
// Base64 (RFC 4648, the standard alphabet, '=' padding), as data URIs hold
// bytes in text files.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CoreApi.h"

namespace host {

// The length of the base64 text of size bytes.
constexpr std::size_t base64Length(std::size_t size) { return (size + 2) / 3 * 4; }

// Appends the base64 text of size bytes to out.
HOSTCORE_API void appendBase64(std::string& out, const void* bytes, std::size_t size);

// Encodes, in place, the size bytes that end text + base64Length(size):
// their base64 text then fills text up to there. Large data becomes text
// without a second copy of it.
HOSTCORE_API void encodeBase64InPlace(char* text, std::size_t size);

// The bytes that base64 text stands for; none when it is not base64 (a
// character outside the alphabet, padding anywhere but at the end, a
// length that is not a multiple of 4).
HOSTCORE_API std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text);
// The same into out, which has room for text.size() / 4 * 3 bytes (and
// may be text itself, decoding in place); how many it wrote, or none when
// the text is not base64 (out then holds something unspecified). Part of a
// longer base64 text decodes alone when it is whole groups of 4.
HOSTCORE_API std::optional<std::size_t> decodeBase64Into(std::string_view text, unsigned char* out);

}  // namespace host
