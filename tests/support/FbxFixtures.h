#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/FbxWriter.h"

// Small skinned FBX scenes for the reader's tests, written by FbxWriter.
//
// The 7.x rig (Z up; the Model template scales by 2 where a model does not
// say otherwise; names as the file stores them in either encoding):
//
//   rig (Null, T 0 0 1, no own scaling)      legs (Mesh, geometric T 0 0 0.5)
//     hip (LimbNode, R 0 0 90)               prop (Mesh, colours per point, no skin)
//       knee (LimbNode, T 1 0 0, R 90 0 90 in ZYX order)
//         foot (LimbNode, used by no skin)
//     belt (Mesh)
//
//   legs: 6 points, two quads, colours per corner (which points cannot
//     hold); skin legsSkin: clusters knee (points 1 2 4 5,
//     weights 0.5 1.25 0.5 1) then hip (0 1 3 4: 1 0.5 1 0.5).
//   belt: 3 points, one triangle; skin beltSkin: cluster hip (0 1 2: 1 0.75 -0.25).
//
// The rig stands in its bind pose: each cluster's TransformLink is its
// bone's world matrix, and its Transform, as files store it, the mesh's
// world matrix in that bone's space (TransformLink^-1 * mesh world; legs
// at the identity, belt at rig's), so that the skins put the meshes where
// their models do.
//   prop: 4 points, a quad and a two-corner line; colours by IndexToDirect.
//
// legsSkin comes before beltSkin among the objects, though belt's model is
// made first. A blend shape, a material, an animation curve node (linked to
// hip's rotation), a camera attribute and a link to an object that does
// not exist are there to be skipped.
namespace fbxfixture {

// The legs' cluster Transforms of the rig: the identity in the knee's and
// the hip's space at bind.
inline const std::vector<double> kLegsInKneeSpace = {0, 0, 0.5, 0, 0, -0.5, 0, 0, 0.5, 0, 0, 0, -0.5, 1, 0, 1};
inline const std::vector<double> kLegsInHipSpace = {0, -0.5, 0, 0, 0.5, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, -0.5, 1};

enum class Encoding { Binary7400, Binary7400Compressed, Binary7500, Text7400 };
std::vector<fbxwrite::Node> rigNodes(bool text);
std::string rigFile(Encoding encoding);

// Part of the rig in FBX 6.1 form: the mesh inside its Model,
// Properties60, objects linked by name. rig > hip > knee with the
// placements above (no template); legs at the root with the same points,
// quads and skin (clusters knee then hip); Y up.
std::vector<fbxwrite::Node> sixOneRigNodes();
std::string sixOneRigFile(bool text);

// The FBXHeaderExtension node of a file of that version.
fbxwrite::Node header(std::uint32_t version);

// A skinned column as the data a test derives its expectations from: 6
// rings of 4 control points up Z, 20 quads around and 2 caps; bone lower
// weighs rings 0 to 4 (1 falling by 0.2 a ring), upper (under lower, 2 up)
// rings 2 to 5 (what lower leaves; 1 on ring 5). Its model stands at the
// origin and its clusters' matrices hold its bind there.
struct SkinnedColumn {
    struct Cluster {
        std::string bone;
        std::vector<std::int64_t> indexes;
        std::vector<double> weights;
    };
    std::vector<double> points;           // xyz, 24 points
    std::vector<std::int64_t> polygons;   // PolygonVertexIndex: a polygon's last corner i as -i-1
    std::vector<Cluster> clusters;        // lower, upper
};
const SkinnedColumn& skinnedColumn();
// The column as FBX 6.1 stores it (the mesh inside its Model, objects
// linked by name), with, if takes, a Takes section of animation keys as
// Blender 2.79 writes it.
std::vector<fbxwrite::Node> sixOneColumnNodes(bool takes);

}  // namespace fbxfixture
