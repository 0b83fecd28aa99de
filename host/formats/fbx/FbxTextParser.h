#pragma once
#include <string>
#include <string_view>

#include "base/Result.h"
#include "formats/fbx/FbxDocument.h"

namespace host::fbx {

// Reads a text (ASCII) FBX file into the same tree as a binary one, the
// document pointing into content:
//
//   ; a comment, to the end of the line
//   Name: value, value, ... {      values: numbers, "strings", bare words
//       Child: *3 { a: 1,2,3 }     an array of 3, decoded only when asked
//   }
//
// A node's values end with its line unless a comma carries them on. The
// version is FBXHeaderExtension's FBXVersion, which must be 6100 to 7700.
// Fails, naming path, the line and what is wrong, on anything else.
Result<FbxDocument> parseTextFbx(std::string_view content, const std::string& path);

}  // namespace host::fbx
