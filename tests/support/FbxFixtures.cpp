/*
 * Builds small skinned FBX scenes as trees of nodes in memory, and for the rig also turns them
 * into file contents through binaryFbx or textFbx. Each scene is a list of objects plus a list of
 * connections that ties child to parent. The 7.x scene connects by numeric id and the 6.1 scenes
 * by the full class-prefixed name, so an id or name changed in one list must change in the other.
 * Matrices, weights and placements are worked out by hand and depend on each other: moving a bone
 * means recomputing the cluster matrices that describe it.
 */
#include "support/FbxFixtures.h"

namespace fbxfixture {

using namespace fbxwrite;

namespace {

// "Name\x00\x01Class" in binary FBX 7, "Class::Name" in text.
std::string objectName(const std::string& name, const std::string& objectClass, bool text) {
    // The length 2 is needed because a string built from the bare literal would stop at its
    // leading NUL, and "hip" with class "Model" would come out as "hipModel" with no separator.
    return text ? objectClass + "::" + name : name + std::string("\0\1", 2) + objectClass;
}

Node vector3(const std::string& name, double x, double y, double z) {
    // The rfind with position 0 is a prefix test. "Lcl Rotation" becomes its own type name, while
    // "GeometricTranslation" gets the type "Vector3D".
    return property(name, name.rfind("Lcl ", 0) == 0 ? name : "Vector3D", {D(x), D(y), D(z)});
}

Node properties(std::vector<Node> list) { return Node{"Properties70", {}, std::move(list)}; }

Node model(std::int64_t id, const std::string& name, const std::string& kind, std::vector<Node> props, bool text) {
    // The text flag changes only how the name is joined to its class; the rest of the node is the
    // same in both encodings.
    return Node{"Model", {L(id), S(objectName(name, "Model", text)), S(kind)},
                {Node{"Version", {I(232)}, {}}, properties(std::move(props))}};
}

// The child id comes first. Parent 0 is the scene root, which has no object of its own.
Node link(std::int64_t child, std::int64_t parent) { return Node{"C", {S("OO"), L(child), L(parent)}, {}}; }

// Two rows of three points in the plane z = 0: points 0 to 2 at y = 0 and points 3 to 5 at y = 1.
const std::vector<double> kLegPoints = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0};
// The last corner of a polygon is stored as its bitwise complement, which marks the end: ~3 is -4,
// so the first quad is 0 1 4 3. The complement also works for point 0, where a plain minus sign
// would be lost. The quads share the edge between points 1 and 4.
const std::vector<std::int64_t> kLegQuads = {0, 1, 4, ~3, 1, 2, 5, ~4};

// Takes the arrays and layers by value, so it can move them into the node without touching the
// caller's data. Layers follow the three fixed children in the order given.
Node geometry(std::int64_t id, const std::string& name, std::vector<double> points, std::vector<std::int64_t> polygons,
              std::vector<Node> layers, bool text) {
    Node node{"Geometry", {L(id), S(objectName(name, "Geometry", text)), S("Mesh")},
              {Node{"Vertices", {doubles(std::move(points))}, {}},
               Node{"PolygonVertexIndex", {ints(std::move(polygons))}, {}}, Node{"GeometryVersion", {I(124)}, {}}}};
    for (Node& layer : layers) node.children.push_back(std::move(layer));
    return node;
}

// indexes and weights run in parallel, weight i belonging to point indexes[i], so both must have
// the same length. Both matrices hold 16 numbers, column by column, with the translation at
// positions 12 to 14.
Node cluster(std::int64_t id, const std::string& name, std::vector<std::int64_t> indexes, std::vector<double> weights,
             std::vector<double> transform, std::vector<double> transformLink, bool text) {
    return Node{"Deformer", {L(id), S(objectName(name, "SubDeformer", text)), S("Cluster")},
                {Node{"Version", {I(100)}, {}}, Node{"Indexes", {ints(std::move(indexes))}, {}},
                 Node{"Weights", {doubles(std::move(weights))}, {}}, Node{"Transform", {doubles(std::move(transform))}, {}},
                 Node{"TransformLink", {doubles(std::move(transformLink))}, {}}}};
}

// The bones' world matrices (TransformLink), column by column: hip =
// rig's T(0 0 1) S(2) times its turn about Z; knee = hip times T(1 0 0) and
// its ZYX turn.
const std::vector<double> kHipWorld = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1};
// In ZYX order the turn about Z acts first, then the one about X. The knee's x axis goes to y,
// then to z, and the hip doubles it to 0 0 2, the first column. In XYZ order it would end at -2 0
// 0 instead, so this matrix also pins down the rotation order. The last column is the hip applied
// to 1 0 0: 0 2 0 plus the hip's origin 0 0 1.
const std::vector<double> kKneeWorld = {0, 0, 2, 0, 0, -2, 0, 0, 2, 0, 0, 0, 0, 2, 1, 1};

Node skin(std::int64_t id, const std::string& name, bool text) {
    return Node{"Deformer", {L(id), S(objectName(name, "Deformer", text)), S("Skin")}, {Node{"Version", {I(101)}, {}}}};
}

// Writes three zeros per corner, so corners must be the total over all polygons of the mesh, not
// its point count: two quads need 8, giving 24 numbers.
Node normalsByCorner(std::size_t corners) {
    return Node{"LayerElementNormal", {I(0)},
                {Node{"MappingInformationType", {S("ByPolygonVertex")}, {}},
                 Node{"ReferenceInformationType", {S("Direct")}, {}},
                 Node{"Normals", {doubles(std::vector<double>(corners * 3, 0.0))}, {}}}};
}

// upAxis counts axes from 0, so 2 is Z and 1 is Y.
Node globalSettings(int upAxis) {
    return Node{"GlobalSettings", {},
                {Node{"Version", {I(1000)}, {}},
                 properties({property("UpAxis", "int", {I(upAxis)}), property("UpAxisSign", "int", {I(1)}),
                             property("FrontAxis", "int", {I(1)}), property("CoordAxis", "int", {I(0)}),
                             property("UnitScaleFactor", "double", {D(1)})})}};
}

}  // namespace

Node header(std::uint32_t version) {
    return Node{"FBXHeaderExtension", {},
                {Node{"FBXHeaderVersion", {I(1003)}, {}}, Node{"FBXVersion", {I(static_cast<std::int32_t>(version))}, {}},
                 Node{"Creator", {S("skinTint tests")}, {}}}};
}

// Objects and links are built separately and meet only through the ids, so each id must be unique.
// Pass text as true only for nodes that go to textFbx, since the object names are stored
// differently there.
std::vector<Node> rigNodes(bool text) {
    // Holds the defaults for a model that leaves a property out. The count of 7 matches the Model
    // objects below and has to follow when one is added or removed.
    const Node definitions{
        "Definitions", {},
        {Node{"Version", {I(100)}, {}},
         Node{"ObjectType", {S("Model")},
              {Node{"Count", {I(7)}, {}},
               Node{"PropertyTemplate", {S("FbxNode")},
                    {properties({vector3("Lcl Scaling", 2, 2, 2), property("RotationOrder", "enum", {I(0)})})}}}}}};

    std::vector<Node> objects;
    // Without its own scaling the rig takes the template's 2, which is where the factor 2 in the
    // bones' world matrices comes from. The other models state a scaling of 1; leaving it out
    // would double them once more.
    objects.push_back(model(100, "rig", "Null", {vector3("Lcl Translation", 0, 0, 1)}, text));
    objects.push_back(model(101, "hip", "LimbNode", {vector3("Lcl Rotation", 0, 0, 90), vector3("Lcl Scaling", 1, 1, 1)}, text));
    objects.push_back(model(102, "knee", "LimbNode",
                            {vector3("Lcl Translation", 1, 0, 0), vector3("Lcl Rotation", 90, 0, 90),
                             property("RotationOrder", "enum", {I(5)}), vector3("Lcl Scaling", 1, 1, 1)},
                            text));
    objects.push_back(model(103, "foot", "LimbNode", {vector3("Lcl Scaling", 1, 1, 1)}, text));
    // The geometric translation shifts only the mesh's own points and is not part of the model's
    // world matrix. The cluster matrices for the legs therefore treat this model as standing at
    // the identity and leave the 0.5 out.
    objects.push_back(model(200, "legs", "Mesh", {vector3("GeometricTranslation", 0, 0, 0.5), vector3("Lcl Scaling", 1, 1, 1)}, text));
    objects.push_back(model(201, "belt", "Mesh", {vector3("Lcl Scaling", 1, 1, 1)}, text));
    objects.push_back(model(202, "prop", "Mesh", {vector3("Lcl Scaling", 1, 1, 1)}, text));
    // The two quads have 8 corners, hence normals for 8 and 32 colour numbers, four per corner. A
    // change to the polygons must change both.
    objects.push_back(geometry(300, "legs", kLegPoints, kLegQuads,
                               {normalsByCorner(8),
                                Node{"LayerElementColor", {I(0)},
                                     {Node{"MappingInformationType", {S("ByPolygonVertex")}, {}},
                                      Node{"ReferenceInformationType", {S("Direct")}, {}},
                                      Node{"Colors", {doubles(std::vector<double>(32, 0.5))}, {}}}}},
                               text));
    objects.push_back(geometry(301, "belt", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, ~2}, {}, text));
    // The polygon list is a quad followed by 0 and ~2, a line of two corners. The colours are two
    // RGBA entries chosen per point through ColorIndex: points 0 and 3 take the first, points 1
    // and 2 the second.
    objects.push_back(geometry(
        302, "prop", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, ~3, 0, ~2},
        {Node{"LayerElementColor", {I(0)},
              {Node{"MappingInformationType", {S("ByVertice")}, {}},
               Node{"ReferenceInformationType", {S("IndexToDirect")}, {}},
               Node{"Colors", {doubles({1, 0, 0, 1, 0, 0.5, 1, 0.25})}, {}},
               Node{"ColorIndex", {ints({0, 1, 1, 0})}, {}}}}},
        text));
    objects.push_back(skin(400, "legsSkin", text));
    // The weights are deliberately uneven across the two clusters. Points 1 and 4 get 0.5 from
    // each bone and add up to 1, while point 2 belongs to the knee alone with 1.25, so the sums
    // are not all 1.
    objects.push_back(cluster(401, "knee", {1, 2, 4, 5}, {0.5, 1.25, 0.5, 1.0}, kLegsInKneeSpace, kKneeWorld, text));
    objects.push_back(cluster(402, "hip", {0, 1, 3, 4}, {1.0, 0.5, 1.0, 0.5}, kLegsInHipSpace, kHipWorld, text));
    objects.push_back(skin(410, "beltSkin", text));
    // The Transform is a pure turn of -90 about Z. Belt's world matrix equals the rig's and the
    // hip is the rig turned by 90, so the rig's translation and scale cancel out.
    objects.push_back(cluster(411, "hip", {0, 1, 2}, {1.0, 0.75, -0.25}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                              kHipWorld, text));
    // Skipped: a blend shape and its target, a material, animation, a camera.
    objects.push_back(Node{"Deformer", {L(600), S(objectName("morph", "Deformer", text)), S("BlendShape")}, {}});
    objects.push_back(Node{"Geometry", {L(601), S(objectName("smile", "Geometry", text)), S("Shape")},
                           {Node{"Indexes", {ints({0})}, {}}, Node{"Vertices", {doubles({0, 0, 1})}, {}}}});
    objects.push_back(Node{"Material", {L(700), S(objectName("skin", "Material", text)), S("")}, {}});
    objects.push_back(Node{"AnimationCurveNode", {L(800), S(objectName("R", "AnimCurveNode", text)), S("")}, {}});
    objects.push_back(Node{"NodeAttribute", {L(900), S(objectName("eye", "NodeAttribute", text)), S("Camera")}, {}});

    // A skin hangs under its geometry, a cluster under its skin, and the bone is linked as a child
    // of the cluster, as in 102 to 401. The hip thus has several parents: the rig and clusters 402
    // and 411. Id 555 has no object.
    std::vector<Node> links = {link(100, 0),   link(101, 100), link(102, 101), link(103, 102), link(200, 0),
                               link(201, 100), link(202, 0),   link(300, 200), link(301, 201), link(302, 202),
                               link(400, 300), link(401, 400), link(402, 400), link(102, 401), link(101, 402),
                               link(410, 301), link(411, 410), link(101, 411), link(600, 300), link(601, 600),
                               link(700, 200), link(900, 202), link(555, 100)};
    // An "OP" link carries a fourth value, the name of the property on the parent that the child
    // drives.
    links.push_back(Node{"C", {S("OP"), L(800), L(101), S("Lcl Rotation")}, {}});

    return {header(7400), globalSettings(2), definitions, Node{"Objects", {}, std::move(objects)},
            Node{"Connections", {}, std::move(links)}};
}

// The text flag given to rigNodes has to agree with the writer chosen, because the names are
// joined differently in the two encodings.
std::string rigFile(Encoding encoding) {
    switch (encoding) {
        case Encoding::Binary7400: return binaryFbx(rigNodes(false), {7400, false});
        case Encoding::Binary7400Compressed: return binaryFbx(rigNodes(false), {7400, true});
        case Encoding::Binary7500: return binaryFbx(rigNodes(false), {7500, false});
        case Encoding::Text7400: return textFbx(rigNodes(true));
    }
    // Reached only for a value outside the enumerators, and then gives an empty string.
    return {};
}

namespace {

// In the 6.1 form the name, the type and one flag string come first, and the values follow in the
// same list.
Node property60(const std::string& name, const std::string& type, std::vector<Value> values) {
    Node node{"Property", {S(name), S(type), S("A")}, {}};
    for (Value& v : values) node.values.push_back(std::move(v));
    return node;
}

// Objects here have no id. The name with its "Model::" prefix is the key that connections use, and
// it is written the same way in text and binary. The extra nodes let a mesh place its points and
// polygons directly inside the model.
Node model60(const std::string& name, const std::string& kind, std::vector<Node> props, std::vector<Node> more = {}) {
    Node node{"Model", {S("Model::" + name), S(kind)},
              {Node{"Version", {I(232)}, {}}, Node{"Properties60", {}, std::move(props)}}};
    for (Node& extra : more) node.children.push_back(std::move(extra));
    return node;
}

Node connect(const std::string& child, const std::string& parent) {
    return Node{"Connect", {S("OO"), S(child), S(parent)}, {}};
}

// Adds the "SubDeformer::" prefix itself, so callers pass the bare name but must connect with the
// prefixed one. It writes no matrices; a caller that needs them appends them to the children.
Node cluster60(const std::string& name, std::vector<std::int64_t> indexes, std::vector<double> weights) {
    return Node{"Deformer", {S("SubDeformer::" + name), S("Cluster")},
                {Node{"Version", {I(100)}, {}}, Node{"Indexes", {ints(std::move(indexes))}, {}},
                 Node{"Weights", {doubles(std::move(weights))}, {}}}};
}

}  // namespace

// Repeats the 7.x rig's points, quads and weights, but with no scaling and no template, so the
// factor 2 is absent and the 7.x world matrices do not apply here.
std::vector<Node> sixOneRigNodes() {
    const auto d3 = [](double x, double y, double z) { return std::vector<Value>{D(x), D(y), D(z)}; };
    std::vector<Node> objects;
    objects.push_back(model60("rig", "Null", {property60("Lcl Translation", "Lcl Translation", d3(0, 0, 1))}));
    objects.push_back(model60("hip", "Limb", {property60("Lcl Rotation", "Lcl Rotation", d3(0, 0, 90))}));
    objects.push_back(model60("knee", "Limb",
                              {property60("Lcl Translation", "Lcl Translation", d3(1, 0, 0)),
                               property60("Lcl Rotation", "Lcl Rotation", d3(90, 0, 90)),
                               property60("RotationOrder", "enum", {I(5)})}));
    objects.push_back(model60("legs", "Mesh", {property60("GeometricTranslation", "Vector3D", d3(0, 0, 0.5))},
                              {Node{"Vertices", {doubles(kLegPoints)}, {}},
                               Node{"PolygonVertexIndex", {ints(kLegQuads)}, {}}}));
    objects.push_back(Node{"Deformer", {S("Deformer::Skin legs"), S("Skin")}, {Node{"Version", {I(100)}, {}}}});
    objects.push_back(cluster60("Cluster legs knee", {1, 2, 4, 5}, {0.5, 1.25, 0.5, 1.0}));
    objects.push_back(cluster60("Cluster legs hip", {0, 1, 3, 4}, {1.0, 0.5, 1.0, 0.5}));
    // GlobalSettings sits among the objects here, whereas the 7.x scene has it at the top level.
    objects.push_back(Node{"GlobalSettings", {},
                           {Node{"Version", {I(1000)}, {}},
                            Node{"Properties60", {}, {property60("UpAxis", "int", {I(1)})}}}});
    // These strings must equal the object names letter for letter. "Model::Scene" is the root and
    // has no entry in the object list.
    const std::vector<Node> links = {
        connect("Model::rig", "Model::Scene"),
        connect("Model::hip", "Model::rig"),
        connect("Model::knee", "Model::hip"),
        connect("Model::legs", "Model::Scene"),
        connect("Deformer::Skin legs", "Model::legs"),
        connect("SubDeformer::Cluster legs knee", "Deformer::Skin legs"),
        connect("SubDeformer::Cluster legs hip", "Deformer::Skin legs"),
        connect("Model::knee", "SubDeformer::Cluster legs knee"),
        connect("Model::hip", "SubDeformer::Cluster legs hip"),
    };
    return {header(6100), Node{"Objects", {}, objects}, Node{"Connections", {}, links}};
}

std::string sixOneRigFile(bool text) {
    const std::vector<Node> nodes = sixOneRigNodes();
    return text ? textFbx(nodes) : binaryFbx(nodes, {6100, false});
}

// The column is built once, on the first call, and later calls return the same object, so the
// reference stays valid and the node builder and the tests work from identical data.
const SkinnedColumn& skinnedColumn() {
    static const SkinnedColumn column = [] {
        SkinnedColumn made;
        constexpr int kRings = 6;
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int ring = 0; ring < kRings; ++ring)
            for (const auto& corner : corners) made.points.insert(made.points.end(), {corner[0], corner[1], 0.5 * ring});
        // Point numbers are ring * 4 + corner, and the modulo closes the loop: for ring 0, side 3
        // the quad is 3 0 4 7. Five gaps between six rings, with four sides each, give 20 quads,
        // wound to face outwards.
        for (int ring = 0; ring + 1 < kRings; ++ring)
            for (int side = 0; side < 4; ++side) {
                const std::int64_t a = ring * 4 + side, b = ring * 4 + (side + 1) % 4;
                made.polygons.insert(made.polygons.end(), {a, b, b + 4, ~(a + 4)});
            }
        // The bottom cap runs backwards so that it faces down; the top cap keeps the corner order
        // and faces up.
        made.polygons.insert(made.polygons.end(), {3, 2, 1, ~0});
        const std::int64_t top = (kRings - 1) * 4;
        made.polygons.insert(made.polygons.end(), {top, top + 1, top + 2, ~(top + 3)});
        SkinnedColumn::Cluster lower{"lower", {}, {}}, upper{"upper", {}, {}};
        for (int ring = 0; ring < kRings; ++ring)
            for (int corner = 0; corner < 4; ++corner) {
                // Falls from 1 on ring 0 to 0.2 on ring 4. Upper takes the remainder from ring 2
                // on: 0.4, 0.6, 0.8, then 1. Ring 1 has 0.8 from lower and nothing from upper, so
                // its weights do not add up to 1.
                const double weight = 1.0 - 0.2 * ring;
                if (ring <= 4) {
                    lower.indexes.push_back(ring * 4 + corner);
                    lower.weights.push_back(weight);
                }
                if (ring >= 2) {
                    upper.indexes.push_back(ring * 4 + corner);
                    upper.weights.push_back(ring == 5 ? 1.0 : 1.0 - weight);
                }
            }
        made.clusters = {lower, upper};
        return made;
    }();
    return column;
}

std::vector<Node> sixOneColumnNodes(bool takes) {
    const SkinnedColumn& column = skinnedColumn();
    const auto d3 = [](double x, double y, double z) { return std::vector<Value>{D(x), D(y), D(z)}; };
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<double> up2 = identity, down2 = identity;
    // Position 14 is the z translation of a matrix stored by columns. Upper stands 2 above the
    // origin, so up2 is its world matrix, and down2, the inverse, is the mesh at the origin seen
    // from that bone.
    up2[14] = 2;
    down2[14] = -2;
    std::vector<Node> objects;
    objects.push_back(model60("column", "Mesh", {property60("Lcl Translation", "Lcl Translation", d3(0, 0, 0))},
                              {Node{"Vertices", {doubles(column.points)}, {}},
                               Node{"PolygonVertexIndex", {ints(column.polygons)}, {}},
                               Node{"GeometryVersion", {I(124)}, {}}}));
    objects.push_back(model60("lower", "Limb", {}));
    objects.push_back(model60("upper", "Limb", {property60("Lcl Translation", "Lcl Translation", d3(0, 0, 2))}));
    objects.push_back(Node{"Deformer", {S("Deformer::Skin column"), S("Skin")}, {Node{"Version", {I(100)}, {}}}});
    std::vector<Node> links = {connect("Model::column", "Model::Scene"), connect("Model::lower", "Model::Scene"),
                               connect("Model::upper", "Model::lower"), connect("Deformer::Skin column", "Model::column")};
    // The object and its two links are made together from the bone name. The string in name must
    // match what cluster60 produces with its prefix, or the cluster would be left unconnected.
    for (const SkinnedColumn::Cluster& c : column.clusters) {
        const std::string name = "SubDeformer::Cluster column " + c.bone;
        Node cluster = cluster60("Cluster column " + c.bone, c.indexes, c.weights);
        cluster.children.push_back(Node{"Transform", {doubles(c.bone == "upper" ? down2 : identity)}, {}});
        cluster.children.push_back(Node{"TransformLink", {doubles(c.bone == "upper" ? up2 : identity)}, {}});
        objects.push_back(std::move(cluster));
        links.push_back(connect(name, "Deformer::Skin column"));
        links.push_back(connect("Model::" + c.bone, name));
    }
    std::vector<Node> nodes = {header(6100), Node{"Objects", {}, objects}, Node{"Connections", {}, links}};
    if (takes) {
        // Keys as "time,value,interpolation" triples, on the line after "Key:".
        const Node channel{"Channel", {S("X")},
                           {Node{"Default", {D(0)}, {}}, Node{"KeyVer", {I(4005)}, {}}, Node{"KeyCount", {I(2)}, {}},
                            Node{"Key", {L(1924423250), D(0.0), W("L"), L(46186158000), D(1.5), W("L")}, {}},
                            Node{"Color", {D(1), D(0), D(0)}, {}}}};
        // The channels nest from Transform to T to X, so the keys move lower along x. The Model
        // entry refers to the bone by the same prefixed name as the object list.
        nodes.push_back(Node{"Takes", {},
                             {Node{"Current", {S("Take 001")}, {}},
                              Node{"Take", {S("Take 001")},
                                   {Node{"FileName", {S("Take_001.tak")}, {}},
                                    Node{"LocalTime", {L(0), L(46186158000)}, {}},
                                    Node{"Model", {S("Model::lower")},
                                         {Node{"Version", {D(1.1)}, {}},
                                          Node{"Channel", {S("Transform")}, {Node{"Channel", {S("T")}, {channel}}}}}}}}}});
    }
    return nodes;
}

}  // namespace fbxfixture
