// The raster, band by band: triangles in drawing order, tested sample by
// sample in single precision, the nearest kept; then light and colour.
#include "render/BandPainter.h"

#include <algorithm>
#include <cmath>

#include "render/CanvasTriangle.h"
#include "render/Vec3.h"
#include "scene/ViewConventions.h"

namespace host {
namespace {

// Where the light comes from, in view axes: above, left and in front.
const Normal kLight = [] {
    const Vec3 l = normalised({kKeyLightToward[0], kKeyLightToward[1], kKeyLightToward[2]});
    return Normal{static_cast<float>(l.x), static_cast<float>(l.y), static_cast<float>(l.z)};
}();

class BandPainter {
public:
    BandPainter(const SurfaceView::Data& data, BandSample* samples) : data_(data), samples_(samples) {}

    void paint(int band, const std::vector<SurfaceView::Target>& targets) {
        rasterise(band);
        // One target is shaded as it is lit; several share the light.
        const bool lightFirst = targets.size() > 1;
        if (lightFirst) light();
        for (const SurfaceView::Target& target : targets)
            lightFirst ? shadeBand<true>(target) : shadeBand<false>(target);
    }

    // The band's samples: for each, the nearest item drawn there and its
    // weights.
    void rasterise(int band) {
        top_ = band * kBandRows;
        rows_ = std::min(kBandRows, data_.canvasHeight() - top_);
        std::fill(samples_, samples_ + usedSamples(), BandSample{kNothing, 0, 0, 0});
        const auto b = static_cast<std::size_t>(band);
        for (const ChunkDrawing& chunk : data_.chunks) {
            // The chunk's items and fragments for the band, merged back
            // into drawing order.
            std::uint32_t i = 0, itemsEnd = 0, f = 0, fragmentsEnd = 0;
            if (!chunk.itemStarts.empty()) i = chunk.itemStarts[b], itemsEnd = chunk.itemStarts[b + 1];
            if (!chunk.fragmentStarts.empty()) f = chunk.fragmentStarts[b], fragmentsEnd = chunk.fragmentStarts[b + 1];
            while (i < itemsEnd || f < fragmentsEnd) {
                if (f < fragmentsEnd && (i == itemsEnd || chunk.fragments[f].triangle < originalTriangle(chunk.items[i])))
                    keep(chunk.fragments[f++]);
                else
                    draw(chunk.items[i++]);
            }
        }
    }

    // After rasterise: the triangle each sample of the band shows.
    void appendShownTriangles(std::vector<std::uint32_t>& triangles) const {
        for (std::size_t i = 0; i < usedSamples(); ++i)
            if (samples_[i].item != kNothing) triangles.push_back(originalTriangle(samples_[i].item));
    }

private:
    std::size_t usedSamples() const {
        return static_cast<std::size_t>(rows_) * static_cast<std::size_t>(data_.canvasWidth());
    }

    std::uint32_t originalTriangle(std::uint32_t item) const {
        const std::size_t triangleCount = data_.triangles.size();
        return item < triangleCount ? item : data_.pieces[item - triangleCount].triangle;
    }

    void keep(const Fragment& fragment) {
        BandSample& sample = samples_[static_cast<std::size_t>(fragment.row - top_) *
                                          static_cast<std::size_t>(data_.canvasWidth()) +
                                      fragment.column];
        if (fragment.nearness > sample.nearnessOrLight)
            sample = {fragment.triangle, fragment.w0, fragment.w1, fragment.nearness};
    }

    void draw(std::uint32_t item) {
        const std::size_t triangleCount = data_.triangles.size();
        if (item < triangleCount) {
            const auto& t = data_.triangles[item];
            rasterise(data_.screen[t[0]], data_.screen[t[1]], data_.screen[t[2]], item);
        } else {
            const Piece& piece = data_.pieces[item - triangleCount];
            rasterise(piece.corners[0], piece.corners[1], piece.corners[2], item);
        }
    }

    void rasterise(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c, std::uint32_t item) {
        const CanvasTriangle triangle(a, b, c, data_.samples, data_.canvasWidth(), data_.canvasHeight());
        if (!triangle.bounded()) return;
        const int first = std::max(top_, triangle.firstRow), last = std::min(top_ + rows_ - 1, triangle.lastRow);
        const auto width = static_cast<std::size_t>(data_.canvasWidth());
        triangle.forEachCovered(first, last, [&](int x, int y, const CanvasTriangle::Hit& hit) {
            BandSample& sample = samples_[static_cast<std::size_t>(y - top_) * width + static_cast<std::size_t>(x)];
            if (!(hit.nearness > sample.nearnessOrLight)) return;
            sample = {item, hit.w0(), hit.w1(), hit.nearness};
        });
    }

    // Every covered sample of the band lit.
    void light() {
        for (std::size_t i = 0; i < usedSamples(); ++i)
            if (samples_[i].item != kNothing) samples_[i] = lit(samples_[i]);
    }

    // A covered sample lit: the original triangle and its corners' weights
    // there, and how much light it gets.
    BandSample lit(const BandSample& sample) const {
        const std::size_t triangleCount = data_.triangles.size();
        float w[3] = {sample.w0, sample.w1, 1.0f - sample.w0 - sample.w1};
        std::uint32_t triangle = sample.item;
        if (triangle >= triangleCount) {
            const Piece& piece = data_.pieces[triangle - triangleCount];
            triangle = piece.triangle;
            float original[3] = {0, 0, 0};
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < 3; ++j) original[j] += w[c] * piece.weights[c][j];
            std::copy(original, original + 3, w);
        }
        const auto& t = data_.triangles[triangle];
        const Normal& a = data_.normals[t[0]];
        const Normal& b = data_.normals[t[1]];
        const Normal& c = data_.normals[t[2]];
        float nx = a.x * w[0] + b.x * w[1] + c.x * w[2];
        float ny = a.y * w[0] + b.y * w[1] + c.y * w[2];
        float nz = a.z * w[0] + b.z * w[1] + c.z * w[2];
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length > 0) {
            const float inverse = 1.0f / length;
            nx *= inverse, ny *= inverse, nz *= inverse;
        } else {
            nx = 0, ny = 0, nz = 1;
        }
        if (nz < 0) nx = -nx, ny = -ny, nz = -nz;  // both sides lit
        const float diffuse = std::max(0.0f, nx * kLight.x + ny * kLight.y + nz * kLight.z);
        return {triangle, w[0], w[1], kAmbientLight + kKeyLight * diffuse + kHeadLight * nz};
    }

    template <bool lightFirst>
    void shadeBand(const SurfaceView::Target& target) const {
        data_.samples == 2 ? shade<2, lightFirst>(target) : shade<1, lightFirst>(target);
    }

    // The pixels of the band in one target: each the mean of its s x s
    // samples, shaded with the target's colours; lit as they are shaded
    // unless light() lit them first.
    template <int s, bool lightFirst>
    void shade(const SurfaceView::Target& target) const {
        // Summed in byte units, each pixel rounded once: the mean of its
        // samples' colours.
        constexpr float kMean = 1.0f / static_cast<float>(s * s);
        const int canvasWidth = data_.canvasWidth();
        for (int row = 0; row < rows_; row += s) {
            const int y = (top_ + row) / s;
            float background[kBandRows][3];
            for (int sy = 0; sy < s; ++sy) {
                // A soft vertical gradient, like a viewport's background.
                const float t = static_cast<float>(top_ + row + sy) / static_cast<float>(data_.canvasHeight());
                background[sy][0] = 255.0f * (0.36f - 0.18f * t);
                background[sy][1] = 255.0f * (0.37f - 0.18f * t);
                background[sy][2] = 255.0f * (0.40f - 0.18f * t);
            }
            std::uint8_t* out = target.image->pixel(target.left, target.top + y);
            for (int x = 0; x < data_.width; ++x, out += 3) {
                float sum[3] = {0, 0, 0};
                for (int sy = 0; sy < s; ++sy) {
                    const BandSample* sample =
                        &samples_[static_cast<std::size_t>(row + sy) * static_cast<std::size_t>(canvasWidth) +
                                  static_cast<std::size_t>(x * s)];
                    for (int sx = 0; sx < s; ++sx, ++sample) {
                        if (sample->item == kNothing) {
                            for (int k = 0; k < 3; ++k) sum[k] += background[sy][k];
                            continue;
                        }
                        const BandSample shown = lightFirst ? *sample : lit(*sample);
                        const auto& t = data_.triangles[shown.item];
                        const Rgb8& a = target.colours[t[0]];
                        const Rgb8& b = target.colours[t[1]];
                        const Rgb8& c = target.colours[t[2]];
                        const float light = shown.nearnessOrLight;
                        const float w0 = light * shown.w0, w1 = light * shown.w1,
                                    w2 = light * (1.0f - shown.w0 - shown.w1);
                        sum[0] += a.r * w0 + b.r * w1 + c.r * w2;
                        sum[1] += a.g * w0 + b.g * w1 + c.g * w2;
                        sum[2] += a.b * w0 + b.b * w1 + c.b * w2;
                    }
                }
                for (int k = 0; k < 3; ++k) out[k] = roundedByte(sum[k] * kMean);
            }
        }
    }

    // A value in byte units as the nearest byte.
    static std::uint8_t roundedByte(float value) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value + 0.5f), 0, 255));
    }

    const SurfaceView::Data& data_;
    BandSample* samples_;  // kBandRows rows of the canvas
    int top_ = 0, rows_ = 0;
};

}  // namespace

void paintBand(const SurfaceView::Data& data, int band, const std::vector<SurfaceView::Target>& targets,
               BandSample* samples) {
    BandPainter(data, samples).paint(band, targets);
}

void appendShownTriangles(const SurfaceView::Data& data, int band, BandSample* samples,
                          std::vector<std::uint32_t>& triangles) {
    BandPainter painter(data, samples);
    painter.rasterise(band);
    painter.appendShownTriangles(triangles);
}

}  // namespace host
