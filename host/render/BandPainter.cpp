// The raster, band by band: triangles in drawing order, tested sample by
// sample in single precision, the nearest kept; then light and colour.
#include "render/BandPainter.h"

#include <algorithm>
#include <cmath>

#include "render/Vec3.h"
#include "scene/ColorEncoding.h"

namespace host {
namespace {

// Where the light comes from, in view axes: above, left and in front.
const Normal kLight = [] {
    const Vec3 l = normalised({-0.45, 0.6, 0.65});
    return Normal{static_cast<float>(l.x), static_cast<float>(l.y), static_cast<float>(l.z)};
}();

class BandPainter {
public:
    BandPainter(const SurfaceView::Data& data, BandSample* samples) : data_(data), samples_(samples) {}

    void paint(int band, const std::vector<SurfaceView::Target>& targets) {
        top_ = band * kBandRows;
        rows_ = std::min(kBandRows, data_.canvasHeight() - top_);
        const auto used = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(data_.canvasWidth());
        std::fill(samples_, samples_ + used, BandSample{kNothing, 0, 0, 0});
        const std::size_t triangleCount = data_.triangles.size();
        for (std::size_t i = data_.bandStarts[static_cast<std::size_t>(band)];
             i < data_.bandStarts[static_cast<std::size_t>(band) + 1]; ++i) {
            const std::uint32_t item = data_.bandItems[i];
            if (item < triangleCount) {
                const auto& t = data_.triangles[item];
                rasterise(data_.screen[t[0]], data_.screen[t[1]], data_.screen[t[2]], item);
            } else {
                const Piece& piece = data_.pieces[item - triangleCount];
                rasterise(piece.corners[0], piece.corners[1], piece.corners[2], item);
            }
        }
        // One target is shaded as it is lit; several share the light.
        const bool lightFirst = targets.size() > 1;
        if (lightFirst) light();
        for (const SurfaceView::Target& target : targets)
            lightFirst ? shadeBand<true>(target) : shadeBand<false>(target);
    }

private:
    void rasterise(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c, std::uint32_t item) {
        const CanvasTriangle triangle(a, b, c, data_.samples, data_.canvasWidth(), data_.canvasHeight());
        const int firstRow = std::max(top_, triangle.firstRow), lastRow = std::min(top_ + rows_ - 1, triangle.lastRow);
        const int firstColumn = triangle.firstColumn, lastColumn = triangle.lastColumn;
        if (firstRow > lastRow || firstColumn > lastColumn) return;
        const int width = data_.canvasWidth();
        const std::array<Edge, 3> edges = triangle.edges();
        const float nearness[3] = {a.nearness, b.nearness, c.nearness};
        const float inverseArea = 1.0f / triangle.area;
        // Narrow triangles test each sample of their bounds; wider ones
        // first narrow each row to where the edges cross it.
        const bool narrow = lastColumn - firstColumn < 8;
        float crossingStep[3] = {0, 0, 0};
        if (!narrow)
            for (int k = 0; k < 3; ++k) crossingStep[k] = edges[k].perColumn != 0 ? 1.0f / edges[k].perColumn : 0.0f;

        for (int y = firstRow; y <= lastRow; ++y) {
            const float py = static_cast<float>(y) + 0.5f;
            const float rowTerms[3] = {edges[0].rowTerm(py), edges[1].rowTerm(py), edges[2].rowTerm(py)};
            int first = firstColumn, last = lastColumn;
            if (!narrow && !narrowRow(edges, rowTerms, crossingStep, first, last)) continue;
            BandSample* row = &samples_[static_cast<std::size_t>(y - top_) * static_cast<std::size_t>(width)];
            for (int x = first; x <= last; ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                const float e0 = edges[0].at(rowTerms[0], px);
                const float e1 = edges[1].at(rowTerms[1], px);
                const float e2 = edges[2].at(rowTerms[2], px);
                if (e0 < 0 || e1 < 0 || e2 < 0) continue;
                const float n0 = e0 * nearness[0], n1 = e1 * nearness[1], n2 = e2 * nearness[2];
                const float sum = n0 + n1 + n2;
                const float near = sum * inverseArea;
                BandSample& sample = row[x];
                if (!(near > sample.nearnessOrLight)) continue;
                const float share = 1.0f / sum;
                sample = {item, n0 * share, n1 * share, near};
            }
        }
    }

    // Narrows [first, last] to the samples of a row that can be inside
    // every edge, with a sample of slack either side, as each is tested
    // exactly after; false when none can.
    static bool narrowRow(const std::array<Edge, 3>& edges, const float (&rowTerms)[3], const float (&crossingStep)[3],
                          int& first, int& last) {
        const int low = first, high = last;
        for (int k = 0; k < 3; ++k) {
            const Edge& e = edges[k];
            const float slope = -e.perColumn;  // of the edge's function along the row
            if (slope == 0) {
                if (e.at(rowTerms[k], 0.0f) < 0) return false;
                continue;
            }
            const float crossing = e.fromX + rowTerms[k] * crossingStep[k] - 0.5f;  // in sample indices
            if (slope > 0)
                first = std::max(first, floorIndex(crossing - 1.0f, low, high + 1));
            else
                last = std::min(last, ceilingIndex(crossing + 1.0f, low - 1, high));
        }
        return first <= last;
    }

    // Every covered sample of the band lit.
    void light() {
        const std::size_t used = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(data_.canvasWidth());
        for (std::size_t i = 0; i < used; ++i)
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
        return {triangle, w[0], w[1], 0.3f + 0.45f * diffuse + 0.25f * nz};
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
        constexpr int share = s * s;
        const int canvasWidth = data_.canvasWidth();
        const float toUnit = 1.0f / 255.0f;
        for (int row = 0; row < rows_; row += s) {
            const int y = (top_ + row) / s;
            std::uint8_t background[kBandRows][3];
            for (int sy = 0; sy < s; ++sy) {
                // A soft vertical gradient, like a viewport's background.
                const float t = static_cast<float>(top_ + row + sy) / static_cast<float>(data_.canvasHeight());
                background[sy][0] = colorByte(0.36f - 0.18f * t);
                background[sy][1] = colorByte(0.37f - 0.18f * t);
                background[sy][2] = colorByte(0.40f - 0.18f * t);
            }
            std::uint8_t* out = target.image->pixel(target.left, target.top + y);
            for (int x = 0; x < data_.width; ++x, out += 3) {
                int sum[3] = {0, 0, 0};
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
                        const float w0 = shown.w0, w1 = shown.w1, w2 = 1.0f - w0 - w1;
                        const float brightness = shown.nearnessOrLight * toUnit;
                        sum[0] += colorByte(brightness * (a.r * w0 + b.r * w1 + c.r * w2));
                        sum[1] += colorByte(brightness * (a.g * w0 + b.g * w1 + c.g * w2));
                        sum[2] += colorByte(brightness * (a.b * w0 + b.b * w1 + c.b * w2));
                    }
                }
                for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((sum[k] + share / 2) / share);
            }
        }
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

}  // namespace host
