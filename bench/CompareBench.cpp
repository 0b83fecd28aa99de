// compareBench: compare on skins of 1,000,000 vertices with 4 influences
// each, on a grid symmetric across x: the skin against an identical copy
// and against a version in which every vertex changed, and the skin against
// its mirror, whole and broken on one vertex in a hundred of one side; each
// beside a loop that reads every stored weight of the two sides once, the
// least a comparison must do. Then the command end to end, reading the
// earlier version from a JSON file, beside that read alone, and the review
// page saved after it.
// scripts/bench-compare runs it; exit status 1 when a target is not met.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchCommandLine.h"
#include "BenchHost.h"
#include "MedianTime.h"
#include "files/SceneFiles.h"
#include "scene/FileComparison.h"
#include "scene/MirrorComparison.h"
#include "scene/SceneComparison.h"
#include "scene/Scene.h"

namespace {

constexpr int kColumns = 1000;
constexpr int kRows = 1000;
constexpr int kVertices = kColumns * kRows;
constexpr int kSpineJoints = 16;
constexpr int kSideJoints = 24;  // per side: 64 joints in all
constexpr int kRepetitions = 11;
constexpr int kFileRepetitions = 5;
constexpr double kLimitSeconds = 0.25;         // "well under a second"
constexpr double kCommandLimitSeconds = 1.0;   // with the read of a 161 MB file

enum class Version {
    Original,
    EveryVertexChanged,  // a twentieth of every vertex's weight moved from its spine joint to its first arm joint
    OneSideBroken,       // the same on one vertex in a hundred of the right side (x < 0)
};

// Vertex (column, row) at x = column - 499.5, y = row: column c mirrors to
// 999 - c. Each vertex is weighed by a spine joint (by row) and three
// consecutive joints of its side's arm (by distance from the middle), the
// same on both sides.
void buildSymmetricSkin(host::Scene& scene, Version version) {
    std::vector<host::Point3> points(kVertices);
    for (int v = 0; v < kVertices; ++v)
        points[static_cast<std::size_t>(v)] = {float(v % kColumns) - 499.5f, float(v / kColumns), 0};
    host::DagNode& body = scene.addTransform("body");
    host::MeshShape& shape = scene.addMesh("bodyShape", &body, host::Mesh(std::move(points), {{0, 1, 2}}));
    std::vector<host::DagNode*> joints;
    for (int j = 0; j < kSpineJoints; ++j) joints.push_back(&scene.addJoint("spine" + std::to_string(j)));
    for (const char* side : {"_L", "_R"})
        for (int j = 0; j < kSideJoints; ++j) joints.push_back(&scene.addJoint("arm" + std::to_string(j) + side));
    std::vector<host::WeightEntry> entries;
    entries.reserve(static_cast<std::size_t>(kVertices) * 4);
    for (int v = 0; v < kVertices; ++v) {
        const int column = v % kColumns, row = v / kColumns;
        const bool left = column >= kColumns / 2;
        const int fromMiddle = left ? kColumns - 1 - column : column;  // 0 at the edges, 499 in the middle
        const int firstArm = kSpineJoints + (left ? 0 : kSideJoints) + fromMiddle * (kSideJoints - 3) / (kColumns / 2);
        const bool changed = version == Version::EveryVertexChanged ||
                             (version == Version::OneSideBroken && !left && column % 100 == 0);
        const float moved = changed ? 0.05f : 0.0f;
        entries.push_back({v, row % kSpineJoints, 0.4f - moved});
        entries.push_back({v, firstArm, 0.3f + moved});
        entries.push_back({v, firstArm + 1, 0.2f});
        entries.push_back({v, firstArm + 2, 0.1f});
    }
    auto weights = host::SkinWeights::fromEntries(kVertices, int(joints.size()), std::move(entries));
    if (!weights) throw std::runtime_error(weights.error().message);
    scene.addSkinCluster("skinCluster1", &shape, joints, std::move(weights.value()));
}

const host::SkinCluster& clusterOf(const host::Scene& scene) {
    return *scene.find("skinCluster1").value()->asSkinCluster();
}

// The median of kRepetitions runs, after one to warm the caches.
double timed(const std::function<void()>& run, int repetitions = kRepetitions) {
    run();
    return bench::medianSeconds(repetitions, run);
}

// The reference: every stored weight of both sides read once, row by row.
double referenceSeconds(const host::SkinWeights& before, const host::SkinWeights& after) {
    volatile double sink = 0;
    return timed([&] {
        double sum = 0;
        for (const host::SkinWeights* weights : {&before, &after})
            for (int v = 0; v < weights->vertexCount(); ++v) {
                const host::SkinWeights::Row row = weights->row(v);
                for (std::size_t i = 0; i < row.size; ++i) sum += row.weights[i];
            }
        sink = sum;
    });
}

std::size_t changeCount(const host::ClusterComparison& cluster) {
    std::size_t count = 0;
    for (const host::InfluenceChange& joint : cluster.influences) count += joint.changes.size();
    return count;
}

bool report(const char* what, double seconds, double reference, double limit, const std::string& wrong) {
    const bool ok = wrong.empty() && seconds < limit;
    std::printf("  [%s] %s: %.4f s (reference loop over both sides' rows %.4f s, %.1fx; limit %.2f s)%s%s\n",
                ok ? "met" : "NOT MET", what, seconds, reference, seconds / reference, limit,
                wrong.empty() ? "" : " but ", wrong.c_str());
    return ok;
}

std::string expectChanges(std::size_t found, std::size_t expected) {
    return found == expected ? std::string()
                             : std::to_string(found) + " changes were found, not " + std::to_string(expected);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The compare command and its mirror on skins of 1,000,000 vertices with 4 influences each, beside a "
                 "loop over the stored weights of both sides, then compare FILE end to end and the review page saved "
                 "after it; medians of 11 runs (5 for the file). Takes no arguments. Exit status 1 when a target is "
                 "not met.",
                 "compareBench"};
    if (const auto exitStatus = bench::parseCommandLine(app, argc, argv)) return *exitStatus;
    try {
        bool met = true;
        std::printf("compare on %d vertices with 4 influences each (64 joints), median of %d runs\n", kVertices,
                    kRepetitions);
        host::Scene original, copy, everyChanged, broken;
        buildSymmetricSkin(original, Version::Original);
        buildSymmetricSkin(copy, Version::Original);
        buildSymmetricSkin(everyChanged, Version::EveryVertexChanged);
        buildSymmetricSkin(broken, Version::OneSideBroken);
        const host::SkinWeights& weights = clusterOf(original).weights();

        struct SceneCase {
            const char* what;
            const host::Scene& after;
            std::size_t changes;  // 2 weights of every changed vertex
        } sceneCases[] = {{"scene against an identical copy", copy, 0},
                          {"scene against a version with every vertex changed", everyChanged, 2u * kVertices}};
        for (const SceneCase& row : sceneCases) {
            host::SceneComparison result;
            const double seconds = timed([&] { result = host::compareScenes(original, row.after, {}); });
            const std::string wrong = result.clusters.size() != 1 ? std::string("the cluster was not matched")
                                                                  : expectChanges(changeCount(result.clusters[0]), row.changes);
            met = report(row.what, seconds, referenceSeconds(weights, clusterOf(row.after).weights()), kLimitSeconds,
                         wrong) && met;
        }

        // Mirror: a broken vertex differs from its mirror in 2 weights, and
        // its mirror from it in 2 more.
        struct MirrorCase {
            const char* what;
            const host::Scene& scene;
            std::size_t changes;
        } mirrorCases[] = {{"skin against its mirror, symmetric", original, 0},
                           {"skin against its mirror, one in a hundred of one side broken", broken, 4u * 5 * kRows}};
        for (const MirrorCase& row : mirrorCases) {
            host::MirrorComparison result;
            const host::SkinCluster& cluster = clusterOf(row.scene);
            const double seconds = timed([&] { result = host::compareWithMirror(cluster, host::MirrorAxis::X, 0.001, 10); });
            std::string wrong = expectChanges(changeCount(result.weights), row.changes);
            if (result.unmatched.count) wrong = std::to_string(result.unmatched.count) + " vertices had no mirror";
            met = report(row.what, seconds, referenceSeconds(cluster.weights(), cluster.weights()), kLimitSeconds,
                         wrong) && met;
        }
        const std::vector<host::Point3>& points = clusterOf(original).geometry()->mesh().points();
        const double matching = timed([&] { (void)host::mirrorPoints(points, host::MirrorAxis::X, host::kMirrorMatchShare * std::hypot(999.0, 999.0)); });
        std::printf("  of which matching each vertex to its mirror through the grid: %.4f s\n", matching);

        // The command, as a user runs it: the earlier version from a file.
        const std::filesystem::path earlier = std::filesystem::path("build") / "bench-compare-earlier.json";
        if (auto saved = host::writeSceneFile(everyChanged, earlier.string()); !saved)
            throw std::runtime_error(saved.error().message);
        bench::BenchHost host;
        buildSymmetricSkin(host.scene(), Version::Original);
        const double read = timed([&] { (void)host::readSceneFile(earlier.string()); }, kFileRepetitions);
        bool failedAsItShould = true;
        const double command = timed(
            [&] { failedAsItShould = !host.run("compare " + earlier.string()) && failedAsItShould; }, kFileRepetitions);
        const bool commandOk = failedAsItShould && command < kCommandLimitSeconds;
        met = commandOk && met;
        std::printf("  [%s] the command, compare FILE, every vertex changed (%.0f MB of JSON): %.3f s, of which reading "
                    "the file %.3f s (median of %d; limit %.1f s)%s\n",
                    commandOk ? "met" : "NOT MET", double(std::filesystem::file_size(earlier)) / 1e6, command, read,
                    kFileRepetitions, kCommandLimitSeconds, failedAsItShould ? "" : " but it did not fail");
        (void)host.lastError();  // compare FILE's, as it should

        // The review page saved after it, with its 2M changes, beside the
        // page of the scene alone.
        const std::filesystem::path page = std::filesystem::path("build") / "bench-compare-page.html";
        const auto savePage = [&](const host::FileComparison* comparison) {
            const double seconds = timed([&] {
                if (auto saved = host::writeSceneFile(host.scene(), page.string(), comparison); !saved)
                    throw std::runtime_error(saved.error().message);
            }, kFileRepetitions);
            return std::make_pair(seconds, double(std::filesystem::file_size(page)) / 1e6);
        };
        const auto withChanges = savePage(host.host().state().lastComparison());
        const auto sceneAlone = savePage(nullptr);
        std::printf("  the review page after it: %.3f s, %.1f MB (the scene's page alone: %.3f s, %.1f MB; median of %d)\n",
                    withChanges.first, withChanges.second, sceneAlone.first, sceneAlone.second, kFileRepetitions);
        std::filesystem::remove(page);
        const double mirrorCommand = timed([&] { (void)host.run("compare -mirror x"); });
        const bool mirrorOk = host.lastError().empty() && mirrorCommand < kLimitSeconds;
        met = mirrorOk && met;
        std::printf("  [%s] the command, compare -mirror x, symmetric: %.4f s (limit %.2f s)%s\n",
                    mirrorOk ? "met" : "NOT MET", mirrorCommand, kLimitSeconds, mirrorOk ? "" : " or it failed");
        std::filesystem::remove(earlier);
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "compareBench: %s\n", e.what());
        return 1;
    }
}
