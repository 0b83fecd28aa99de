// The setup of a SurfaceView, pass by pass: the meshes' triangles and world
// positions, the camera, the view coordinates, normals, each triangle's
// cost and clipping, the budget, and the sort into bands.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "base/ParallelFor.h"
#include "render/SurfaceData.h"
#include "render/TriangleClipper.h"
#include "render/ViewCamera.h"
#include "scene/MeshTriangles.h"
#include "scene/Node.h"

namespace host {

namespace {

constexpr std::size_t kChunk = 16384;  // triangles or vertices per item of the parallel passes
constexpr double kNearDepth = 1e-3;    // in camera distances
constexpr double kWorkPerPixel = 256;  // sample visits the raster may make per pixel of the view

enum class VertexState : std::uint8_t { Inside, Outside, NotFinite };

// What the raster will cost for one triangle: its area and the rows its
// bounds span, in pixels; a negative area when it is not drawn.
struct TriangleSpan {
    float area;
    std::uint16_t top, bottom;
};

// The rows a triangle's raster visits beyond the couple any triangle
// does: the cost of a tall sliver, which its area does not show. (What
// every triangle costs grows with the file, not with the picture.)
int extraRows(const TriangleSpan& span) { return std::max(0, span.bottom - span.top - 1); }

// Builds a view pass by pass; what it keeps goes into SurfaceView::Data.
class SurfaceBuilder {
public:
    SurfaceBuilder(SurfaceView::Data& data, const ViewOptions& options) : data_(data), options_(options) {}

    Status build(const std::vector<const MeshShape*>& shapes) {
        data_.width = options_.width;
        data_.height = options_.height;
        data_.threads = options_.threads;
        if (Status gathered = gather(shapes); !gathered) return gathered;
        PixelRect frame = options_.frame;
        frame.width = std::max(1, frame.width);
        frame.height = std::max(1, frame.height);
        camera_ = frameCamera(world_, frame, {options_.up.x, options_.up.y, options_.up.z}, options_.threads);
        project();
        computeNormals();
        if (Status measured = measureTriangles(); !measured) return measured;
        chooseSamplingAndBudget();
        sortIntoBands();
        world_ = {};
        return {};
    }

private:
    Status gather(const std::vector<const MeshShape*>& shapes) {
        std::size_t vertexCount = 0;
        for (const MeshShape* shape : shapes) vertexCount += static_cast<std::size_t>(shape->mesh().vertexCount());
        if (vertexCount >= kNothing) return fail("the meshes have too many vertices to draw together");
        world_.resize(vertexCount);
        std::size_t base = 0;
        for (const MeshShape* shape : shapes) {
            const Mesh& mesh = shape->mesh();
            const Matrix4 matrix = shape->worldMatrix();
            const auto& m = matrix.m;
            const auto count = static_cast<std::size_t>(mesh.vertexCount());
            // In double, so that finite points under a finite placement
            // stay finite.
            parallelFor((count + kChunk - 1) / kChunk, options_.threads, [&](std::size_t chunk, int) {
                for (std::size_t v = chunk * kChunk; v < std::min(count, (chunk + 1) * kChunk); ++v) {
                    const Point3& p = mesh.points()[v];
                    const double x = p.x, y = p.y, z = p.z;
                    world_[base + v] = {double(m[0]) * x + double(m[4]) * y + double(m[8]) * z + double(m[12]),
                                        double(m[1]) * x + double(m[5]) * y + double(m[9]) * z + double(m[13]),
                                        double(m[2]) * x + double(m[6]) * y + double(m[10]) * z + double(m[14])};
                }
            });
            addTriangles(mesh, static_cast<std::uint32_t>(base));
            base += count;
        }
        if (data_.triangles.empty()) return fail("there is no triangle to draw");
        return {};
    }

    // The mesh's triangles (scene/MeshTriangles.h: a fan per face), their
    // corners numbered from first, in face order: counted and written
    // chunk by chunk of faces.
    void addTriangles(const Mesh& mesh, std::uint32_t first) {
        const auto faces = static_cast<std::size_t>(mesh.faceCount());
        const std::size_t chunks = (faces + kChunk - 1) / kChunk;
        std::vector<std::size_t> starts(chunks + 1, 0);
        parallelFor(chunks, options_.threads, [&](std::size_t chunk, int) {
            std::size_t count = 0;
            for (std::size_t f = chunk * kChunk; f < std::min(faces, (chunk + 1) * kChunk); ++f)
                count += static_cast<std::size_t>(std::max(0, mesh.faceSize(static_cast<int>(f)) - 2));
            starts[chunk + 1] = count;
        });
        for (std::size_t c = 0; c < chunks; ++c) starts[c + 1] += starts[c];
        const std::size_t base = data_.triangles.size();
        data_.triangles.resize(base + starts[chunks]);
        parallelFor(chunks, options_.threads, [&](std::size_t chunk, int) {
            auto* out = data_.triangles.data() + base + starts[chunk];
            for (std::size_t f = chunk * kChunk; f < std::min(faces, (chunk + 1) * kChunk); ++f)
                forEachFanTriangle(mesh, static_cast<int>(f), [&](int a, int b, int c) {
                    *out++ = {first + static_cast<std::uint32_t>(a), first + static_cast<std::uint32_t>(b),
                              first + static_cast<std::uint32_t>(c)};
                });
        });
    }

    // View coordinates and the picture position of every vertex, and
    // whether it can be drawn as it is.
    void project() {
        const std::size_t count = world_.size();
        data_.screen.resize(count);
        state_.resize(count);
        // Corners this far beyond the view still suit the raster's single
        // precision; the raster never looks outside the view.
        const double guard = 2.0 * std::max(data_.width, data_.height);
        const double left = -guard, right = data_.width + guard, top = -guard, bottom = data_.height + guard;
        parallelFor((count + kChunk - 1) / kChunk, options_.threads, [&](std::size_t chunk, int) {
            for (std::size_t v = chunk * kChunk; v < std::min(count, (chunk + 1) * kChunk); ++v) {
                if (!isFinite(world_[v])) {
                    state_[v] = VertexState::NotFinite;
                    data_.screen[v] = {0, 0, 0};
                    continue;
                }
                const Vec3 view = camera_.view(world_[v]);
                const double x = view.z > 0 ? camera_.pictureX(view) : 0, y = view.z > 0 ? camera_.pictureY(view) : 0;
                const bool inside = view.z >= kNearDepth && x >= left && x <= right && y >= top && y <= bottom;
                state_[v] = inside ? VertexState::Inside : VertexState::Outside;
                data_.screen[v] = inside ? ScreenCorner{static_cast<float>(x), static_cast<float>(y),
                                                        static_cast<float>(1.0 / view.z)}
                                         : ScreenCorner{0, 0, 0};
            }
        });
    }

    // Area-weighted: a smooth normal per vertex from its faces, in view
    // axes. The faces' normals are scaled to the camera's distance, so that
    // single precision holds them, and summed in parts: each part a fixed
    // stretch of the triangles summed into a copy of the normals of its
    // own, the parts then added in order, so that the sums round the same
    // whatever the threads. As many parts as fit in a bounded memory.
    void computeNormals() {
        const std::size_t vertexCount = world_.size(), triangleCount = data_.triangles.size();
        constexpr std::size_t kPartsMemory = std::size_t{64} << 20, kMostParts = 8;
        const std::size_t parts =
            std::clamp<std::size_t>(kPartsMemory / std::max<std::size_t>(1, vertexCount * sizeof(Normal)), 1, kMostParts);
        const std::unique_ptr<Normal[]> sums(new Normal[parts * vertexCount]);
        const double scale = 1.0 / (camera_.distance * camera_.distance);
        parallelFor(parts, options_.threads, [&](std::size_t part, int) {
            Normal* partSums = sums.get() + part * vertexCount;
            std::fill(partSums, partSums + vertexCount, Normal{0, 0, 0});
            for (std::size_t t = triangleCount * part / parts; t < triangleCount * (part + 1) / parts; ++t) {
                const auto& c = data_.triangles[t];
                if (state_[c[0]] == VertexState::NotFinite || state_[c[1]] == VertexState::NotFinite ||
                    state_[c[2]] == VertexState::NotFinite)
                    continue;
                const Vec3 n = cross(world_[c[1]] - world_[c[0]], world_[c[2]] - world_[c[0]]) * scale;
                const Normal view{static_cast<float>(dot(n, camera_.right)), static_cast<float>(dot(n, camera_.up)),
                                  static_cast<float>(dot(n, camera_.back))};
                for (std::uint32_t v : c) {
                    partSums[v].x += view.x;
                    partSums[v].y += view.y;
                    partSums[v].z += view.z;
                }
            }
        });
        data_.normals.resize(vertexCount);
        parallelFor((vertexCount + kChunk - 1) / kChunk, options_.threads, [&](std::size_t chunk, int) {
            for (std::size_t v = chunk * kChunk; v < std::min(vertexCount, (chunk + 1) * kChunk); ++v) {
                Normal n = sums[v];
                for (std::size_t part = 1; part < parts; ++part) {
                    const Normal& more = sums[part * vertexCount + v];
                    n = {n.x + more.x, n.y + more.y, n.z + more.z};
                }
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                data_.normals[v] = length > 0 && std::isfinite(length) ? Normal{n.x / length, n.y / length, n.z / length}
                                                                      : Normal{0, 0, 1};
            }
        });
    }

    // Each triangle's cost, and the pieces of those that need clipping.
    Status measureTriangles() {
        const std::size_t count = data_.triangles.size();
        const std::size_t chunks = (count + kChunk - 1) / kChunk;
        spans_.resize(count);
        chunkPieces_.resize(chunks);
        chunkArea_.assign(chunks, 0.0);
        chunkRows_.assign(chunks, 0.0);
        std::vector<std::size_t> notFinite(chunks, 0);
        std::vector<char> outOfMemory(chunks, 0);
        parallelFor(chunks, options_.threads, [&](std::size_t chunk, int) {
            // Summed here and stored once: neighbouring chunks' sums share
            // a cache line.
            double area = 0, rows = 0;
            std::size_t skipped = 0;
            try {
                for (std::size_t t = chunk * kChunk; t < std::min(count, (chunk + 1) * kChunk); ++t) {
                    const auto& corners = data_.triangles[t];
                    const VertexState states[3] = {state_[corners[0]], state_[corners[1]], state_[corners[2]]};
                    TriangleSpan& span = spans_[t];
                    span = {-1.0f, 0, 0};
                    if (states[0] == VertexState::NotFinite || states[1] == VertexState::NotFinite ||
                        states[2] == VertexState::NotFinite) {
                        ++skipped;
                        continue;
                    }
                    if (states[0] == VertexState::Inside && states[1] == VertexState::Inside &&
                        states[2] == VertexState::Inside) {
                        const ScreenCorner s[3] = {data_.screen[corners[0]], data_.screen[corners[1]],
                                                   data_.screen[corners[2]]};
                        span = measured(s, 1);
                    } else {
                        span = clipped(static_cast<std::uint32_t>(t), chunkPieces_[chunk]);
                    }
                    if (span.area < 0) continue;
                    area += span.area;
                    rows += extraRows(span);
                }
            } catch (const std::bad_alloc&) {
                outOfMemory[chunk] = 1;
            }
            chunkArea_[chunk] = area;
            chunkRows_[chunk] = rows;
            notFinite[chunk] = skipped;
        });
        if (std::find(outOfMemory.begin(), outOfMemory.end(), 1) != outOfMemory.end())
            return fail("not enough memory to draw the meshes");
        for (std::size_t n : notFinite) notFinite_ += n;
        if (notFinite_ == count) return fail("no triangle to draw has corners that are finite numbers");
        return {};
    }

    // The span of count triangles (corners in threes) that together make
    // one drawn triangle, in pixels; none when they have no area.
    TriangleSpan measured(const ScreenCorner* corners, int count) const {
        float area = 0, top = std::numeric_limits<float>::max(), bottom = -top;
        for (int k = 0; k < count * 3; k += 3) {
            area += std::fabs(twiceSignedArea(corners[k], corners[k + 1], corners[k + 2])) * 0.5f;
            for (int j = k; j < k + 3; ++j) {
                top = std::min(top, corners[j].y);
                bottom = std::max(bottom, corners[j].y);
            }
        }
        if (!(area > 0) || !std::isfinite(area)) return {-1.0f, 0, 0};
        const int last = data_.height - 1;
        return {area, static_cast<std::uint16_t>(floorIndex(top, 0, last)),
                static_cast<std::uint16_t>(floorIndex(bottom, 0, last))};
    }

    TriangleSpan clipped(std::uint32_t triangle, std::vector<Piece>& pieces) const {
        const auto& t = data_.triangles[triangle];
        const Vec3 view[3] = {camera_.view(world_[t[0]]), camera_.view(world_[t[1]]), camera_.view(world_[t[2]])};
        ClipCorner polygon[kMaxClipCorners];
        const int corners = clipTriangle(view, camera_, data_.width, data_.height, kNearDepth, polygon);
        ScreenCorner drawn[kMaxClipCorners];
        for (int k = 0; k < corners; ++k)
            drawn[k] = {static_cast<float>(camera_.pictureX(polygon[k].view)),
                        static_cast<float>(camera_.pictureY(polygon[k].view)),
                        static_cast<float>(1.0 / polygon[k].view.z)};
        // A fan from the first corner, as the polygon is convex.
        ScreenCorner fan[(kMaxClipCorners - 2) * 3];
        int pieceCount = 0;
        for (int k = 1; k + 1 < corners; ++k, ++pieceCount) {
            fan[pieceCount * 3] = drawn[0];
            fan[pieceCount * 3 + 1] = drawn[k];
            fan[pieceCount * 3 + 2] = drawn[k + 1];
        }
        const TriangleSpan span = measured(fan, pieceCount);
        if (span.area < 0) return span;
        for (int k = 1; k + 1 < corners; ++k) {
            Piece piece{triangle, {drawn[0], drawn[k], drawn[k + 1]}, {}};
            const int from[3] = {0, k, k + 1};
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < 3; ++j) piece.weights[c][j] = static_cast<float>(polygon[from[c]].weights[j]);
            pieces.push_back(piece);
        }
        return span;
    }

    // Two samples a pixel each way unless the work it would take passes
    // the budget; then one, and if even that passes, the triangles that
    // come last are left out.
    void chooseSamplingAndBudget() {
        const double budget = kWorkPerPixel * data_.width * data_.height;
        const auto cost = [](double area, double rows, int samples) { return area * samples * samples + rows * samples; };
        double area = 0, rows = 0;
        for (std::size_t c = 0; c < chunkArea_.size(); ++c) {
            area += chunkArea_[c];
            rows += chunkRows_[c];
        }
        data_.samples = cost(area, rows, 2) <= budget ? 2 : 1;
        drawnCount_ = data_.triangles.size();
        if (cost(area, rows, data_.samples) <= budget) return;
        // Whole chunks while they fit, then triangle by triangle.
        double spent = 0;
        std::size_t chunk = 0;
        for (; chunk < chunkArea_.size(); ++chunk) {
            const double more = cost(chunkArea_[chunk], chunkRows_[chunk], data_.samples);
            if (spent + more > budget) break;
            spent += more;
        }
        std::size_t t = chunk * kChunk;
        for (; t < data_.triangles.size(); ++t) {
            const TriangleSpan& span = spans_[t];
            if (span.area < 0) continue;
            const double more = cost(span.area, extraRows(span), data_.samples);
            if (spent + more > budget) break;
            spent += more;
        }
        drawnCount_ = t;
        std::size_t drawable = 0, leftOut = 0;
        for (std::size_t u = 0; u < data_.triangles.size(); ++u)
            if (spans_[u].area >= 0) ++drawable, leftOut += u >= t;
        data_.notes.push_back("the picture shows the first " + std::to_string(drawable - leftOut) + " of " +
                              std::to_string(drawable) +
                              " triangles: the rest overlap more often than a picture of this size is drawn for");
    }

    // The band range of a drawn triangle or piece, at the chosen sampling.
    std::pair<int, int> bands(int topRow, int bottomRow) const {
        const int s = data_.samples;
        return {topRow * s / kBandRows, (bottomRow * s + s - 1) / kBandRows};
    }
    std::pair<int, int> pieceBands(const Piece& piece) const {
        const ScreenCorner* c = piece.corners;
        const float top = std::min({c[0].y, c[1].y, c[2].y}), bottom = std::max({c[0].y, c[1].y, c[2].y});
        const int last = data_.height - 1;
        return bands(floorIndex(top, 0, last), floorIndex(bottom, 0, last));
    }

    // Walks the items a chunk draws, in drawing order: visit(item, first
    // band, last band).
    template <typename Visit>
    void forEachItem(std::size_t chunk, std::uint32_t firstPiece, Visit&& visit) const {
        const std::vector<Piece>& pieces = chunkPieces_[chunk];
        std::size_t p = 0;
        const std::size_t end = std::min(drawnCount_, (chunk + 1) * kChunk);
        const auto pieceItems = static_cast<std::uint32_t>(data_.triangles.size()) + firstPiece;
        for (std::size_t t = chunk * kChunk; t < end; ++t) {
            const TriangleSpan& span = spans_[t];
            const auto& corners = data_.triangles[t];
            const bool direct = state_[corners[0]] == VertexState::Inside && state_[corners[1]] == VertexState::Inside &&
                                state_[corners[2]] == VertexState::Inside;
            if (direct) {
                if (span.area < 0) continue;
                const auto [first, last] = bands(span.top, span.bottom);
                visit(static_cast<std::uint32_t>(t), first, last);
                continue;
            }
            for (; p < pieces.size() && pieces[p].triangle == t; ++p) {
                const auto [first, last] = pieceBands(pieces[p]);
                visit(pieceItems + static_cast<std::uint32_t>(p), first, last);
            }
        }
    }

    // A counting sort by band, chunk by chunk, that keeps the drawing order
    // within each band.
    void sortIntoBands() {
        const std::size_t chunks = chunkPieces_.size();
        const auto bandCount = static_cast<std::size_t>(data_.bandCount());
        std::vector<std::uint32_t> firstPiece(chunks + 1, 0);
        for (std::size_t c = 0; c < chunks; ++c)
            firstPiece[c + 1] = firstPiece[c] + static_cast<std::uint32_t>(chunkPieces_[c].size());
        std::vector<std::size_t> counts(chunks * bandCount, 0);
        parallelFor(chunks, options_.threads, [&](std::size_t chunk, int) {
            std::size_t* count = &counts[chunk * bandCount];
            forEachItem(chunk, firstPiece[chunk], [&](std::uint32_t, int first, int last) {
                for (int b = first; b <= last; ++b) ++count[b];
            });
        });
        data_.bandStarts.assign(bandCount + 1, 0);
        std::vector<std::size_t> offsets(chunks * bandCount);
        std::size_t total = 0;
        for (std::size_t b = 0; b < bandCount; ++b) {
            data_.bandStarts[b] = total;
            for (std::size_t c = 0; c < chunks; ++c) {
                offsets[c * bandCount + b] = total;
                total += counts[c * bandCount + b];
            }
        }
        data_.bandStarts[bandCount] = total;
        data_.bandItems.resize(total);
        parallelFor(chunks, options_.threads, [&](std::size_t chunk, int) {
            std::size_t* offset = &offsets[chunk * bandCount];
            forEachItem(chunk, firstPiece[chunk], [&](std::uint32_t item, int first, int last) {
                for (int b = first; b <= last; ++b) data_.bandItems[offset[b]++] = item;
            });
        });
        for (std::vector<Piece>& pieces : chunkPieces_) {
            data_.pieces.insert(data_.pieces.end(), pieces.begin(), pieces.end());
            pieces = {};
        }
        if (notFinite_ > 0)
            data_.notes.insert(data_.notes.begin(), "left out " + std::to_string(notFinite_) +
                                                        (notFinite_ == 1 ? " triangle" : " triangles") +
                                                        " with corners that are not finite numbers");
    }

    SurfaceView::Data& data_;
    const ViewOptions& options_;
    ViewCamera camera_;
    std::vector<Vec3> world_;
    std::vector<VertexState> state_;
    std::vector<TriangleSpan> spans_;
    std::vector<std::vector<Piece>> chunkPieces_;
    std::vector<double> chunkArea_, chunkRows_;
    std::size_t notFinite_ = 0;
    std::size_t drawnCount_ = 0;  // triangles before the budget's end
};

}  // namespace

Status buildSurface(SurfaceView::Data& data, const std::vector<const MeshShape*>& shapes, const ViewOptions& options) {
    return SurfaceBuilder(data, options).build(shapes);
}

}  // namespace host
