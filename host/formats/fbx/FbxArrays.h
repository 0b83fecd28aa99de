#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Result.h"
#include "formats/fbx/FbxBudget.h"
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

// The items the node's list declares: its array's count or its number of
// values. Decoding fails unless the list holds exactly that many.
std::uint64_t declaredItems(const FbxNode& node);

// The list streamed to sink, in order, in chunks of kChunkItems items (the
// last one shorter), through a buffer of fixed size: a compressed array is
// inflated a piece at a time, so nothing of the size the file claims is
// allocated here. A sink's error ends the stream and is returned as it is.
constexpr std::size_t kChunkItems = 3 * 4 * 1024;  // whole points (3) and colours (4)
using NumberSink = std::function<Status(const double* items, std::size_t count)>;
using IntegerSink = std::function<Status(const std::int32_t* items, std::size_t count)>;
Status streamNumbers(const FbxNode& node, const NumberSink& sink);
Status streamIntegers(const FbxNode& node, const IntegerSink& sink);

// The whole list, its memory claimed from budget first.
Result<std::vector<double>> readNumbers(const FbxNode& node, FbxBudget& budget);
Result<std::vector<std::int32_t>> readIntegers(const FbxNode& node, FbxBudget& budget);

}  // namespace host::fbx
