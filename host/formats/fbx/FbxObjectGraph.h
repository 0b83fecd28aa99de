#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "formats/fbx/FbxBudget.h"
#include "formats/fbx/FbxDocument.h"

namespace host::fbx {

// One object of the file's Objects: a model, a geometry, a deformer, ...
struct FbxObject {
    std::string_view type;      // the node's name: "Model", "Geometry", "Deformer", ...
    std::string_view subclass;  // "Mesh", "LimbNode", "Null", "Skin", "Cluster", ...
    std::string name;           // as a tool shows it, without the class part
    const FbxNode* node = nullptr;
};

// The objects and the object-to-object ("OO") links between them, each
// link once however often the file gives it. Links
// to properties ("OP": animation curves, textures on materials) carry
// nothing the host reads and are left out. A link whose child or parent
// names no object is ignored, as its absence is: other tools open such
// files, and what the host needs (a bone, a mesh) is checked where used.
struct FbxObjectGraph {
    static constexpr std::size_t kRoot = SIZE_MAX;  // the scene's root, id 0 ("Model::Scene" in FBX 6)

    std::vector<FbxObject> objects;  // in file order
    // For each object, the objects linked to it as children and as
    // parents (kRoot among them), in the order the file lists the links.
    std::vector<std::vector<std::size_t>> children;
    std::vector<std::vector<std::size_t>> parents;
    std::vector<std::size_t> rootChildren;
    // What the file holds that the graph reads otherwise than it says:
    // "Model 'a' at line 3: ...", for the scene's notes.
    std::vector<std::string> notes;

    // The object's children, or parents, of one type ("Model") and,
    // unless empty, one subclass.
    std::vector<std::size_t> childrenOf(std::size_t object, std::string_view type, std::string_view subclass = {}) const;
    std::vector<std::size_t> parentsOf(std::size_t object, std::string_view type, std::string_view subclass = {}) const;
    // The first such parent, or kRoot.
    std::size_t firstParentOf(std::size_t object, std::string_view type, std::string_view subclass = {}) const;
};

// The name a tool shows for an object's stored name: binary FBX 7 stores
// "Name\x00\x01Class", text and FBX 6 "Class::Name"; text escapes decoded
// (decodeTextEscapes).
std::string objectDisplayName(std::string_view stored, bool classFirst, bool text);

// Reads Objects and Connections (C in FBX 7, by id; Connect in FBX 6, by
// name), its memory claimed from budget. FBX 6 links by name, so where two
// objects share one, links go to the first (with a note), as other tools
// read them. Fails, naming the file and the node, on two objects with one
// id or a link without its two ends.
Result<FbxObjectGraph> readObjectGraph(const FbxDocument& document, const std::string& path, FbxBudget& budget);

}  // namespace host::fbx
