#include "shell/SelectionItem.h"

#include <climits>

#include "base/NumberText.h"
#include "base/Text.h"

namespace host {

namespace {

constexpr std::string_view kVertexPart = ".vtx[";

// Digits only: an index has no sign ("-0" and "+1" are typing slips).
Result<long long> parseIndex(std::string_view text, std::string_view item) {
    const auto value = parseDigits(text);
    if (!value || *value > static_cast<unsigned long long>(LLONG_MAX))
        return fail(quote(item) + ": " + quote(text) + " is not a vertex index");
    return static_cast<long long>(*value);
}

}  // namespace

Result<SelectionItem> parseSelectionItem(std::string_view text) {
    SelectionItem item;
    const std::size_t vertexPart = text.find(kVertexPart);
    if (vertexPart == std::string_view::npos) {
        if (text.find_first_of("[]") != std::string_view::npos)
            return fail(quote(text) + " is not a node name or NAME.vtx[...]");
        if (text.empty()) return fail("an empty item names no object");
        item.name = std::string(text);
        return item;
    }
    item.name = std::string(text.substr(0, vertexPart));
    if (item.name.empty()) return fail(quote(text) + " names no object before .vtx");
    std::string_view inside = text.substr(vertexPart + kVertexPart.size());
    if (inside.empty() || inside.back() != ']' || inside.find_first_of("[]") != inside.size() - 1)
        return fail(quote(text) + " has a malformed vertex part (use .vtx[N], .vtx[A:B] or .vtx[*])");
    inside.remove_suffix(1);
    if (inside == "*") {
        item.vertices = SelectionItem::Vertices::All;
        return item;
    }
    item.vertices = SelectionItem::Vertices::Range;
    const std::size_t colon = inside.find(':');
    auto first = parseIndex(inside.substr(0, colon), text);
    if (!first) return first.error();
    item.first = item.last = first.value();
    if (colon != std::string_view::npos) {
        auto last = parseIndex(inside.substr(colon + 1), text);
        if (!last) return last.error();
        item.last = last.value();
        if (item.last < item.first) return fail(quote(text) + " has a reversed vertex range");
    }
    return item;
}

}  // namespace host
