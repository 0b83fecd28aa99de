#pragma once
// A .gltf's base64 data URIs, decoded by the reader itself: tinygltf reads
// a long string a character at a time, copies it several times and decodes
// base64 with a search per character. Each long base64 data URI of the
// text is decoded here and replaced by a short name that the buffer
// callbacks answer with its bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct LiftedDataUris {
    std::string json;                                // the text with each URI replaced by its name
    std::vector<std::vector<unsigned char>> data;    // each URI's bytes, by number
};

// Decoded data URIs no shorter than minimumLength characters; those that
// are not base64 stay as they are, for tinygltf to refuse. None when there
// is nothing to take out.
std::optional<LiftedDataUris> liftDataUris(std::string_view json, std::size_t minimumLength = 1024);

// The number of the lifted data URI a reference names (its name is a NUL
// and the number, which no file name holds); none for any other reference.
std::optional<std::size_t> liftedDataUri(std::string_view reference);

}  // namespace host
