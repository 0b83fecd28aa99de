#pragma once
#include <string>
#include <string_view>

#include "base/Result.h"
#include "formats/fbx/FbxBudget.h"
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
// A node's values end with their line unless a comma carries them on (at
// the end of the line or the start of the next); they may start on the
// line after the name. The version is FBXHeaderExtension's FBXVersion,
// which must be 6100 to 7700; a file that declares another is refused for
// that, whatever else is wrong with it. The tree's memory is claimed from
// budget as it grows. Fails, naming path, the line and what is wrong, on
// anything else.
Result<FbxDocument> parseTextFbx(std::string_view content, const std::string& path, FbxBudget& budget);

// A string of FBX text as it reads: &quot; (the only way to put a quote in
// one), &amp;, &lt;, &gt; and &apos; decoded; anything else as stored.
std::string decodeTextEscapes(std::string_view text);

}  // namespace host::fbx
