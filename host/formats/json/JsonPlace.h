#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace host::jsonscene {

// Where a value sits in the document, such as "nodes[3].faces[0][2]". It
// holds only a pointer to its parent and its own key, so the reader makes one
// per value for free and spells it out only for an error. Contract: a place
// lives no longer than its parent, and a root's text or a member's key no
// longer than the place.
class JsonPlace {
public:
    explicit JsonPlace(const char* root) : root_(root) {}
    JsonPlace member(const char* key) const { return JsonPlace(this, key, 0); }
    JsonPlace item(std::size_t index) const { return JsonPlace(this, nullptr, index); }

    std::string text() const {
        if (!parent_) return root_;
        if (member_) return parent_->text() + "." + member_;
        return parent_->text() + "[" + std::to_string(index_) + "]";
    }

private:
    JsonPlace(const JsonPlace* parent, const char* key, std::size_t index) : parent_(parent), member_(key), index_(index) {}

    const JsonPlace* parent_ = nullptr;
    const char* root_ = nullptr;
    const char* member_ = nullptr;
    std::size_t index_ = 0;
};

// What is wrong with a value, with its place spelled out: "nodes[0].name:
// expected a text". The reader keeps each member's first problem and tells
// them, once a node is complete, in the order the format's checks go.
using Problem = std::optional<std::string>;

inline Problem problemAt(const JsonPlace& where, const std::string& what) { return where.text() + ": " + what; }

}  // namespace host::jsonscene
