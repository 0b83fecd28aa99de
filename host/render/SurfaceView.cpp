#include "render/SurfaceView.h"

#include <algorithm>

#include "base/ParallelFor.h"
#include "render/BandPainter.h"
#include "render/SurfaceData.h"
#include "scene/ColorEncoding.h"

namespace host {

Rgb8 pictureColour(const MColor& colour) {
    const MColor c = clampedColor(colour);
    return {colorByte(c.r), colorByte(c.g), colorByte(c.b)};
}

void writePictureColours(const Mesh& mesh, Rgb8* out, int threads) {
    constexpr int kChunk = 65536;
    const Rgb8 none = pictureColour(kUncoloredColor);
    const int count = mesh.vertexCount();
    parallelFor(static_cast<std::size_t>((count + kChunk - 1) / kChunk), threads, [&](std::size_t chunk, int) {
        const int first = static_cast<int>(chunk) * kChunk;
        for (int v = first; v < std::min(count, first + kChunk); ++v)
            out[v] = mesh.hasColor(v) ? pictureColour(mesh.color(v)) : none;
    });
}

void appendPictureColours(const Mesh& mesh, std::vector<Rgb8>& colours, int threads) {
    const std::size_t first = colours.size();
    colours.resize(first + static_cast<std::size_t>(mesh.vertexCount()));
    writePictureColours(mesh, colours.data() + first, threads);
}

SurfaceView::SurfaceView(std::unique_ptr<Data> data) : data_(std::move(data)) {}
SurfaceView::SurfaceView(SurfaceView&&) noexcept = default;
SurfaceView& SurfaceView::operator=(SurfaceView&&) noexcept = default;
SurfaceView::~SurfaceView() = default;

Result<SurfaceView> SurfaceView::create(const std::vector<const MeshShape*>& shapes, const ViewOptions& options) {
    auto data = std::make_unique<Data>();
    if (Status built = buildSurface(*data, shapes, options); !built) return built.error();
    return SurfaceView(std::move(data));
}

int SurfaceView::width() const { return data_->width; }
int SurfaceView::height() const { return data_->height; }
std::size_t SurfaceView::vertexCount() const { return data_->screen.size(); }
const std::vector<std::string>& SurfaceView::notes() const { return data_->notes; }

std::optional<SurfaceView::ViewPoint> SurfaceView::vertexOnView(std::size_t vertex) const {
    const ScreenCorner& corner = data_->screen[vertex];
    if (!(corner.nearness > 0)) return std::nullopt;  // not finite, or beyond the guard band
    return ViewPoint{corner.x, corner.y, corner.nearness};
}

namespace {

// Runs work(band, samples) for every band of the view, the bands shared
// between threads, each thread with its band of samples.
template <typename Work>
void forEachBand(const SurfaceView::Data& data, Work&& work, const ProgressFunction& progress = {}) {
    const auto bandCount = static_cast<std::size_t>(data.bandCount());
    const int threads = parallelThreadCount(data.threads, bandCount);
    // Made before the threads start, which then allocate nothing; left
    // unset here, so that each thread's first band is the first to touch
    // its memory.
    std::vector<std::unique_ptr<BandSample[]>> scratch(static_cast<std::size_t>(threads));
    for (auto& samples : scratch)
        samples.reset(new BandSample[static_cast<std::size_t>(kBandRows) * static_cast<std::size_t>(data.canvasWidth())]);
    parallelFor(
        bandCount, threads,
        [&](std::size_t band, int worker) { work(static_cast<int>(band), scratch[static_cast<std::size_t>(worker)].get()); },
        progress);
}

}  // namespace

void SurfaceView::draw(const std::vector<Target>& targets, const ProgressFunction& progress) const {
    forEachBand(
        *data_, [&](int band, BandSample* samples) { paintBand(*data_, band, targets, samples); }, progress);
}

std::vector<SurfaceView::ShownTriangle> SurfaceView::shownTriangles() const {
    std::vector<std::vector<std::uint32_t>> shown(static_cast<std::size_t>(data_->bandCount()));
    forEachBand(*data_, [&](int band, BandSample* samples) {
        appendShownTriangles(*data_, band, samples, shown[static_cast<std::size_t>(band)]);
    });
    std::vector<std::uint32_t> samples(data_->triangles.size(), 0);
    for (const std::vector<std::uint32_t>& triangles : shown)
        for (std::uint32_t t : triangles) ++samples[t];
    std::vector<ShownTriangle> triangles;
    for (std::size_t t = 0; t < samples.size(); ++t)
        if (samples[t] > 0) triangles.push_back({data_->triangles[t], samples[t]});
    return triangles;
}

}  // namespace host
