#pragma once
#include <string>
#include <string_view>

#include "base/Result.h"
#include "formats/fbx/FbxBudget.h"
#include "formats/fbx/FbxDocument.h"

namespace host::fbx {

// The 23 bytes a little-endian binary FBX file opens with, before its
// version (a big-endian one has 1 for the last).
constexpr std::string_view kBinaryMagic{"Kaydara FBX Binary  \0\x1a\0", 23};

// Reads a binary FBX file, given whole, in either byte order, into a
// document that points into content. Every offset, length and count is
// checked against the record that holds it and the file before it is used;
// arrays are checked for their size, not decoded; the tree's memory is
// claimed from budget as it grows. Fails, naming path, where and what, on
// anything else, including versions outside 6100 to 7700.
Result<FbxDocument> parseBinaryFbx(std::string_view content, const std::string& path, FbxBudget& budget);

}  // namespace host::fbx
