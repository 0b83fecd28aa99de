/*
 * Looks up typed values in an object's property list, then in the template for its type, then in
 * the caller's default. The object's own list is searched anew on each call, while a template is
 * indexed once by name and shared by many objects. Both lookups return the property's node
 * together with the position of its first value, which the typed readers then check and convert.
 */
#include "formats/fbx/FbxProperties.h"

#include <cmath>

namespace host::fbx {

namespace {

const FbxNode* propertyList(const FbxNode& node) {
    if (const FbxNode* list = node.child("Properties70")) return list;
    return node.child("Properties60");
}

// P carries a label that Property lacks, so its values start one place later: a vector in a P node
// is values 4 to 6, in a Property node 3 to 5.
std::size_t firstValueOf(const FbxNode& property) { return property.name == "P" ? 4 : 3; }

// The property of that name in a list, and where its values start; of one
// given twice, the last, as other tools read it.
const FbxNode* findIn(const FbxNode* list, std::string_view name, std::size_t& firstValue) {
    if (!list) return nullptr;
    const FbxNode* found = nullptr;
    for (const FbxNode& property : list->children) {
        if (property.name != "P" && property.name != "Property") continue;
        if (property.values.empty() || !property.values[0].isString() || property.values[0].text != name) continue;
        found = &property;
    }
    // firstValue is written only on success; otherwise the caller's value stays.
    if (found) firstValue = firstValueOf(*found);
    return found;
}

}  // namespace

FbxProperties::FbxProperties(const FbxNode& object, const FbxPropertyTemplate* objectTemplate)
    : own_(propertyList(object)), template_(objectTemplate) {}

const FbxNode* FbxProperties::find(std::string_view name, std::size_t& firstValue) const {
    // An own property hides the template's even if its values turn out to be malformed; the
    // readers then fail and do not fall back.
    if (const FbxNode* own = findIn(own_, name, firstValue)) return own;
    return template_ ? template_->find(name, firstValue) : nullptr;
}

// A null list gives an empty template in which nothing is found, so the result of propertyTemplate
// can be passed in unchecked.
FbxPropertyTemplate::FbxPropertyTemplate(const FbxNode* list) {
    if (!list) return;
    for (const FbxNode& property : list->children) {
        if (property.name != "P" && property.name != "Property") continue;
        if (property.values.empty() || !property.values[0].isString()) continue;
        byName_.insert_or_assign(property.values[0].text, &property);  // the last of a name wins, as in findIn
    }
}

const FbxNode* FbxPropertyTemplate::find(std::string_view name, std::size_t& firstValue) const {
    const auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    firstValue = firstValueOf(*it->second);
    return it->second;
}

Result<std::array<double, 3>> FbxProperties::vector3(std::string_view name, const std::array<double, 3>& fallback) const {
    std::size_t first = 0;
    const FbxNode* property = find(name, first);
    if (!property) return fallback;
    // The default stands in for an absent property only; one with too few values is an error. A P
    // node needs at least 4 + 3 = 7 values.
    if (property->values.size() < first + 3)
        return fail("property '" + std::string(name) + "' does not hold three numbers");
    std::array<double, 3> vector{};
    for (std::size_t i = 0; i < 3; ++i) {
        const FbxValue& value = property->values[first + i];
        if (!value.isNumber() || !std::isfinite(value.number))
            return fail("property '" + std::string(name) + "' does not hold three finite numbers");
        vector[i] = value.number;
    }
    return vector;
}

Result<std::int64_t> FbxProperties::integer(std::string_view name, std::int64_t fallback) const {
    std::size_t first = 0;
    const FbxNode* property = find(name, first);
    if (!property) return fallback;
    if (property->values.size() > first) {
        const FbxValue& value = property->values[first];
        // A double must be whole and below 1e9 in size, which keeps the cast in range and rules
        // out NaN and infinities: 2.0 gives 2, while 2.5 and 1e9 reach the error below.
        if (value.isInteger()) return value.integer;
        // Some writers store enums as doubles.
        if (value.isNumber() && std::abs(value.number) < 1e9 && value.number == std::floor(value.number))
            return static_cast<std::int64_t>(value.number);
    }
    return fail("property '" + std::string(name) + "' does not hold a whole number");
}

const FbxNode* propertyTemplate(const FbxDocument& document, std::string_view objectType) {
    const FbxNode* definitions = document.node("Definitions");
    if (!definitions) return nullptr;
    for (const FbxNode& type : definitions->children) {
        if (type.name != "ObjectType" || type.values.empty() || !type.values[0].isString() ||
            type.values[0].text != objectType)
            continue;
        const FbxNode* templateNode = type.child("PropertyTemplate");
        // The first ObjectType of that name decides: if it has no template, the answer is null and
        // later entries are not tried.
        return templateNode ? propertyList(*templateNode) : nullptr;
    }
    return nullptr;
}

}  // namespace host::fbx
