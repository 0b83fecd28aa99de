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

void SurfaceView::draw(const std::vector<Target>& targets, const ProgressFunction& progress) const {
    const auto bandCount = static_cast<std::size_t>(data_->bandCount());
    const int threads = parallelThreadCount(data_->threads, bandCount);
    // Each thread's band of samples, made before the threads start, which
    // then allocate nothing; left unset here, so that each thread's first
    // band is the first to touch its memory.
    std::vector<std::unique_ptr<BandSample[]>> scratch(static_cast<std::size_t>(threads));
    for (auto& samples : scratch)
        samples.reset(new BandSample[static_cast<std::size_t>(kBandRows) * static_cast<std::size_t>(data_->canvasWidth())]);
    parallelFor(
        bandCount, threads,
        [&](std::size_t band, int worker) {
            paintBand(*data_, static_cast<int>(band), targets, scratch[static_cast<std::size_t>(worker)].get());
        },
        progress);
}

}  // namespace host
