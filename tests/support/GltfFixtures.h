#pragma once
// glTF files as the tests write them, with writers of their own (not the
// host's): base64 data URIs and the .glb container.
#include <string>

namespace skintest {

// Base64 (RFC 4648, '=' padding) of bytes.
std::string base64Of(const std::string& bytes);
// A data URI of bytes: "data:application/octet-stream;base64,...".
std::string dataUriOf(const std::string& bytes);
// A .glb of that JSON and, unless empty, that binary chunk, each padded to
// 4 bytes as the container asks.
std::string glbOf(std::string json, std::string binary = "");

}  // namespace skintest
