// skinTintMakeFbx OUT [SIDE [BONES]]: writes a large skinned binary FBX 7.4
// file with compressed arrays, for scripts/bench to read end to end.
//
// A SIDE x SIDE grid of control points (default 500: 250,000 points) on a
// gentle wave, one quad per cell, normals per polygon corner as exporters
// write them, and a chain of BONES joints (default 40) under a Null "rig",
// each weighing the points of its band of rows and blending into the next:
// one skin, BONES clusters, two weights on most points. Model "grid",
// clusters named after their bones "bone0", "bone1", ...
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchCommandLine.h"
#include "support/FbxWriter.h"

using namespace fbxwrite;

namespace {

std::string objectName(const std::string& name, const std::string& objectClass) {
    return name + std::string("\0\1", 2) + objectClass;
}

Node vector3(const std::string& name, double x, double y, double z) {
    return property(name, name.rfind("Lcl ", 0) == 0 ? name : "Vector3D", {D(x), D(y), D(z)});
}

Node link(std::int64_t child, std::int64_t parent) { return Node{"C", {S("OO"), L(child), L(parent)}, {}}; }

}  // namespace

int main(int argc, char** argv) {
    std::string outPath;
    int side = 500;
    int bones = 40;
    CLI::App app{"Writes a large skinned binary FBX 7.4 file with compressed arrays: a SIDE x SIDE grid of control "
                 "points on a wave, one quad per cell, skinned to a chain of BONES joints.",
                 "skinTintMakeFbx"};
    app.add_option("OUT", outPath, "the FBX file to write")->required();
    // 2000 x 2000 is 4M control points, the largest mesh the benchmarks use.
    bench::addWholeNumber(app, "SIDE", side, "points along each side of the grid (default 500: 250,000 points)", 2,
                          2000);
    bench::addWholeNumber(app, "BONES", bones, "joints in the chain, at most SIDE (default 40)", 1, 2000);
    if (const auto exitStatus = bench::parseCommandLine(app, argc, argv)) return *exitStatus;
    if (bones > side) {
        std::fprintf(stderr, "skinTintMakeFbx: BONES (%d) must not exceed SIDE (%d)\n", bones, side);
        return 2;
    }

    std::vector<double> points;
    points.reserve(static_cast<std::size_t>(side) * side * 3);
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            points.insert(points.end(), {column * 0.01, row * 0.01, 0.02 * std::sin(column * 0.05) * std::cos(row * 0.07)});
    std::vector<std::int64_t> polygons;
    std::vector<double> normals;
    polygons.reserve(static_cast<std::size_t>(side - 1) * (side - 1) * 4);
    for (int row = 0; row + 1 < side; ++row)
        for (int column = 0; column + 1 < side; ++column) {
            const std::int64_t a = static_cast<std::int64_t>(row) * side + column;
            polygons.insert(polygons.end(), {a, a + 1, a + side + 1, ~(a + side)});
            for (int corner = 0; corner < 4; ++corner) {
                const double nx = 0.1 * std::cos(column * 0.05), ny = 0.1 * std::sin(row * 0.07);
                normals.insert(normals.end(), {nx, ny, std::sqrt(1 - nx * nx - ny * ny)});
            }
        }

    std::vector<Node> objects;
    std::vector<Node> links;
    objects.push_back(Node{"Model", {L(10), S(objectName("rig", "Model")), S("Null")},
                           {Node{"Properties70", {}, {vector3("Lcl Translation", 0, 0, 0)}}}});
    links.push_back(link(10, 0));
    for (int b = 0; b < bones; ++b) {
        const std::int64_t id = 1000 + b;
        objects.push_back(Node{"Model", {L(id), S(objectName("bone" + std::to_string(b), "Model")), S("LimbNode")},
                               {Node{"Properties70", {}, {vector3("Lcl Translation", 0, b == 0 ? 0.0 : side * 0.01 / bones, 0)}}}});
        links.push_back(link(id, b == 0 ? 10 : id - 1));
    }
    objects.push_back(Node{"Model", {L(20), S(objectName("grid", "Model")), S("Mesh")},
                           {Node{"Properties70", {}, {vector3("Lcl Scaling", 1, 1, 1)}}}});
    links.push_back(link(20, 0));
    objects.push_back(Node{"Geometry", {L(30), S(objectName("grid", "Geometry")), S("Mesh")},
                           {Node{"Vertices", {doubles(std::move(points))}, {}},
                            Node{"PolygonVertexIndex", {ints(std::move(polygons))}, {}},
                            Node{"LayerElementNormal", {I(0)},
                                 {Node{"Version", {I(101)}, {}}, Node{"Name", {S("")}, {}},
                                  Node{"MappingInformationType", {S("ByPolygonVertex")}, {}},
                                  Node{"ReferenceInformationType", {S("Direct")}, {}},
                                  Node{"Normals", {doubles(std::move(normals))}, {}}}}}});
    links.push_back(link(30, 20));
    objects.push_back(Node{"Deformer", {L(40), S(objectName("gridSkin", "Deformer")), S("Skin")}, {}});
    links.push_back(link(40, 30));

    // Bone b weighs rows [b * band, (b + 1) * band): 1 at the band's start
    // falling to 0.5 at its end, and the next bone takes the rest there.
    const int band = side / bones;
    for (int b = 0; b < bones; ++b) {
        std::vector<std::int64_t> indexes;
        std::vector<double> weights;
        const int first = b * band, last = b + 1 == bones ? side : first + band;
        for (int row = first; row < last; ++row) {
            const double t = static_cast<double>(row - first) / band;
            for (int column = 0; column < side; ++column) {
                indexes.push_back(static_cast<std::int64_t>(row) * side + column);
                weights.push_back(1.0 - 0.5 * t);
            }
        }
        if (b > 0) {  // the previous band's blend
            const int previous = first - band;
            for (int row = previous; row < first; ++row)
                for (int column = 0; column < side; ++column) {
                    indexes.push_back(static_cast<std::int64_t>(row) * side + column);
                    weights.push_back(0.5 * (row - previous) / band);
                }
        }
        const std::int64_t id = 2000 + b;
        objects.push_back(Node{"Deformer", {L(id), S(objectName("bone" + std::to_string(b), "SubDeformer")), S("Cluster")},
                               {Node{"Indexes", {ints(std::move(indexes))}, {}},
                                Node{"Weights", {doubles(std::move(weights))}, {}}}});
        links.push_back(link(id, 40));
        links.push_back(link(1000 + b, id));
    }

    const std::vector<Node> nodes = {
        Node{"FBXHeaderExtension", {}, {Node{"FBXVersion", {I(7400)}, {}}}},
        // As exporters write it, type name and the second name both:
        // Blender's importer refuses the property without "Integer".
        Node{"GlobalSettings", {}, {Node{"Properties70", {}, {Node{"P", {S("UpAxis"), S("int"), S("Integer"), S(""), I(1)}, {}}}}}},
        Node{"Objects", {}, std::move(objects)},
        Node{"Connections", {}, std::move(links)},
    };
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << binaryFbx(nodes, {7400, true});
    if (!out) {
        std::fprintf(stderr, "skinTintMakeFbx: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}
