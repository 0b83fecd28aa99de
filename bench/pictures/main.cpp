// skinTintPictureBench: what pictures cost. The picture of a real file and
// of tubes of 250k, 100k, 1M and 4M vertices (drawing and PNG), a scene
// that stacks 10,000 triangles over the whole picture, and the contact
// sheet of 40 joints on 250k vertices; medians of repetitions, each printed
// beside its target and a reference measured in the same run.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../BenchCommandLine.h"
#include "../BenchHost.h"
#include "PictureScenes.h"
#include "base/ParallelFor.h"
#include "files/SceneFiles.h"
#include "render/Image.h"
#include "render/PngEncoder.h"
#include "render/SceneRenderer.h"
#include "scene/Scene.h"
#include "shell/JointColourSweep.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of runs timings after one warm-up run.
double medianMilliseconds(int runs, const std::function<void()>& work) {
    work();
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) times.push_back(millisecondsOf(work));
    std::sort(times.begin(), times.end());
    return runs % 2 ? times[runs / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2;
}

host::Image drawn(const host::Scene& scene, int width, int height, int threads = 0) {
    host::RenderOptions options;
    options.width = width;
    options.height = height;
    options.threads = threads;
    auto image = host::renderScene(scene, options);
    if (!image) throw std::runtime_error(image.error().message);
    return std::move(image.value());
}

std::string encoded(const host::Image& image) {
    auto png = host::encodePng(image);
    if (!png) throw std::runtime_error(png.error().message);
    return std::move(png.value());
}

struct PictureCost {
    double drawMs = 0, encodeMs = 0, totalMs = 0, oneThreadMs = 0;
    std::size_t pngBytes = 0;
    double libpngMs = 0;
    std::size_t libpngBytes = 0;
};

// The reference for the PNG: the same picture as libpng's simplified API
// writes it by default (8-bit RGBA, every filter tried on each row, zlib's
// default level), as the host wrote pictures before.
std::size_t encodeAsBefore(const std::vector<std::uint8_t>& rgba, int width, int height, std::string& bytes) {
    png_image info;
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    info.width = static_cast<png_uint_32>(width);
    info.height = static_cast<png_uint_32>(height);
    info.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(info);
    bytes.resize(size);
    if (!png_image_write_to_memory(&info, bytes.data(), &size, 0, rgba.data(), width * 4, nullptr))
        throw std::runtime_error(std::string("libpng: ") + info.message);
    return size;
}

// The picture at 800 x 600: drawing and encoding apart and together, and
// together with the drawing on one thread, the reference for what the
// threads bring.
PictureCost measurePicture(const host::Scene& scene, int runs) {
    PictureCost cost;
    host::Image image = drawn(scene, 800, 600);
    cost.pngBytes = encoded(image).size();
    cost.drawMs = medianMilliseconds(runs, [&] { image = drawn(scene, 800, 600); });
    cost.encodeMs = medianMilliseconds(runs, [&] { (void)encoded(image); });
    cost.totalMs = medianMilliseconds(runs, [&] { (void)encoded(drawn(scene, 800, 600)); });
    cost.oneThreadMs = medianMilliseconds(runs, [&] { (void)encoded(drawn(scene, 800, 600, 1)); });
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) rgba.insert(rgba.end(), {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2], 255});
    std::string bytes;
    cost.libpngBytes = encodeAsBefore(rgba, image.width, image.height, bytes);
    cost.libpngMs = medianMilliseconds(runs, [&] { (void)encodeAsBefore(rgba, image.width, image.height, bytes); });
    return cost;
}

// The tubes of the growth cases; a target of 0 is measured only.
struct TubeSize {
    const char* name;
    int rings, segments, runs;
    double targetMs;
};
constexpr TubeSize kGrowth[] = {
    {"100k", 400, 250, 21, 0}, {"1M", 1000, 1000, 21, 100}, {"4M", 2000, 2000, 7, 0}};

void must(bench::BenchHost& host, const std::string& line) {
    if (!host.run(line)) throw std::runtime_error(line + ": " + host.lastError());
}

bool report(const std::string& what, double measuredMs, double targetMs, const std::string& detail) {
    const bool met = measuredMs < targetMs;
    std::cout << "  [" << (met ? "met" : "NOT MET") << "] " << what << ": " << std::fixed << std::setprecision(1)
              << measuredMs << " ms (target " << targetMs << " ms)" << detail << '\n';
    return met;
}

std::string costDetail(const PictureCost& cost) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << "\n        drawing " << cost.drawMs << " ms, PNG " << cost.encodeMs
         << " ms (" << cost.pngBytes / 1024.0 << " KiB); drawing on one thread " << cost.oneThreadMs << " ms"
         << "\n        reference: libpng's default RGBA encoding " << cost.libpngMs << " ms (" << cost.libpngBytes / 1024.0
         << " KiB; the PNG is " << std::showpos << std::setprecision(0)
         << 100.0 * (static_cast<double>(cost.pngBytes) / static_cast<double>(cost.libpngBytes) - 1) << std::noshowpos
         << "% the size)";
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    std::string only;
    CLI::App app{"What pictures cost: a real file, tubes of 100k to 4M vertices, stacked triangles and the contact "
                 "sheet, each the median of its runs beside its target. Exit status 1 when a target is not met.",
                 "skinTintPictureBench"};
    bench::addWholeNumber(app, "RUNS", runs, "runs of each case (default 21; the larger cases take fewer)", 1, 1000);
    app.add_option("TEXT", only, "only the cases whose description holds TEXT (huesitos, tube, 1M, stacked, sheet)");
    if (const auto exitStatus = bench::parseCommandLine(app, argc, argv)) return *exitStatus;
    try {
        const auto wanted = [&](const std::string& what) { return what.find(only) != std::string::npos; };
        bool met = true;
        bench::BenchHost host;
        std::cout << "Pictures, 800 x 600, medians of " << runs << " runs, on " << host::availableCores() << " of the "
                  << std::thread::hardware_concurrency() << " cores\n";

        if (wanted("huesitos")) {
            auto scene = host::readSceneFile("/usr/share/assimp/models/FBX/huesitos.fbx");
            if (!scene) throw std::runtime_error(scene.error().message);
            host.host().replaceScene(std::move(scene.value()));
            must(host, "select Cylinder");
            must(host, "skinTint skinCluster1 Bone.002");
            const PictureCost cost = measurePicture(host.scene(), runs);
            met &= report("huesitos.fbx (256 vertices), drawing and PNG", cost.totalMs, 20, costDetail(cost));
        }
        if (wanted("tube")) {
            bench::buildSkinnedTube(host.freshScene(), 500, 500, 40);
            must(host, std::string("select ") + bench::kTubeName);
            must(host, std::string("skinTint ") + bench::kTubeCluster + " " + bench::kTubeJoint);
            const PictureCost cost = measurePicture(host.scene(), runs);
            met &= report("tube of 250,000 vertices, drawing and PNG", cost.totalMs, 50, costDetail(cost));
        }
        // How the picture grows with the mesh: the tube from 100k to 4M
        // vertices; the 1M picture's target holds on 2 cores (taskset -c 0,1).
        for (const TubeSize& size : kGrowth) {
            const std::string what = std::string("tube of ") + size.name + " vertices, drawing and PNG";
            if (!wanted(what)) continue;
            bench::buildSkinnedTube(host.freshScene(), size.rings, size.segments, 40);
            must(host, std::string("select ") + bench::kTubeName);
            must(host, std::string("skinTint ") + bench::kTubeCluster + " " + bench::kTubeJoint);
            const PictureCost cost = measurePicture(host.scene(), std::min(runs, size.runs));
            if (size.targetMs > 0)
                met &= report(what, cost.totalMs, size.targetMs, costDetail(cost));
            else
                std::cout << "  [growth] " << what << ": " << std::fixed << std::setprecision(1) << cost.totalMs
                          << " ms" << costDetail(cost) << '\n';
        }
        if (wanted("stacked")) {
            bench::buildStackedTriangles(host.freshScene(), 10000);
            const int few = std::min(runs, 5);
            const double all = medianMilliseconds(few, [&] { (void)drawn(host.scene(), 800, 600); });
            const double one = medianMilliseconds(few, [&] { (void)drawn(host.scene(), 800, 600, 1); });
            std::ostringstream detail;
            detail << std::fixed << std::setprecision(1) << "; on one thread " << one << " ms";
            met &= report("10,000 stacked copies of a triangle that fills the frame, drawing", all, 200, detail.str());
        }
        if (wanted("sheet")) {
            bench::buildSkinnedTube(host.freshScene(), 500, 500, 40);
            const std::string line = "sheet build/bench-sheet.png";
            const int few = std::min(runs, 5);
            const double sheet = medianMilliseconds(few, [&] { must(host, line); });
            // The reference: the same 40 runs of the command, drawing nothing.
            const host::SkinCluster& cluster = *host.scene().find(bench::kTubeCluster).value()->asSkinCluster();
            const double sweep = medianMilliseconds(few, [&] {
                const auto swept = host::sweepJointColours(
                    host.host(), cluster, [](int, const host::DagNode&, const host::Mesh*) { return host::Status(); });
                if (!swept) throw std::runtime_error(swept.error().message);
            });
            std::ostringstream detail;
            detail << std::fixed << std::setprecision(1) << "; the 40 runs of skinTint alone " << sweep << " ms";
            met &= report("sheet of 40 joints on 250,000 vertices, 256 x 256 tiles", sheet, 3000, detail.str());
        }
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "skinTintPictureBench: " << e.what() << '\n';
        return 1;
    }
}
