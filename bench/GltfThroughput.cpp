// gltfBench: how fast the host reads and writes glTF, on a generated
// skinned grid of 1M vertices (4 joints per vertex), as .glb and as .gltf:
// writeSceneFile of the scene (every other vertex coloured; encoding and
// the safe save), and readSceneFile (reading, parsing and building the
// scene) of a file this program writes itself, with JOINTS_0, WEIGHTS_0
// and COLOR_0 for every vertex and the skin, which the host's own writer
// leaves out. Figures are MB of the file per second, the median of several
// runs; beside each, the same bytes read with readFileText or saved with
// writeFileText: the disk and the safe save alone, measured in the same
// run. The target is 200 MB/s for each. scripts/bench-gltf runs it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchScenes.h"
#include "MedianTime.h"
#include "base/Base64.h"
#include "base/FileText.h"
#include "files/SceneFiles.h"
#include "formats/gltf/GltfWriter.h"
#include "scene/MeshTriangles.h"
#include "scene/Scene.h"

namespace {

constexpr int kVertices = 1'000'000;
constexpr double kTargetMegabytesPerSecond = 200;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::cerr << "gltfBench: " << what << "\n";
        std::exit(1);
    }
}

template <typename T>
void append(std::string& bytes, const std::vector<T>& values) {
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    while (bytes.size() % 4) bytes += '\0';
}


// The grid as a skinned glTF file written here, independently of the
// host's writer: the joint chain, the mesh with POSITION, COLOR_0,
// JOINTS_0 (unsigned shorts), WEIGHTS_0 and indices, and its skin.
std::string skinnedGltf(const host::Scene& scene, bool binary) {
    const host::MeshShape& shape = *scene.find(bench::kMeshName).value()->asMesh();
    const host::Mesh& mesh = shape.mesh();
    const std::size_t count = static_cast<std::size_t>(mesh.vertexCount());
    std::vector<float> colors(count * 4);
    std::vector<std::uint16_t> joints(count * 4, 0);
    std::vector<float> weights(count * 4, 0.0f);
    for (std::size_t v = 0; v < count; ++v) {
        const float colour[4] = {1.0f, static_cast<float>(v % 1000) / 1000.0f, 0.0f, 1.0f};
        std::copy(colour, colour + 4, colors.begin() + static_cast<std::ptrdiff_t>(v * 4));
    }
    std::vector<int> slots(count, 0);
    const host::SkinCluster& cluster = *scene.find(bench::kClusterName).value()->asSkinCluster();
    for (const host::WeightEntry& entry : cluster.weights().entries()) {
        const auto v = static_cast<std::size_t>(entry.vertex);
        const auto slot = static_cast<std::size_t>(slots[v]++);
        joints[v * 4 + slot] = static_cast<std::uint16_t>(entry.influence);
        weights[v * 4 + slot] = entry.weight;
    }
    const std::vector<std::uint32_t> triangles = host::meshTriangles(mesh);
    std::string bin;
    using nlohmann::json;
    json views = json::array();
    const auto view = [&](const auto& values) {
        const std::size_t start = bin.size();
        append(bin, values);
        views.push_back({{"buffer", 0}, {"byteOffset", start}, {"byteLength", values.size() * sizeof(values[0])}});
        return views.size() - 1;
    };
    json accessors = json::array({
        {{"bufferView", view(mesh.points())}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}},
        {{"bufferView", view(colors)}, {"componentType", 5126}, {"count", count}, {"type", "VEC4"}},
        {{"bufferView", view(joints)}, {"componentType", 5123}, {"count", count}, {"type", "VEC4"}},
        {{"bufferView", view(weights)}, {"componentType", 5126}, {"count", count}, {"type", "VEC4"}},
        {{"bufferView", view(triangles)}, {"componentType", 5125}, {"count", triangles.size()}, {"type", "SCALAR"}},
    });
    json nodes = json::array();
    json jointList = json::array();
    for (int j = 0; j < bench::kJointCount; ++j) {
        json node = {{"name", "joint" + std::to_string(j)}};
        if (j + 1 < bench::kJointCount) node["children"] = {j + 1};
        nodes.push_back(node);
        jointList.push_back(j);
    }
    nodes.push_back({{"name", bench::kBodyName}, {"mesh", 0}, {"skin", 0}});
    json buffer = {{"byteLength", bin.size()}};
    if (!binary) {
        std::string uri = "data:application/octet-stream;base64,";
        host::appendBase64(uri, bin.data(), bin.size());
        buffer["uri"] = uri;
    }
    json file = {{"asset", {{"version", "2.0"}}},
                 {"scenes", {{{"nodes", {0, bench::kJointCount}}}}},
                 {"nodes", nodes},
                 {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"COLOR_0", 1}, {"JOINTS_0", 2}, {"WEIGHTS_0", 3}}},
                                                {"indices", 4}}}}}}},
                 {"skins", {{{"joints", jointList}}}},
                 {"accessors", accessors},
                 {"bufferViews", views},
                 {"buffers", {buffer}}};
    std::string text = file.dump();
    if (!binary) return text;
    while (text.size() % 4) text += ' ';
    const auto word = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    return "glTF" + word(2) + word(static_cast<std::uint32_t>(28 + text.size() + bin.size())) +
           word(static_cast<std::uint32_t>(text.size())) + "JSON" + text + word(static_cast<std::uint32_t>(bin.size())) +
           std::string("BIN\0", 4) + bin;
}

struct Figure {
    double megabytesPerSecond;
    double referenceMegabytesPerSecond;
};

// One line: the figure, its reference, and whether the target is met.
bool report(const std::string& what, const Figure& figure) {
    const bool met = figure.megabytesPerSecond >= kTargetMegabytesPerSecond;
    std::cout << "  [" << (met ? "met" : "NOT MET") << "] " << std::left << std::setw(11) << what << std::right
              << std::fixed << std::setprecision(0) << std::setw(6) << figure.megabytesPerSecond
              << " MB/s (the same bytes, file I/O alone: " << figure.referenceMegabytesPerSecond << " MB/s; target "
              << kTargetMegabytesPerSecond << ")\n";
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path folder = argc > 2 ? argv[2] : "build/bench-gltf";
    std::filesystem::create_directories(folder);

    host::Scene scene;
    bench::buildSkinnedGrid(scene, kVertices);
    host::Mesh& mesh = scene.find(bench::kMeshName).value()->asMesh()->mesh();
    for (int v = 0; v < mesh.vertexCount(); v += 2)
        mesh.setColor(v, MColor(1.0f, static_cast<float>(v % 1000) / 1000.0f, 0.0f, 1.0f));

    bool met = true;
    std::cout << "glTF throughput: a skinned grid of " << kVertices << " vertices, median of " << runs << " runs\n";
    for (const bool binary : {true, false}) {
        const std::string extension = binary ? ".glb" : ".gltf";
        const std::string saved = (folder / ("saved" + extension)).string();
        const std::string copy = (folder / ("copy" + extension)).string();
        const std::string skinned = (folder / ("skinned" + extension)).string();

        const double writeSeconds = bench::medianSeconds(runs, [&] { check(host::writeSceneFile(scene, saved).ok(), "cannot save " + saved); });
        const double encodeSeconds = bench::medianSeconds(runs, [&] { check(host::writeGltfScene(scene, binary).ok(), "cannot encode"); });
        const std::string written = host::readFileText(saved).value();
        const double saveSeconds = bench::medianSeconds(runs, [&] { check(host::writeFileText(copy, written).ok(), "cannot save"); });
        const double writtenMegabytes = static_cast<double>(written.size()) / 1e6;

        const std::string file = skinnedGltf(scene, binary);
        check(host::writeFileText(skinned, file).ok(), "cannot save " + skinned);
        const double fileMegabytes = static_cast<double>(file.size()) / 1e6;
        const double readSeconds = bench::medianSeconds(runs, [&] {
            auto read = host::readSceneFile(skinned);
            check(read.ok(), "cannot read " + skinned + (read.ok() ? "" : ": " + read.error().message));
            auto cluster = read.value()->find(bench::kClusterName);
            check(cluster.ok() && cluster.value()->asSkinCluster()->weights().entryCount() ==
                                      static_cast<std::size_t>(kVertices) * bench::kInfluencesPerVertex,
                  "the skin of " + skinned + " did not read back whole");
        });
        const double loadSeconds = bench::medianSeconds(runs, [&] { check(host::readFileText(skinned).ok(), "cannot read"); });

        std::cout << "  " << extension << ": the scene saved, " << std::fixed << std::setprecision(1) << writtenMegabytes
                  << " MB (encoding alone " << std::setprecision(0) << writtenMegabytes / encodeSeconds
                  << " MB/s); the skinned file read, " << std::setprecision(1) << fileMegabytes << " MB\n";
        met = report("write " + extension, {writtenMegabytes / writeSeconds, writtenMegabytes / saveSeconds}) && met;
        met = report("read " + extension, {fileMegabytes / readSeconds, fileMegabytes / loadSeconds}) && met;
    }
    return met ? 0 : 1;
}
