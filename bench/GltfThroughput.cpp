// gltfBench: how fast the host reads glTF, on generated skinned grids
// (4 joints per vertex, 64 joints) of 100k, 1M and 4M vertices, as .glb
// and as .gltf (base64 buffers): readSceneFile (reading, parsing and
// building the whole scene, the skin's weights checked) of a file this
// program writes itself, with POSITION, COLOR_0, JOINTS_0 (unsigned
// shorts), WEIGHTS_0 and indices for every vertex and the skin, which the
// host's own writer leaves out. Beside each read, `cat` of the same file
// (the bytes from the page cache alone), and the peak memory of one read
// in a fresh process against the file's size. At 1M vertices it also
// times writeSceneFile of the scene beside writeFileText of its bytes.
// Figures are medians of several runs; scripts/bench-gltf runs it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchCommandLine.h"
#include "BenchScenes.h"
#include "MedianTime.h"
#include "base/Base64.h"
#include "base/FileText.h"
#include "files/SceneFiles.h"
#include "formats/gltf/GltfWriter.h"
#include "scene/MeshTriangles.h"
#include "scene/Scene.h"

// Handed to posix_spawnp in run, so each child gets the same environment as the benchmark itself.
extern char** environ;

namespace {

// Targets at 1M vertices.
constexpr double kGlbTarget = 800;        // MB/s
constexpr double kGltfTarget = 500;       // MB/s
// An upper bound, unlike the two throughput floors: reportTarget is told to pass only values
// strictly under it.
constexpr double kPeakTarget = 1.5;       // peak memory of a .glb read over its file's size
// The one grid size whose figures are judged, and the one at which writing is timed as well.
constexpr int kTargetVertices = 1'000'000;

// Ends the whole program with status 1, the same status a missed target gives; the message on
// standard error tells the two apart. The message is built by the caller even when ok is true.
void check(bool ok, const std::string& what) {
    if (!ok) {
        std::cerr << "gltfBench: " << what << "\n";
        std::exit(1);
    }
}

// Copies the elements' raw memory, so T has to be laid out exactly as the glTF accessor describes
// it. The zero padding brings the buffer to a multiple of 4 bytes, so the next view starts aligned
// and the finished buffer can serve as a GLB chunk as it stands.
template <typename T>
void append(std::string& bytes, const std::vector<T>& values) {
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    while (bytes.size() % 4) bytes += '\0';
}

// The grid as a skinned glTF file written here, independently of the
// host's writer: the joint chain, the mesh with POSITION, COLOR_0,
// JOINTS_0 (unsigned shorts), WEIGHTS_0 and indices, and its skin.
std::string skinnedGltf(const host::Scene& scene, bool binary) {
    // The mesh and the skin cluster are looked up by the names in BenchScenes.h and used without a
    // check, so the scene has to come from bench::buildSkinnedGrid.
    const host::MeshShape& shape = *scene.find(bench::kMeshName).value()->asMesh();
    const host::Mesh& mesh = shape.mesh();
    const std::size_t count = static_cast<std::size_t>(mesh.vertexCount());
    std::vector<float> colors(count * 4);
    std::vector<std::uint16_t> joints(count * 4, 0);
    std::vector<float> weights(count * 4, 0.0f);
    for (std::size_t v = 0; v < count; ++v) {
        // Green climbs from 0 to 0.999 and starts again every 1000 vertices: vertex 2250 gets
        // 0.25.
        const float colour[4] = {1.0f, static_cast<float>(v % 1000) / 1000.0f, 0.0f, 1.0f};
        std::copy(colour, colour + 4, colors.begin() + static_cast<std::ptrdiff_t>(v * 4));
    }
    // Counts the influences already placed for each vertex, so the cluster's entries may come in
    // any vertex order. The second entry of vertex 2 lands at 2 * 4 + 1 = 9 in both arrays. A
    // vertex may have at most 4 entries; unused slots keep joint 0 with weight 0.
    std::vector<int> slots(count, 0);
    const host::SkinCluster& cluster = *scene.find(bench::kClusterName).value()->asSkinCluster();
    for (const host::WeightEntry& entry : cluster.weights().entries()) {
        const auto v = static_cast<std::size_t>(entry.vertex);
        const auto slot = static_cast<std::size_t>(slots[v]++);
        // The influence number is stored as it is. It works as a JOINTS_0 value because the skin's
        // joint list below holds node j at position j.
        joints[v * 4 + slot] = static_cast<std::uint16_t>(entry.influence);
        weights[v * 4 + slot] = entry.weight;
    }
    const std::vector<std::uint32_t> triangles = host::meshTriangles(mesh);
    std::string bin;
    using nlohmann::json;
    json views = json::array();
    // Appends one array to the binary buffer, records where it lies and returns the index of its
    // view. The start is taken before the append, and the byte length leaves out any padding that
    // append adds.
    const auto view = [&](const auto& values) {
        const std::size_t start = bin.size();
        append(bin, values);
        views.push_back({{"buffer", 0}, {"byteOffset", start}, {"byteLength", values.size() * sizeof(values[0])}});
        return views.size() - 1;
    };
    // Braced lists are evaluated left to right, so the calls to view fill the buffer in this order
    // and accessor i uses view i. The primitive below refers to accessors 0 to 4 by number, so a
    // change of order here must be matched there. Each component type has to agree with the
    // element type of its vector, since the bytes are copied unconverted.
    json accessors = json::array({
        {{"bufferView", view(mesh.points())}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}},
        {{"bufferView", view(colors)}, {"componentType", 5126}, {"count", count}, {"type", "VEC4"}},
        {{"bufferView", view(joints)}, {"componentType", 5123}, {"count", count}, {"type", "VEC4"}},
        {{"bufferView", view(weights)}, {"componentType", 5126}, {"count", count}, {"type", "VEC4"}},
        {{"bufferView", view(triangles)}, {"componentType", 5125}, {"count", triangles.size()}, {"type", "SCALAR"}},
    });
    json nodes = json::array();
    json jointList = json::array();
    // Builds a single chain: joint j has joint j + 1 as its only child, and the last joint has
    // none. Node numbers equal joint numbers because the joints are pushed first.
    for (int j = 0; j < bench::kJointCount; ++j) {
        json node = {{"name", "joint" + std::to_string(j)}};
        if (j + 1 < bench::kJointCount) node["children"] = {j + 1};
        nodes.push_back(node);
        jointList.push_back(j);
    }
    // Comes right after the joints, so its node index is bench::kJointCount; the scene lists that
    // index and 0, the head of the chain, as its roots.
    nodes.push_back({{"name", bench::kBodyName}, {"mesh", 0}, {"skin", 0}});
    // Has to follow the accessors, whose construction fills bin.
    json buffer = {{"byteLength", bin.size()}};
    if (!binary) {
        std::string uri = "data:application/octet-stream;base64,";
        // Base64 turns 3 bytes into 4 characters, so the .gltf is about a third larger than the
        // same data in a .glb, and its MB/s counts those larger bytes.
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
    // Writes the four bytes in the machine's own order; GLB wants little-endian, so this relies on
    // a little-endian host.
    const auto word = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // The 28 bytes are the 12-byte file header plus two 8-byte chunk headers. The text was padded
    // with spaces, which JSON ignores, and bin by append, so both chunk lengths are multiples of
    // 4. The explicit length 4 keeps the zero byte of the second chunk's type, which a plain
    // literal would lose.
    return "glTF" + word(2) + word(static_cast<std::uint32_t>(28 + text.size() + bin.size())) +
           word(static_cast<std::uint32_t>(text.size())) + "JSON" + text + word(static_cast<std::uint32_t>(bin.size())) +
           std::string("BIN\0", 4) + bin;
}

// A key's number in /proc/self/status, in kB (VmHWM: the peak resident set).
long statusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// The probe, in a fresh process: the resident memory before the read and
// the peak of the read.
int readOnce(const std::string& path) {
    const long before = statusKilobytes("VmRSS");
    auto scene = host::readSceneFile(path);
    if (!scene) {
        std::cerr << scene.error().message << "\n";
        return 1;
    }
    std::cout << before << " " << statusKilobytes("VmHWM") << "\n";
    return 0;
}

// Runs program with arguments, its output to standard output (into pipe when given) or nowhere.
int run(const std::vector<std::string>& arguments, std::string* output) {
    int ends[2] = {-1, -1};
    if (output && pipe(ends) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    // The pointers refer to the strings in arguments, which outlive the spawn; posix_spawnp takes
    // non-const pointers and needs the closing null.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // A name without a slash, such as cat, is looked up in PATH; /proc/self/exe has slashes and is
    // used as a path.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent's copy of the write end must go before the loop, or read would never see the
        // end of the output.
        close(ends[1]);
        char buffer[4096];
        // Drains the pipe before waitpid: a child that filled the pipe would otherwise block while
        // the parent waited for it.
        for (ssize_t got; spawned == 0 && (got = read(ends[0], buffer, sizeof buffer)) > 0;) output->append(buffer, buffer + got);
        close(ends[0]);
    }
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The peak of one read beyond the memory the process had before it, in MB.
double peakMegabytesOfRead(const std::string& path) {
    std::string output;
    check(run({"/proc/self/exe", "--peak", path}, &output) == 0, "the memory probe could not read " + path);
    std::istringstream numbers(output);
    long before = 0, peak = 0;
    numbers >> before >> peak;
    // The kernel's kB are 1024 bytes, while MB here means 1e6 bytes, as for file sizes: a rise of
    // 100000 kB gives 102.4 MB.
    return static_cast<double>(peak - before) * 1024.0 / 1e6;
}

// Megabytes are 1e6 bytes; both times are medians for the whole file.
struct ReadFigures {
    double megabytes;
    double readSeconds;
    double catSeconds;
    double peakMegabytes;
};

ReadFigures measureRead(const std::string& path, std::size_t fileSize, int runs, int vertices) {
    const auto expectedWeights = static_cast<std::size_t>(vertices) * bench::kInfluencesPerVertex;
    ReadFigures figures{};
    figures.megabytes = static_cast<double>(fileSize) / 1e6;
    check(run({"cat", path}, nullptr) == 0, "cat cannot read " + path);  // into the page cache
    // Includes starting the cat process, which weighs more on small files.
    figures.catSeconds = bench::medianSeconds(runs, [&] { check(run({"cat", path}, nullptr) == 0, "cat failed"); });
    // Each scene is checked and let go outside the time it took to read.
    std::unique_ptr<host::Scene> last;
    // Does nothing when no scene is held, so it can be called before the first read or twice in a
    // row.
    const auto checkLast = [&] {
        if (!last) return;
        auto cluster = last->find(bench::kClusterName);
        check(cluster.ok() && cluster.value()->asSkinCluster()->weights().entryCount() == expectedWeights,
              "the skin of " + path + " did not read back whole");
        last.reset();
    };
    // Moving the scene into last keeps its destruction out of the timed body.
    figures.readSeconds = bench::medianSeconds(runs, [&] {
        auto read = host::readSceneFile(path);
        check(read.ok(), "cannot read " + path + (read.ok() ? "" : ": " + read.error().message));
        last = std::move(read.value());
    }, checkLast);
    // Covers a scene still held after the last run.
    checkLast();
    figures.peakMegabytes = peakMegabytesOfRead(path);
    return figures;
}

std::string fixed(double value, int digits) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(digits) << value;
    return text.str();
}

// One line per read: throughput beside cat's, and the peak memory.
void reportRead(const std::string& what, int vertices, const ReadFigures& f) {
    std::cout << "  read " << std::left << std::setw(5) << what << std::right << std::setw(8) << vertices << " vertices, "
              << std::setw(6) << fixed(f.megabytes, 1) << " MB: " << std::setw(5) << fixed(f.readSeconds * 1e3, 1)
              << " ms = " << std::setw(5) << fixed(f.megabytes / f.readSeconds, 0) << " MB/s; cat " << std::setw(5)
              << fixed(f.catSeconds * 1e3, 1) << " ms = " << std::setw(5) << fixed(f.megabytes / f.catSeconds, 0)
              << " MB/s; peak memory " << fixed(f.peakMegabytes, 1) << " MB = " << fixed(f.peakMegabytes / f.megabytes, 2)
              << "x the file\n";
}

// Judges the unrounded value: 799.6 against 800 prints as 800 but is not met. The unit "x" also
// selects more decimals, since ratios are small.
bool reportTarget(const std::string& what, double value, double target, bool atLeast, const std::string& unit) {
    const bool met = atLeast ? value >= target : value < target;
    std::cout << "  [" << (met ? "met" : "NOT MET") << "] " << what << ": " << fixed(value, unit == "x" ? 2 : 0) << " "
              << unit << " (target " << (atLeast ? "at least " : "under ") << fixed(target, unit == "x" ? 1 : 0) << " "
              << unit << ")\n";
    return met;
}

// Writing at 1M vertices: writeSceneFile of the scene beside
// writeFileText of the same bytes (the safe save alone).
void reportWrite(const host::Scene& scene, const std::filesystem::path& folder, bool binary, int runs) {
    const std::string extension = binary ? ".glb" : ".gltf";
    const std::string saved = (folder / ("saved" + extension)).string();
    const std::string copy = (folder / ("copy" + extension)).string();
    const double writeSeconds = bench::medianSeconds(runs, [&] { check(host::writeSceneFile(scene, saved).ok(), "cannot save " + saved); });
    const double encodeSeconds = bench::medianSeconds(runs, [&] { check(host::writeGltfScene(scene, binary).ok(), "cannot encode"); });
    // Reading the saved file back gives the exact bytes for the save-only timing, and their size
    // is the basis of all three throughputs.
    const std::string written = host::readFileText(saved).value();
    const double saveSeconds = bench::medianSeconds(runs, [&] { check(host::writeFileText(copy, written).ok(), "cannot save"); });
    const double megabytes = static_cast<double>(written.size()) / 1e6;
    std::cout << "  write " << extension << ": " << fixed(megabytes, 1) << " MB, " << fixed(megabytes / writeSeconds, 0)
              << " MB/s (encoding alone " << fixed(megabytes / encodeSeconds, 0) << " MB/s; the same bytes saved alone "
              << fixed(megabytes / saveSeconds, 0) << " MB/s)\n";
    std::filesystem::remove(saved);
    std::filesystem::remove(copy);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::filesystem::path folder = "build/bench-gltf";
    std::vector<int> sizes = {100'000, 1'000'000, 4'000'000};
    bool keep = false;
    std::string peakOf;
    CLI::App app{"Times readSceneFile of generated skinned .glb and .gltf files against cat of the same files, the "
                 "peak memory of one read, and (at 1M vertices) writeSceneFile. Exit status 1 when a target is not "
                 "met.",
                 "gltfBench"};
    bench::addWholeNumber(app, "--runs", runs, "runs of each measurement, their median reported (default 5)", 1,
                          1000);
    app.add_option("--folder", folder, "where the files go (default build/bench-gltf)");
    app.add_option("--vertices", sizes, "grid sizes, multiples of 1000 (default 100000,1000000,4000000)")
        ->delimiter(',')
        ->transform(bench::wholeNumber(1000, 16'000'000, 1000))
        ->type_name("N,N,...");
    app.add_flag("--keep", keep, "leave the files of the last size in the folder (to profile a read)");
    app.add_option("--peak", peakOf, "read this file once and print its peak resident memory (a fresh process of "
                                     "this program does it for each size)")
        ->excludes("--runs", "--folder", "--vertices", "--keep")
        ->type_name("FILE");
    if (const auto exitStatus = bench::parseCommandLine(app, argc, argv)) return *exitStatus;
    // Comes before anything is created or printed, so the probe's memory and output hold only the
    // one read.
    if (!peakOf.empty()) return readOnce(peakOf);
    std::filesystem::create_directories(folder);

    bool met = true;
    std::cout << "glTF read: skinned grids, median of " << runs << " runs; cat of the same file beside each\n";
    std::map<std::string, std::map<int, ReadFigures>> figures;
    for (const int vertices : sizes) {
        host::Scene scene;
        bench::buildSkinnedGrid(scene, vertices);
        host::Mesh& mesh = scene.find(bench::kMeshName).value()->asMesh()->mesh();
        // Colours every other vertex for the scene that reportWrite saves; skinnedGltf computes
        // its own colours for all vertices.
        for (int v = 0; v < mesh.vertexCount(); v += 2)
            mesh.setColor(v, MColor(1.0f, static_cast<float>(v % 1000) / 1000.0f, 0.0f, 1.0f));
        for (const bool binary : {true, false}) {
            const std::string extension = binary ? ".glb" : ".gltf";
            const std::string path = (folder / ("skinned" + extension)).string();
            {
                // The block frees the file's text before the reads are timed.
                const std::string file = skinnedGltf(scene, binary);
                check(host::writeFileText(path, file).ok(), "cannot save " + path);
            }
            const ReadFigures read = measureRead(path, std::filesystem::file_size(path), runs, vertices);
            reportRead(extension, vertices, read);
            figures[extension][vertices] = read;
            // Both formats reuse one name per extension, so only the last listed size can be kept.
            if (!keep || vertices != sizes.back()) std::filesystem::remove(path);
        }
        if (vertices == kTargetVertices)
            for (const bool binary : {true, false}) reportWrite(scene, folder, binary, runs);
    }
    // Growth: the time per MB at the largest size over that at the
    // smallest, beside cat's own.
    if (sizes.size() > 1) {
        // The sizes may be given in any order.
        const int smallest = *std::min_element(sizes.begin(), sizes.end());
        const int largest = *std::max_element(sizes.begin(), sizes.end());
        for (const auto& [extension, bySize] : figures) {
            const ReadFigures& low = bySize.at(smallest);
            const ReadFigures& high = bySize.at(largest);
            // A value of 1 means time grows in step with size: 0.1 s for 10 MB and 1.2 s for 100
            // MB give 0.012 / 0.010 = 1.2.
            const double readGrowth = (high.readSeconds / high.megabytes) / (low.readSeconds / low.megabytes);
            const double catGrowth = (high.catSeconds / high.megabytes) / (low.catSeconds / low.megabytes);
            std::cout << "  growth " << extension << " " << smallest << " to " << largest << " vertices, time per MB: read "
                      << fixed(readGrowth, 2) << "x, cat " << fixed(catGrowth, 2) << "x\n";
        }
    }
    // Without the 1M size no target is judged and the exit status is 0.
    if (figures[".glb"].count(kTargetVertices)) {
        const ReadFigures& glb = figures[".glb"][kTargetVertices];
        const ReadFigures& gltf = figures[".gltf"][kTargetVertices];
        // The call stands before && met so that each target is printed even after an earlier one
        // was missed.
        met = reportTarget("read .glb at 1M vertices", glb.megabytes / glb.readSeconds, kGlbTarget, true, "MB/s") && met;
        met = reportTarget("peak memory of a .glb read at 1M vertices, over the file", glb.peakMegabytes / glb.megabytes,
                           kPeakTarget, false, "x") && met;
        met = reportTarget("read .gltf at 1M vertices", gltf.megabytes / gltf.readSeconds, kGltfTarget, true, "MB/s") && met;
    }
    return met ? 0 : 1;
}
