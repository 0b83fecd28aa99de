#pragma once
#include <cstdint>
#include <vector>

#include "base/Result.h"
#include "formats/fbx/FbxDocument.h"

namespace host::fbx {

// A node's numbers as one flat list: its array property (binary or text,
// inflated if compressed), or, as FBX 6 text writes them, its scalar
// values. Decoding checks what the file declares: a compressed array must
// inflate to exactly its count times its element size (inflation stops
// there), a text array must hold its count of items, and every number must
// be finite. Integers come from integer arrays or from whole numbers in
// range. Errors say what is wrong, without the file or node (the caller
// knows those).
Result<std::vector<double>> readNumbers(const FbxNode& node);
Result<std::vector<std::int32_t>> readIntegers(const FbxNode& node);

}  // namespace host::fbx
