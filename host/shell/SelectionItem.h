#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace host {

class Scene;
class Node;

// One item of a `select` command, as typed: a node name or DAG path, with
// an optional vertex part: NAME.vtx[N], NAME.vtx[A:B] (A..B, both in) or
// NAME.vtx[*] (every vertex).
struct SelectionItem {
    std::string name;
    enum class Vertices { None, Range, All } vertices = Vertices::None;
    long long first = 0;
    long long last = 0;
};

// Reads the text of an item; says what is malformed.
Result<SelectionItem> parseSelectionItem(std::string_view text);

}  // namespace host
