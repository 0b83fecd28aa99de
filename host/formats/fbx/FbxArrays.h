#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <unordered_map>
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

// The whole list, its memory claimed from budget first. Decoding goes
// through a buffer of fixed size: a compressed array is inflated a piece
// at a time, so nothing of the size the file claims is allocated before
// the budget allows it.
Result<std::vector<double>> readNumbers(const FbxNode& node, FbxBudget& budget);
Result<std::vector<std::int32_t>> readIntegers(const FbxNode& node, FbxBudget& budget);

// Lists decoded ahead, on the machine's cores at once (inflating is most
// of a large file's reading), for a reader that takes them one by one in
// its own order after. A list taken that was not added is decoded then.
// Errors and memory are as readNumbers' and readIntegers', an error
// given when its list is taken; so is running out of memory on a thread,
// rethrown where the list is taken.
//
// Contract: the nodes outlive this; each list is taken once at most.
class FbxDecodedLists {
public:
    explicit FbxDecodedLists(FbxBudget& budget) : budget_(budget) {}

    void addNumbers(const FbxNode& node);
    void addIntegers(const FbxNode& node);
    // Decodes every list added, the largest first.
    void decode();

    Result<std::vector<double>> takeNumbers(const FbxNode& node);
    Result<std::vector<std::int32_t>> takeIntegers(const FbxNode& node);

private:
    struct List {
        const FbxNode* node = nullptr;
        bool integers = false;
        Result<std::vector<double>> numbers{std::vector<double>{}};
        Result<std::vector<std::int32_t>> integerItems{std::vector<std::int32_t>{}};
        std::exception_ptr thrown;
    };
    void add(const FbxNode& node, bool integers);
    // The decoded list of node, of that kind, or null.
    List* find(const FbxNode& node, bool integers);

    FbxBudget& budget_;
    std::vector<List> lists_;
    std::unordered_map<const FbxNode*, std::size_t> index_;
    bool decoded_ = false;
};

}  // namespace host::fbx
