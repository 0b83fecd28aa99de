// checkBench: the check command on a skin of 1,000,000 vertices with 4
// influences each, against a loop that reads every stored weight once from
// the same rows and sums them, the least any audit of the weights must do.
// scripts/bench-check runs it; exit status 1 when a target is not met.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <vector>

#include "BenchCommandLine.h"
#include "BenchHost.h"
#include "MedianTime.h"
#include "scene/Scene.h"
#include "session/Host.h"
#include "shell/BuiltinCommands.h"
#include "shell/CommandRunner.h"

namespace {

constexpr int kVertices = 1'000'000;
constexpr int kJoints = 64;
constexpr int kRepetitions = 11;
constexpr double kLimitSeconds = 0.25;  // "well under a second"

// kVertices points, each weighed by 4 consecutive joints of a chain. A clean
// skin sums to 1 at every vertex; a faulty one sums to 0.9 with a negative
// weight at every vertex, so that every vertex is noted.
void buildSkin(host::Scene& scene, bool faulty) {
    std::vector<host::Point3> points(kVertices);
    for (int v = 0; v < kVertices; ++v) points[static_cast<std::size_t>(v)] = {float(v % 1000), float(v / 1000), 0};
    host::DagNode& body = scene.addTransform("body");
    host::MeshShape& shape = scene.addMesh("bodyShape", &body, host::Mesh(std::move(points), {{0, 1, 2}}));
    std::vector<host::DagNode*> joints;
    host::DagNode* parent = nullptr;
    for (int j = 0; j < kJoints; ++j) joints.push_back(parent = &scene.addJoint("joint" + std::to_string(j), parent));
    const float clean[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    const float broken[4] = {0.5f, 0.3f, 0.2f, -0.1f};
    std::vector<host::WeightEntry> entries;
    entries.reserve(static_cast<std::size_t>(kVertices) * 4);
    for (int v = 0; v < kVertices; ++v) {
        const int first = static_cast<int>(static_cast<long long>(v) * (kJoints - 4) / kVertices);
        for (int k = 0; k < 4; ++k) entries.push_back({v, first + k, (faulty ? broken : clean)[k]});
    }
    auto weights = host::SkinWeights::fromEntries(kVertices, kJoints, std::move(entries));
    if (!weights) throw std::runtime_error(weights.error().message);
    scene.addSkinCluster("skinCluster1", &shape, joints, std::move(weights.value()));
}

// The median of kRepetitions runs, after one to warm the caches.
double medianSeconds(const std::function<void()>& run) {
    run();
    return bench::medianSeconds(kRepetitions, run);
}

// The reference: every stored weight read once, row by row, and summed.
double referenceSeconds(const host::SkinWeights& weights) {
    volatile double sink = 0;
    return medianSeconds([&] {
        double sum = 0;
        for (int v = 0; v < weights.vertexCount(); ++v) {
            const host::SkinWeights::Row row = weights.row(v);
            for (std::size_t i = 0; i < row.size; ++i) sum += row.weights[i];
        }
        sink = sum;
    });
}

const host::SkinCluster& clusterOf(const host::Scene& scene) {
    for (const auto& node : scene.nodes())
        if (const host::SkinCluster* cluster = node->asSkinCluster()) return *cluster;
    throw std::runtime_error("no skin cluster");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The check command on a skin of 1,000,000 vertices with 4 influences each, clean and with a fault at "
                 "every vertex, against a loop over the same stored weights; the median of 11 runs of each. Takes no "
                 "arguments. Exit status 1 when a target is not met.",
                 "checkBench"};
    if (const auto exitStatus = bench::parseCommandLine(app, argc, argv)) return *exitStatus;
    try {
        bench::DiscardingBuffer discard;
        std::ostream out(&discard);
        std::ostringstream err;
        host::Host host(host::Console{&out, &err});
        host::registerBuiltinCommands(host);

        bool met = true;
        std::printf("check on %d vertices with 4 influences each, median of %d runs\n", kVertices, kRepetitions);
        for (const bool faulty : {false, true}) {
            host.replaceScene(std::make_unique<host::Scene>());
            buildSkin(host.scene(), faulty);
            const double reference = referenceSeconds(clusterOf(host.scene()).weights());
            bool failedAsItShould = true;
            const double seconds = medianSeconds([&] {
                err.str("");
                if (host::runCommandLine(host, "check").ok() == faulty) failedAsItShould = false;
            });
            const bool ok = failedAsItShould && seconds < kLimitSeconds;
            met = met && ok;
            std::printf("  [%s] %s: %.4f s (reference loop over the same rows %.4f s, %.1fx; limit %.2f s)%s\n",
                        ok ? "met" : "NOT MET", faulty ? "every vertex faulty" : "clean skin", seconds, reference,
                        seconds / reference, kLimitSeconds, failedAsItShould ? "" : " but the verdict was wrong");
        }
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "checkBench: %s\n", e.what());
        return 1;
    }
}
