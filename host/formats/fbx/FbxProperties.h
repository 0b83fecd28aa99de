#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Result.h"
#include "formats/fbx/FbxDocument.h"

namespace host::fbx {

// An object's typed properties: its Properties70 (P: name, type, label,
// flags, values...) or, in FBX 6, its Properties60 (Property: name, type,
// flags, values...). A property the object does not set comes from the
// file's template for objects of its type (Definitions), then from the
// default the caller gives.
//
// Contract: the nodes belong to a document that outlives this, and the
// template outlives it too.
class FbxPropertyTemplate;
class FbxProperties {
public:
    explicit FbxProperties(const FbxNode& object, const FbxPropertyTemplate* objectTemplate = nullptr);

    // Errors say which property holds what, without the file or node.
    Result<std::array<double, 3>> vector3(std::string_view name, const std::array<double, 3>& fallback) const;
    Result<std::int64_t> integer(std::string_view name, std::int64_t fallback) const;

private:
    const FbxNode* find(std::string_view name, std::size_t& firstValue) const;

    const FbxNode* own_;
    const FbxPropertyTemplate* template_;
};

// A template's properties by name, looked up once for all the objects
// that use it (a file may hold many objects and a long template).
class FbxPropertyTemplate {
public:
    // list: a Properties70 or Properties60 node, or null for none.
    explicit FbxPropertyTemplate(const FbxNode* list);
    const FbxNode* find(std::string_view name, std::size_t& firstValue) const;

private:
    std::unordered_map<std::string_view, const FbxNode*> byName_;
};

// The property list that a document's Definitions give objects of type
// objectType ("Model"), or null.
const FbxNode* propertyTemplate(const FbxDocument& document, std::string_view objectType);

}  // namespace host::fbx
