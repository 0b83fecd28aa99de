// skinTintSceneBench: what a production-sized scene costs around the
// command: writing and reading the JSON scene file, a whole session's
// stages, and the host's own commands on a million vertices or nodes.
// scripts/bench-scenes runs it, one fresh process per measurement, and
// judges the figures; each mode prints "key value" lines on standard
// error (standard output gets what the commands print).
//
//   skinTintSceneBench write FILE VERTICES   the skinned grid, saved as JSON
//   skinTintSceneBench read FILE             read it: seconds, memory, the scene's own bytes
//   skinTintSceneBench session FILE PNG OUT  start, read, command, picture, save
//   skinTintSceneBench commands FILE         select, colors, info on the grid
//   skinTintSceneBench nodes COUNT           ls of a scene of COUNT nodes
//   skinTintSceneBench deep DEPTH NAMELENGTH ls of a joint chain DEPTH deep, and of one long name
//   skinTintSceneBench command VERTICES JOINT global|local   the command once, for callgrind
//
// skinTintSceneBench --help, and MODE --help, say more.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "BenchCommandLine.h"
#include "BenchScenes.h"
#include "app/SkinHost.h"
#include "files/PictureFile.h"
#include "files/SceneFiles.h"
#include "formats/json/SceneJsonWriter.h"
#include "scene/Scene.h"
#include "session/Host.h"
#include "shell/BuiltinCommands.h"
#include "shell/CommandRunner.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The kernel's figure for this process, in kB: VmRSS now or VmHWM, the peak.
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

void report(const std::string& key, double value) { std::cerr << key << ' ' << value << '\n'; }

[[noreturn]] void fail(const std::string& what) {
    std::cerr << "skinTintSceneBench: " << what << '\n';
    std::exit(1);
}

// The bytes the scene's own arrays hold: points, faces, colours, weights.
std::size_t sceneBytes(const host::Scene& scene) {
    std::size_t bytes = 0;
    for (const auto& node : scene.nodes()) {
        if (const host::MeshShape* shape = node->asMesh()) {
            const host::Mesh& mesh = shape->mesh();
            bytes += mesh.points().size() * sizeof(host::Point3) + mesh.faceVertices().size() * sizeof(int) +
                     (static_cast<std::size_t>(mesh.faceCount()) + 1) * sizeof(int) +
                     static_cast<std::size_t>(mesh.coloredVertexCount()) * (sizeof(MColor) + 1);
        }
        if (const host::SkinCluster* cluster = node->asSkinCluster())
            bytes += cluster->weights().entryCount() * (sizeof(std::uint32_t) + sizeof(float)) +
                     (static_cast<std::size_t>(cluster->weights().vertexCount()) + 1) * sizeof(std::uint32_t);
    }
    return bytes;
}

std::unique_ptr<host::Scene> readOrFail(const std::string& path) {
    auto scene = host::readSceneFile(path);
    if (!scene) fail(scene.error().message);
    return std::move(scene.value());
}

// A host whose results go to standard output and whose errors end the run.
class SessionHost {
public:
    SessionHost() : host_(host::Console{&std::cout, &std::cerr}) {
        host::registerBuiltinCommands(host_);
        if (auto loaded = host_.plugins().load(host::defaultPluginPath()); !loaded) fail(loaded.error().message);
    }
    host::Host& host() { return host_; }
    // Runs a line and says how long it took.
    double timed(const std::string& line) {
        const auto start = Clock::now();
        if (!host::runCommandLine(host_, line)) fail("'" + line.substr(0, 80) + "' failed");
        std::cout.flush();
        return secondsSince(start);
    }

private:
    host::Host host_;
};

int write(const std::string& path, int vertexCount) {
    host::Scene scene;
    bench::buildSkinnedGrid(scene, vertexCount);
    const auto start = Clock::now();
    if (auto saved = host::saveSceneJson(scene, path); !saved) fail(saved.error().message);
    report("save-seconds", secondsSince(start));
    return 0;
}

int read(const std::string& path) {
    const long before = statusKilobytes("VmRSS");
    const auto start = Clock::now();
    const auto scene = readOrFail(path);
    report("read-seconds", secondsSince(start));
    report("rss-before-kB", static_cast<double>(before));
    report("peak-kB", static_cast<double>(statusKilobytes("VmHWM")));
    report("rss-after-kB", static_cast<double>(statusKilobytes("VmRSS")));
    report("scene-bytes", static_cast<double>(sceneBytes(*scene)));
    std::size_t vertices = 0;
    for (const auto& node : scene->nodes())
        if (const host::MeshShape* shape = node->asMesh()) vertices += static_cast<std::size_t>(shape->mesh().vertexCount());
    report("vertices", static_cast<double>(vertices));
    return 0;
}

int session(const std::string& path, const std::string& picture, const std::string& out) {
    auto start = Clock::now();
    SessionHost session;
    report("start-seconds", secondsSince(start));
    start = Clock::now();
    session.host().replaceScene(readOrFail(path));
    report("read-seconds", secondsSince(start));
    report("select-seconds", session.timed(std::string("select ") + bench::kBodyName));
    report("command-seconds", session.timed(std::string("skinTint ") + bench::kClusterName + " " + bench::kDenseJoint));
    start = Clock::now();
    if (auto drawn = host::writePictureFile(session.host().scene(), picture, host::RenderOptions()); !drawn)
        fail(drawn.error().message);
    report("picture-seconds", secondsSince(start));
    start = Clock::now();
    if (auto saved = host::writeSceneFile(session.host().scene(), out); !saved) fail(saved.error().message);
    report("save-seconds", secondsSince(start));
    report("peak-kB", static_cast<double>(statusKilobytes("VmHWM")));
    return 0;
}

int commands(const std::string& path) {
    SessionHost session;
    session.host().replaceScene(readOrFail(path));
    const std::string mesh = bench::kMeshName;
    const int vertexCount = session.host().scene().find(mesh).value()->asMesh()->mesh().vertexCount();
    report("select-range-seconds", session.timed("select " + mesh + ".vtx[0:" + std::to_string(vertexCount - 1) + "]"));
    std::string oneByOne = "select";
    for (int v = 0; v < vertexCount; ++v) oneByOne += " " + mesh + ".vtx[" + std::to_string(v) + "]";
    report("select-items-seconds", session.timed(oneByOne));
    session.timed(std::string("skinTint ") + bench::kClusterName + " " + bench::kDenseJoint);
    report("colors-seconds", session.timed("colors " + mesh));
    report("info-seconds", session.timed("info " + mesh));
    report("info-cluster-seconds", session.timed(std::string("info ") + bench::kClusterName));
    return 0;
}

int nodes(int count) {
    SessionHost session;
    host::Scene& scene = session.host().scene();
    for (int n = 0; n < count; ++n) scene.addTransform("node" + std::to_string(n));
    report("ls-seconds", session.timed("ls"));
    return 0;
}

int deep(int depth, int nameLength) {
    SessionHost session;
    host::Scene& scene = session.host().scene();
    host::DagNode* parent = nullptr;
    for (int d = 0; d < depth; ++d) parent = &scene.addJoint("joint" + std::to_string(d), parent);
    scene.addTransform(std::string(static_cast<std::size_t>(nameLength), 'n'));
    const long before = statusKilobytes("VmHWM");
    report("ls-seconds", session.timed("ls"));
    report("peak-growth-kB", static_cast<double>(statusKilobytes("VmHWM") - before));
    return 0;
}

}  // namespace

// The command once on a freshly built grid, for callgrind: run it with
// --toggle-collect='host::runCommandLine*' to count the command's
// instructions alone.
int command(int vertexCount, const std::string& joint, bool local) {
    SessionHost session;
    bench::buildSkinnedGrid(session.host().scene(), vertexCount);
    if (local)
        bench::selectEvenVertices(session.host(), bench::kMeshName);
    else
        bench::selectObject(session.host(), bench::kBodyName);
    const std::string line = std::string("skinTint ") + bench::kClusterName + " " + joint + (local ? " 1 0.3" : " 0");
    report("command-seconds", session.timed(line));
    // Then again, as a benchmark repeats it: what one more run costs in
    // page faults (memory the system hands out afresh).
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    double seconds = 0;
    constexpr int kRuns = 10;
    for (int run = 0; run < kRuns; ++run) seconds += session.timed(line);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    report("repeated-seconds", seconds / kRuns);
    report("page-faults-per-run", static_cast<double>(after.ru_minflt - before.ru_minflt) / kRuns);
    return 0;
}

int main(int argc, char** argv) {
    CLI::App app{"What a production-sized scene costs around the command, one mode a process; each prints \"key "
                 "value\" lines on standard error.",
                 "skinTintSceneBench"};
    app.require_subcommand(1, 1);
    std::string file, picture, out, joint, mode;
    int vertices = 0, count = 0, depth = 0, nameLength = 0;
    constexpr unsigned kMostVertices = 16'000'000;
    const auto addFile = [&](CLI::App* subcommand) {
        subcommand->add_option("FILE", file, "the scene file, in the host's JSON format")->required();
    };
    const auto addVertices = [&](CLI::App* subcommand) {
        bench::addWholeNumber(*subcommand, "VERTICES", vertices, "vertices of the grid, 1000 a row", 1000,
                              kMostVertices, 1000)
            ->required();
    };

    CLI::App* writeMode = app.add_subcommand("write", "the skinned grid of VERTICES vertices, saved as JSON to FILE");
    addFile(writeMode);
    addVertices(writeMode);
    CLI::App* readMode = app.add_subcommand("read", "read FILE: seconds, memory, the scene's own bytes");
    addFile(readMode);
    CLI::App* sessionMode = app.add_subcommand("session", "start, read FILE, the command, the picture PNG, save OUT");
    addFile(sessionMode);
    sessionMode->add_option("PNG", picture, "the picture to draw")->required();
    sessionMode->add_option("OUT", out, "where to save the scene")->required();
    CLI::App* commandsMode = app.add_subcommand("commands", "select, colors and info on the grid in FILE");
    addFile(commandsMode);
    CLI::App* nodesMode = app.add_subcommand("nodes", "ls of a scene of COUNT nodes");
    bench::addWholeNumber(*nodesMode, "COUNT", count, "nodes in the scene", 1, kMostVertices)->required();
    CLI::App* deepMode = app.add_subcommand("deep", "ls of a joint chain DEPTH deep, and of one name NAMELENGTH long");
    bench::addWholeNumber(*deepMode, "DEPTH", depth, "joints in the chain", 1, 1'000'000)->required();
    bench::addWholeNumber(*deepMode, "NAMELENGTH", nameLength, "characters of the long name", 1, 100'000'000)
        ->required();
    CLI::App* commandMode = app.add_subcommand(
        "command", "the command once on a fresh grid, then 10 times more, for callgrind "
                   "(--toggle-collect='host::runCommandLine*' counts the command alone)");
    addVertices(commandMode);
    commandMode->add_option("JOINT", joint, "the joint to show: joint0 weighs every vertex, joint17 one in twenty")
        ->required();
    commandMode->add_option("MODE", mode, "global: the whole object selected; local: every second vertex")
        ->required()
        ->check(CLI::IsMember({"global", "local"}));
    if (const auto exitStatus = bench::parseCommandLine(app, argc, argv)) return *exitStatus;

    if (*writeMode) return write(file, vertices);
    if (*readMode) return read(file);
    if (*sessionMode) return session(file, picture, out);
    if (*commandsMode) return commands(file);
    if (*nodesMode) return nodes(count);
    if (*deepMode) return deep(depth, nameLength);
    return command(vertices, joint, mode == "local");
}
