/*
 * Finds nodes by name with a linear scan that stops at the first match, and words a node's name
 * and place for error messages.
 */
#include "formats/fbx/FbxDocument.h"

namespace host::fbx {

const FbxNode* FbxNode::child(std::string_view childName) const {
    for (const FbxNode& node : children)
        if (node.name == childName) return &node;
    return nullptr;
}

const FbxNode* FbxDocument::node(std::string_view name) const {
    for (const FbxNode& top : nodes)
        if (top.name == name) return &top;
    return nullptr;
}

std::string printableName(std::string_view name) {
    std::string shown(name.substr(0, 64));
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from turning negative and being
    // replaced.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return name.size() > 64 ? shown + "..." : shown;
}

std::string FbxDocument::describe(const FbxNode& node) const {
    return "node '" + printableName(node.name) + "' at " + (text ? "line " : "byte ") + std::to_string(node.position);
}

}  // namespace host::fbx
