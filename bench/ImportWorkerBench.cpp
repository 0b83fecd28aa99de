// skinTintImportBench: what reading Assimp's formats in the import worker
// costs against reading them in the process, on a generated skinned
// DirectX file of about a million vertices (Assimp gives each face corner
// a vertex of its own), 4 influences per vertex over a chain of 64 joints.
// Each read runs in a fresh process of this program, as a user's session
// reads its first file: in the process, as skinhost did before the worker,
// Assimp and the scene; through the worker, everything from starting it to
// the scene decoded. The two run in turn, each first every other round; the
// median of the rounds' ratios is compared with the target, at most 10%
// more through the worker. Exit status 1 when the target is not met.
// scripts/bench-import-worker runs it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchCommandLine.h"
#include "base/ChildProcess.h"
#include "base/ImportLimits.h"
#include "formats/assimp/WorkerSceneReader.h"
#include "scene/Scene.h"
#include "worker/AssimpReader.h"

namespace {

constexpr int kJoints = 64;

// A side x side grid of quads, skinned; Assimp reads 4 (side - 1)^2 vertices.
void writeGrid(const std::string& path, int side) {
    std::ofstream out(path);
    out << "xof 0303txt 0032\nFrame Root {\n";
    for (int j = 0; j < kJoints; ++j)
        out << " Frame joint" << j << " { FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,"
            << (j ? 1 : 0) << ".0,0.0,1.0;; }\n";
    out << std::string(kJoints, '}') << "\n Frame grid {\n  Mesh gridMesh {\n  " << side * side << ";\n";
    for (int v = 0; v < side * side; ++v) out << v % side << ".0;" << v / side << ".0;0.0;" << (v + 1 < side * side ? ",\n" : ";\n");
    const int quads = (side - 1) * (side - 1);
    out << "  " << quads << ";\n";
    for (int q = 0; q < quads; ++q) {
        const int a = (q / (side - 1)) * side + q % (side - 1);
        out << "4;" << a << ',' << a + 1 << ',' << a + 1 + side << ',' << a + side << (q + 1 < quads ? ";,\n" : ";;\n");
    }
    out << "  XSkinMeshHeader { 4; 8; " << kJoints << "; }\n";
    // Vertex v of row r: joints base .. base + 3, weights 0.4, 0.3, 0.2, 0.1.
    const float shares[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    for (int j = 0; j < kJoints; ++j) {
        std::vector<std::pair<int, float>> weights;
        for (int v = 0; v < side * side; ++v) {
            const int base = (v / side) * kJoints / side;
            for (int k = 0; k < 4; ++k)
                if ((base + k) % kJoints == j) weights.push_back({v, shares[k]});
        }
        out << "  SkinWeights { \"joint" << j << "\"; " << weights.size() << ";\n";
        for (std::size_t i = 0; i < weights.size(); ++i) out << weights[i].first << (i + 1 < weights.size() ? ",\n" : ";\n");
        for (std::size_t i = 0; i < weights.size(); ++i) out << weights[i].second << (i + 1 < weights.size() ? ",\n" : ";\n");
        out << "   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n";
    }
    out << "  }\n }\n}\n";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename F>
double secondsOf(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "skinTintImportBench: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace

// One read, timed, in this fresh process; prints the seconds it took.
int timeOneRead(const std::string& how, const std::string& path) {
    std::unique_ptr<host::Scene> scene;
    double seconds = 0;
    if (how == "--read-here") {
        seconds = secondsOf([&] {
            auto read = host::readAssimpScene(path, {});
            if (!read) fault(read.error().message);
            scene = std::move(read.value());
        });
    } else if (how == "--read-in-worker") {
        seconds = secondsOf([&] {
            auto read = host::readSceneInWorker(path, host::ImportLimits(), {});
            if (!read) fault(read.error().message);
            scene = std::move(read.value());
        });
    } else {
        fault("unknown way to read: " + how);
    }
    std::printf("%.6f\n", seconds);
    std::fflush(stdout);
    ::_exit(0);  // as both ways would go on with the scene: its teardown is no part of reading it
}

double timeInAFreshProcess(const std::string& how, const std::string& path) {
    host::ChildRequest request;
    request.program = std::filesystem::read_symlink("/proc/self/exe").string();
    request.arguments = {how, path};
    auto run = host::runChild(request);
    if (!run || run->end != host::ChildRun::End::Exited || run->code != 0)
        fault("a timed read failed: " + (run ? run->errorTail : run.error().message));
    return std::strtod(run->output.c_str(), nullptr);
}

int main(int argc, char** argv) {
    int repetitions = 9;
    int side = 501;  // 4 * 500^2 = 1,000,000 vertices
    std::string readHere, readInWorker;
    CLI::App app{"What reading a generated skinned DirectX mesh through the import worker costs against reading it in "
                 "the process, each read in a fresh process. Exit status 1 when the worker costs more than 10% more.",
                 "skinTintImportBench"};
    bench::addWholeNumber(app, "--repetitions", repetitions, "rounds, each reading both ways (default 9)", 1, 1000);
    bench::addWholeNumber(app, "--side", side,
                          "points along each side of the grid; Assimp reads 4 (SIDE - 1)^2 vertices (default 501)", 2,
                          2001);
    // The timed reads, each in a fresh process of this program.
    CLI::Option* readHereOption =
        app.add_option("--read-here", readHere, "time one read of FILE in this process and print it")->type_name("FILE");
    app.add_option("--read-in-worker", readInWorker, "time one read of FILE through the worker and print it")
        ->type_name("FILE")
        ->excludes(readHereOption);
    if (const auto exitStatus = bench::parseCommandLine(app, argc, argv)) return *exitStatus;
    if (!readHere.empty()) return timeOneRead("--read-here", readHere);
    if (!readInWorker.empty()) return timeOneRead("--read-in-worker", readInWorker);
    const auto folder = std::filesystem::temp_directory_path() / "skintint-import-bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "grid.x").string();
    writeGrid(path, side);
    std::size_t vertices = 0;
    {
        auto scene = host::readAssimpScene(path, {});
        if (!scene) fault(scene.error().message);
        for (const auto& node : scene.value()->nodes())
            if (const host::MeshShape* shape = node->asMesh()) vertices = static_cast<std::size_t>(shape->mesh().vertexCount());
    }

    std::vector<double> inProcess, throughWorker, ratios;
    for (int round = 0; round <= repetitions; ++round) {  // round 0 warms the file cache
        // In turn, each first every other round.
        const bool hereFirst = round % 2 != 0;
        const double first = timeInAFreshProcess(hereFirst ? "--read-here" : "--read-in-worker", path);
        const double second = timeInAFreshProcess(hereFirst ? "--read-in-worker" : "--read-here", path);
        if (round == 0) continue;
        inProcess.push_back(hereFirst ? first : second);
        throughWorker.push_back(hereFirst ? second : first);
        ratios.push_back(throughWorker.back() / inProcess.back());
    }
    std::filesystem::remove_all(folder);

    // The ratio of each round's pair, run one after the other, is steadier
    // than the ratio of the two medians on a machine others share.
    const double here = median(inProcess), there = median(throughWorker);
    const double overhead = (median(ratios) - 1) * 100;
    const bool met = overhead <= 10;
    std::printf("import worker on a skinned DirectX mesh of %zu vertices (4 influences each), a fresh process each, median of %d\n",
                vertices, repetitions);
    std::printf("  in the process (Assimp and the scene)   %.3f s\n", here);
    std::printf("  through the worker                      %.3f s  (%+.1f%%, the median of each round's ratio)\n", there,
                overhead);
    std::printf("  [%s] the worker costs at most 10%% more than reading in the process\n", met ? "met" : "NOT MET");
    return met ? 0 : 1;
}
