// The setup of a SurfaceView, pass by pass: the meshes' triangles; the
// camera, framed in two passes over the vertices (how far they reach, then
// their view coordinates); each vertex's place on the picture; one pass over
// the triangles for their normals, costs and clipping; the vertices'
// normals; the budget; and the sort into bands. World positions are never
// stored: each pass that needs one computes it again from the mesh's point
// and placement, which costs less than reading it back.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "base/ParallelFor.h"
#include "render/CanvasTriangle.h"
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
constexpr int kFirstSampling = 2;      // samples per pixel along each side, unless the budget says fewer
// The triangles' normals are summed in parts, each a stretch of them with
// sums of its own for the vertices it touches: as many as this, fewer when
// their vertices would take more memory than below.
constexpr std::size_t kMostNormalParts = 32;
constexpr std::size_t kNormalPartsMemory = std::size_t{64} << 20;

enum class VertexState : std::uint8_t { Inside, Outside, NotFinite };

// A vertex in view axes, in camera distances from the framed centre: x to
// the right, y up, w towards the eye (its depth is 1 - w).
struct ViewPosition {
    float x, y, w;
    Vec3 view() const { return {x, y, 1.0 - static_cast<double>(w)}; }
};

// Triangles with at most this many sample centres in their bounds are
// drawn by the setup as the fragments of those they cover (most triangles
// of a dense mesh): the raster then only keeps the nearest.
constexpr int kMostFragmentSamples = 4;

// What a chunk draws as the setup finds it, before its sort by band: the
// items for the raster with the bands they reach, and the fragments.
struct ChunkLayout {
    struct Item {
        std::uint32_t item;
        int firstBand, lastBand;
    };
    std::vector<Item> items;
    std::vector<Fragment> fragments;
    void clear() { items.clear(), fragments.clear(); }
};

// What drawing a triangle (or a piece) costs in sample visits: the samples
// it covers and the rows it visits beyond the couple any triangle does (the
// cost of a tall sliver, which its area does not show).
double drawingCost(const CanvasTriangle& triangle) {
    return 0.5 * triangle.area + std::max(0, triangle.lastRow - triangle.firstRow - 1);
}

// A mesh's vertices as the view numbers them, and where they are placed.
struct ShapeVertices {
    const Point3* points;
    std::array<double, 16> m;
    std::size_t first;  // the view's number of its vertex 0

    // In double, so that finite points under a finite placement stay
    // finite.
    Vec3 world(std::size_t vertex) const {
        const Point3& p = points[vertex - first];
        const double x = p.x, y = p.y, z = p.z;
        return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                m[2] * x + m[6] * y + m[10] * z + m[14]};
    }
};

// A stretch of one mesh's vertices, in the view's numbering.
struct VertexChunk {
    std::size_t shape, begin, end;
};

// The lowest and highest vertex a chunk of triangles touches.
struct TouchedVertices {
    std::size_t chunk;
    std::uint32_t low, high;
};

// A stretch of whole chunks of triangles and the sums of their faces'
// normals at the vertices low to high that they touch.
struct NormalPart {
    std::size_t firstChunk = 0, endChunk = 0;
    std::uint32_t low = kNothing, high = 0;
    std::unique_ptr<Normal[]> sums;
    bool touches(std::size_t vertex) const { return vertex >= low && vertex <= high; }
};

bool hasArea(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c) {
    const float area = twiceSignedArea(a, b, c);
    return area != 0 && std::isfinite(area);
}

// Builds a view pass by pass; what it keeps goes into SurfaceView::Data.
class SurfaceBuilder {
public:
    SurfaceBuilder(SurfaceView::Data& data, const ViewOptions& options) : data_(data), options_(options) {}

    Status build(const std::vector<const MeshShape*>& shapes) {
        data_.width = options_.width;
        data_.height = options_.height;
        data_.threads = options_.threads;
        data_.samples = kFirstSampling;
        if (Status gathered = gather(shapes); !gathered) return gathered;
        frameCamera();
        project();
        if (Status walked = walkTriangles(); !walked) return walked;
        combineNormals();
        chooseSamplingAndBudget();
        numberPieces();
        return {};
    }

private:
    template <typename Work>
    void inParallel(std::size_t count, Work&& work) const {
        parallelFor(count, options_.threads, [&](std::size_t item, int) { work(item); });
    }
    std::size_t triangleChunks() const { return (data_.triangles.size() + kChunk - 1) / kChunk; }
    std::size_t chunkEnd(std::size_t chunk) const { return std::min(data_.triangles.size(), (chunk + 1) * kChunk); }

    Status gather(const std::vector<const MeshShape*>& shapes) {
        std::size_t vertexCount = 0;
        for (const MeshShape* shape : shapes) vertexCount += static_cast<std::size_t>(shape->mesh().vertexCount());
        if (vertexCount >= kNothing) return fail("the meshes have too many vertices to draw together");
        std::size_t first = 0;
        for (const MeshShape* shape : shapes) {
            const Mesh& mesh = shape->mesh();
            ShapeVertices vertices{mesh.points().data(), {}, first};
            const Matrix4 matrix = shape->worldMatrix();
            std::copy(matrix.m.begin(), matrix.m.end(), vertices.m.begin());
            const auto count = static_cast<std::size_t>(mesh.vertexCount());
            for (std::size_t begin = 0; begin < count; begin += kChunk)
                vertexChunks_.push_back({shapes_.size(), first + begin, first + std::min(count, begin + kChunk)});
            shapes_.push_back(vertices);
            addTriangles(mesh, static_cast<std::uint32_t>(first));
            first += count;
        }
        if (data_.triangles.empty()) return fail("there is no triangle to draw");
        // Each triangle makes at most kMaxClipCorners - 2 pieces: items stay
        // below kNothing.
        if (data_.triangles.size() >= kNothing / (kMaxClipCorners - 1))
            return fail("the meshes have too many triangles to draw together");
        data_.screen.resize(vertexCount);
        state_.resize(vertexCount);
        view_.resize(vertexCount);
        return {};
    }

    // The mesh's triangles (scene/MeshTriangles.h: a fan per face), their
    // corners numbered from first, in face order: counted and written
    // chunk by chunk of faces.
    void addTriangles(const Mesh& mesh, std::uint32_t first) {
        const auto faces = static_cast<std::size_t>(mesh.faceCount());
        const std::size_t chunks = (faces + kChunk - 1) / kChunk;
        std::vector<std::size_t> starts(chunks + 1, 0);
        inParallel(chunks, [&](std::size_t chunk) {
            std::size_t count = 0;
            for (std::size_t f = chunk * kChunk; f < std::min(faces, (chunk + 1) * kChunk); ++f)
                count += static_cast<std::size_t>(std::max(0, mesh.faceSize(static_cast<int>(f)) - 2));
            starts[chunk + 1] = count;
        });
        for (std::size_t c = 0; c < chunks; ++c) starts[c + 1] += starts[c];
        const std::size_t base = data_.triangles.size();
        data_.triangles.resize(base + starts[chunks]);
        // Which vertices each chunk of triangles touches, as each chunk of
        // faces finds for the triangles it writes, merged after.
        std::vector<std::vector<TouchedVertices>> touched(chunks);
        inParallel(chunks, [&](std::size_t chunk) {
            std::size_t t = base + starts[chunk];
            std::size_t touchedChunk = t / kChunk, nextChunkStart = (touchedChunk + 1) * kChunk;
            // Vertex numbers from the face corners, before first is added.
            int low = std::numeric_limits<int>::max(), high = -1;
            const auto finish = [&] {
                if (high < 0) return;
                touched[chunk].push_back({touchedChunk, first + static_cast<std::uint32_t>(low),
                                          first + static_cast<std::uint32_t>(high)});
                low = std::numeric_limits<int>::max(), high = -1;
            };
            for (std::size_t f = chunk * kChunk; f < std::min(faces, (chunk + 1) * kChunk); ++f)
                forEachFanTriangle(mesh, static_cast<int>(f), [&](int a, int b, int c) {
                    if (t == nextChunkStart) {
                        finish();
                        touchedChunk = t / kChunk;
                        nextChunkStart += kChunk;
                    }
                    data_.triangles[t++] = {first + static_cast<std::uint32_t>(a), first + static_cast<std::uint32_t>(b),
                                            first + static_cast<std::uint32_t>(c)};
                    low = std::min(low, std::min(a, std::min(b, c)));
                    high = std::max(high, std::max(a, std::max(b, c)));
                });
            finish();
        });
        touched_.resize(triangleChunks(), {0, kNothing, 0});
        for (const auto& list : touched)
            for (const TouchedVertices& more : list) {
                TouchedVertices& all = touched_[more.chunk];
                all.low = std::min(all.low, more.low);
                all.high = std::max(all.high, more.high);
            }
    }

    // Folds a summary of every vertex chunk in parallel, merged in chunk
    // order: fold(chunk, vertices, summary of the chunk).
    template <typename Summary, typename Fold, typename Merge>
    Summary foldVertices(Fold&& fold, Merge&& merge) const {
        std::vector<Summary> parts(vertexChunks_.size());
        inParallel(vertexChunks_.size(), [&](std::size_t c) {
            Summary part;  // here, not in parts, which neighbouring chunks share cache lines of
            fold(vertexChunks_[c], shapes_[vertexChunks_[c].shape], part);
            parts[c] = part;
        });
        Summary all;
        for (const Summary& part : parts) merge(all, part);
        return all;
    }

    // The camera that frames every finite vertex, and their view
    // coordinates from it.
    void frameCamera() {
        PixelRect frame = options_.frame;
        frame.width = std::max(1, frame.width);
        frame.height = std::max(1, frame.height);
        const CameraFraming framing(frame, {options_.up.x, options_.up.y, options_.up.z}, options_.turn);
        using Reach = CameraFraming::Reach;
        const Reach reach = foldVertices<Reach>(
            [&](const VertexChunk& chunk, const ShapeVertices& shape, Reach& part) {
                for (std::size_t v = chunk.begin; v < chunk.end; ++v) {
                    const Vec3 world = shape.world(v);
                    const bool finite = isFinite(world);
                    state_[v] = finite ? VertexState::Inside : VertexState::NotFinite;
                    if (finite) framing.add(part, world);
                }
            },
            [](Reach& all, const Reach& part) { CameraFraming::merge(all, part); });
        camera_ = framing.placed(reach);
        using Seen = CameraFraming::Seen;
        const Seen seen = foldVertices<Seen>(
            [&](const VertexChunk& chunk, const ShapeVertices& shape, Seen& part) {
                for (std::size_t v = chunk.begin; v < chunk.end; ++v) {
                    if (state_[v] == VertexState::NotFinite) {
                        view_[v] = {0, 0, 0};
                        continue;
                    }
                    const Vec3 view = camera_.view(shape.world(v));
                    view_[v] = {static_cast<float>(view.x), static_cast<float>(view.y),
                                static_cast<float>(1.0 - view.z)};
                    CameraFraming::add(part, view);
                }
            },
            [](Seen& all, const Seen& part) { CameraFraming::merge(all, part); });
        camera_ = framing.zoomed(camera_, seen);
    }

    // The picture position of every vertex, and whether it can be drawn as
    // it is.
    void project() {
        // Corners this far beyond the view still suit the raster's single
        // precision; the raster never looks outside the view.
        const double guard = 2.0 * std::max(data_.width, data_.height);
        const double left = -guard, right = data_.width + guard, top = -guard, bottom = data_.height + guard;
        inParallel(vertexChunks_.size(), [&](std::size_t c) {
            for (std::size_t v = vertexChunks_[c].begin; v < vertexChunks_[c].end; ++v) {
                if (state_[v] == VertexState::NotFinite) {
                    data_.screen[v] = {0, 0, 0};
                    continue;
                }
                const Vec3 view = view_[v].view();
                const Vec3 at = view.z > 0 ? camera_.picture(view) : Vec3{};
                const bool inside =
                    view.z >= kNearDepth && at.x >= left && at.x <= right && at.y >= top && at.y <= bottom;
                state_[v] = inside ? VertexState::Inside : VertexState::Outside;
                data_.screen[v] = inside ? ScreenCorner{static_cast<float>(at.x), static_cast<float>(at.y),
                                                        static_cast<float>(at.z)}
                                         : ScreenCorner{0, 0, 0};
            }
        });
    }

    // Splits the triangles' chunks into normal parts: as many as
    // kMostNormalParts allows while their vertices' sums fit in the memory
    // kept for them (one part always does). Meshes whose faces run in the
    // order of their vertices give parts that touch few vertices each.
    void planNormalParts() {
        const std::size_t chunks = triangleChunks();
        const std::size_t vertexCount = data_.screen.size();
        const std::size_t room = std::max(kNormalPartsMemory / sizeof(Normal), vertexCount + vertexCount / 2);
        for (std::size_t count = std::min(kMostNormalParts, chunks);; count = (count + 1) / 2) {
            normalParts_ = std::vector<NormalPart>(count);
            std::size_t sums = 0;
            for (std::size_t p = 0; p < count; ++p) {
                NormalPart& part = normalParts_[p];
                part.firstChunk = chunks * p / count;
                part.endChunk = chunks * (p + 1) / count;
                for (std::size_t c = part.firstChunk; c < part.endChunk; ++c)
                    part.low = std::min(part.low, touched_[c].low), part.high = std::max(part.high, touched_[c].high);
                sums += part.high - part.low + 1;
            }
            if (sums <= room || count == 1) return;
        }
    }

    // One pass over the triangles, a normal part at a time: each face's
    // normal (area-weighted, in view axes) summed at its corners, the
    // pieces of those that need clipping, and what each chunk draws.
    Status walkTriangles() {
        const std::size_t count = data_.triangles.size(), chunks = triangleChunks();
        drawnCount_ = count;
        chunkPieces_.resize(chunks);
        chunkCost_.assign(chunks, 0.0);
        data_.chunks.resize(chunks);
        std::vector<std::size_t> notFinite(chunks, 0);
        planNormalParts();
        std::vector<char> outOfMemory(normalParts_.size(), 0);
        inParallel(normalParts_.size(), [&](std::size_t p) {
            NormalPart& part = normalParts_[p];
            try {
                const std::size_t size = part.high - part.low + 1;
                part.sums.reset(new Normal[size]);
                std::fill(part.sums.get(), part.sums.get() + size, Normal{0, 0, 0});
                ChunkLayout layout;
                for (std::size_t chunk = part.firstChunk; chunk < part.endChunk; ++chunk)
                    notFinite[chunk] = walkChunk(chunk, part, layout);
            } catch (const std::bad_alloc&) {
                outOfMemory[p] = 1;
            }
        });
        if (std::find(outOfMemory.begin(), outOfMemory.end(), 1) != outOfMemory.end())
            return fail("not enough memory to draw the meshes");
        for (std::size_t n : notFinite) notFinite_ += n;
        if (notFinite_ == count) return fail("no triangle to draw has corners that are finite numbers");
        return {};
    }

    // The normals, pieces, cost and drawing of one chunk's triangles; how
    // many it leaves out for corners that are not finite. The drawing is
    // left out once what all chunks found so far costs more than the budget
    // allows (the sampling or the triangles drawn change then, and with
    // them the drawing), so that a scene that overlaps itself never lays
    // out more than the budget's worth.
    std::size_t walkChunk(std::size_t chunk, NormalPart& part, ChunkLayout& layout) {
        std::vector<Piece>& pieces = chunkPieces_[chunk];
        std::size_t skipped = 0, piece = 0;
        double cost = 0, unreported = 0;
        const double reportEvery = budget() / 64;
        layout.clear();
        bool layingOut = !overBudget_.load(std::memory_order_relaxed);
        for (std::size_t t = chunk * kChunk; t < chunkEnd(chunk); ++t) {
            const auto& corners = data_.triangles[t];
            const VertexState states[3] = {state_[corners[0]], state_[corners[1]], state_[corners[2]]};
            if (states[0] == VertexState::NotFinite || states[1] == VertexState::NotFinite ||
                states[2] == VertexState::NotFinite) {
                ++skipped;
                continue;
            }
            addFaceNormal(corners, part);
            if (states[0] != VertexState::Inside || states[1] != VertexState::Inside ||
                states[2] != VertexState::Inside)
                clip(static_cast<std::uint32_t>(t), pieces);
            const double more = layOutTriangle(t, pieces, piece, layingOut ? &layout : nullptr);
            cost += more;
            if ((unreported += more) > reportEvery) layingOut = report(unreported) && layingOut;
        }
        layingOut = report(unreported) && layingOut;
        if (layingOut) sortByBand(layout, data_.chunks[chunk]);
        chunkCost_[chunk] = cost;
        return skipped;
    }

    // The sample visits the raster may make.
    double budget() const { return kWorkPerPixel * data_.width * data_.height; }

    // Adds cost to what the walk has found so far (cost goes to 0); whether
    // that is still within the budget.
    bool report(double& cost) {
        const auto whole = static_cast<std::uint64_t>(std::ceil(cost));
        cost = 0;
        if (static_cast<double>(spent_.fetch_add(whole, std::memory_order_relaxed) + whole) <= budget()) return true;
        overBudget_.store(true, std::memory_order_relaxed);
        return false;
    }

    // The face's normal, its length twice its area, in view axes, summed
    // at each corner. View positions are in camera distances, so that single
    // precision holds them; the parts sum in a fixed order whatever the
    // threads, so the sums round the same.
    void addFaceNormal(const std::array<std::uint32_t, 3>& corners, NormalPart& part) const {
        const ViewPosition& a = view_[corners[0]];
        const ViewPosition& b = view_[corners[1]];
        const ViewPosition& c = view_[corners[2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uw = b.w - a.w;
        const float vx = c.x - a.x, vy = c.y - a.y, vw = c.w - a.w;
        const Normal n{uy * vw - uw * vy, uw * vx - ux * vw, ux * vy - uy * vx};
        for (std::uint32_t v : corners) {
            Normal& sum = part.sums[v - part.low];
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
        }
    }

    // The pieces of a triangle that has a corner outside the view, each with
    // an area, appended to pieces.
    void clip(std::uint32_t triangle, std::vector<Piece>& pieces) const {
        const auto& t = data_.triangles[triangle];
        const Vec3 view[3] = {view_[t[0]].view(), view_[t[1]].view(), view_[t[2]].view()};
        ClipCorner polygon[kMaxClipCorners];
        const int corners = clipTriangle(view, camera_, data_.width, data_.height, kNearDepth, polygon);
        ScreenCorner drawn[kMaxClipCorners];
        for (int k = 0; k < corners; ++k) {
            const Vec3 at = camera_.picture(polygon[k].view);
            drawn[k] = {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z)};
        }
        // A fan from the first corner, as the polygon is convex.
        for (int k = 1; k + 1 < corners; ++k) {
            if (!hasArea(drawn[0], drawn[k], drawn[k + 1])) continue;
            Piece piece{triangle, {drawn[0], drawn[k], drawn[k + 1]}, {}};
            const int from[3] = {0, k, k + 1};
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < 3; ++j) piece.weights[c][j] = static_cast<float>(polygon[from[c]].weights[j]);
            pieces.push_back(piece);
        }
    }

    // Each vertex's normal: the sums of the parts that touch it, added in
    // part order, made unit.
    void combineNormals() {
        data_.normals.resize(data_.screen.size());
        inParallel(vertexChunks_.size(), [&](std::size_t c) {
            const VertexChunk& chunk = vertexChunks_[c];
            std::vector<const NormalPart*> parts;
            for (const NormalPart& part : normalParts_)
                if (part.low < chunk.end && part.high >= chunk.begin) parts.push_back(&part);
            for (std::size_t v = chunk.begin; v < chunk.end; ++v) {
                Normal n{0, 0, 0};
                for (const NormalPart* part : parts) {
                    if (!part->touches(v)) continue;
                    const Normal& more = part->sums[v - part->low];
                    n = {n.x + more.x, n.y + more.y, n.z + more.z};
                }
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), unit = 1.0f / length;
                data_.normals[v] = length > 0 && std::isfinite(length) ? Normal{n.x * unit, n.y * unit, n.z * unit}
                                                                      : Normal{0, 0, 1};
            }
        });
        normalParts_.clear();  // their sums
        view_ = {};
    }

    // Whether a triangle is drawn whole, its corners all inside the guard
    // band (those outside have no nearness).
    static bool isDirect(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c) {
        return a.nearness > 0 && b.nearness > 0 && c.nearness > 0;
    }

    CanvasTriangle onCanvas(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c) const {
        return CanvasTriangle(a, b, c, data_.samples, data_.canvasWidth(), data_.canvasHeight());
    }

    // Visits what triangle t of chunk draws at the view's sampling, if it
    // covers any sample centre: the triangle itself when it is drawn whole,
    // else each of its pieces, which start at pieces[piece] (piece moves
    // past them): visit(item, canvas triangle).
    template <typename Visit>
    void forEachDrawn(std::size_t t, const std::vector<Piece>& pieces, std::size_t& piece, Visit&& visit) const {
        const auto& c = data_.triangles[t];
        const ScreenCorner &a = data_.screen[c[0]], &b = data_.screen[c[1]], &d = data_.screen[c[2]];
        if (isDirect(a, b, d)) {
            const CanvasTriangle triangle = onCanvas(a, b, d);
            if (triangle.bounded()) visit(static_cast<std::uint32_t>(t), triangle);
            return;
        }
        const auto pieceItems = static_cast<std::uint32_t>(data_.triangles.size());
        for (; piece < pieces.size() && pieces[piece].triangle == t; ++piece) {
            const ScreenCorner* corners = pieces[piece].corners;
            const CanvasTriangle triangle = onCanvas(corners[0], corners[1], corners[2]);
            if (triangle.bounded()) visit(pieceItems + static_cast<std::uint32_t>(piece), triangle);
        }
    }

    // Adds what triangle t draws at the view's sampling to a chunk's layout,
    // when there is one: a small triangle as its fragments, the rest as an
    // item (pieces numbered within the chunk until numberPieces). Its pieces
    // start at pieces[piece], and piece moves past them. Returns what it
    // costs.
    double layOutTriangle(std::size_t t, const std::vector<Piece>& pieces, std::size_t& piece,
                          ChunkLayout* layout) const {
        double cost = 0;
        forEachDrawn(t, pieces, piece, [&](std::uint32_t item, const CanvasTriangle& triangle) {
            cost += drawingCost(triangle);
            if (!layout) return;
            if (item >= data_.triangles.size() || triangle.boundedSamples() > kMostFragmentSamples) {
                layout->items.push_back({item, triangle.firstRow / kBandRows, triangle.lastRow / kBandRows});
                return;
            }
            triangle.forEachCovered(triangle.firstRow, triangle.lastRow, [&](int x, int y, const CanvasTriangle::Hit& hit) {
                layout->fragments.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), item,
                                             hit.w0(), hit.w1(), hit.nearness});
            });
        });
        return cost;
    }

    // What a chunk's triangles before drawnCount_ cost, and, with a layout
    // to use, their drawing sorted by band.
    double measureChunk(std::size_t chunk, ChunkLayout* layout) const {
        if (layout) layout->clear();
        double cost = 0;
        std::size_t piece = 0;
        for (std::size_t t = chunk * kChunk; t < std::min(drawnCount_, chunkEnd(chunk)); ++t)
            cost += layOutTriangle(t, chunkPieces_[chunk], piece, layout);
        if (layout) sortByBand(*layout, data_.chunks[chunk]);
        return cost;
    }

    // Counting sorts of a chunk's items and fragments by band that keep
    // their order within each.
    void sortByBand(const ChunkLayout& layout, ChunkDrawing& drawing) const {
        const auto bandCount = static_cast<std::size_t>(data_.bandCount());
        sortByBand(layout.items, bandCount, drawing.items, drawing.itemStarts,
                   [](const ChunkLayout::Item& e) { return std::pair<int, int>(e.firstBand, e.lastBand); },
                   [](const ChunkLayout::Item& e) { return e.item; });
        sortByBand(layout.fragments, bandCount, drawing.fragments, drawing.fragmentStarts,
                   [](const Fragment& f) { return std::pair<int, int>(f.row / kBandRows, f.row / kBandRows); },
                   [](const Fragment& f) { return f; });
    }
    template <typename In, typename Out, typename Bands, typename Entry>
    static void sortByBand(const std::vector<In>& in, std::size_t bandCount, std::vector<Out>& out,
                           std::vector<std::uint32_t>& starts, Bands&& bands, Entry&& entry) {
        out.clear();
        starts.clear();
        if (in.empty()) return;
        starts.assign(bandCount + 1, 0);
        for (const In& e : in)
            for (int b = bands(e).first; b <= bands(e).second; ++b) ++starts[static_cast<std::size_t>(b) + 1];
        for (std::size_t b = 0; b < bandCount; ++b) starts[b + 1] += starts[b];
        out.resize(starts[bandCount]);
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (const In& e : in)
            for (int b = bands(e).first; b <= bands(e).second; ++b) out[next[static_cast<std::size_t>(b)]++] = entry(e);
    }

    // Every chunk's cost again, and with layOut, its drawing (at a new
    // sampling, or up to a new end).
    void measureAgain(bool layOut) {
        inParallel(triangleChunks(), [&](std::size_t chunk) {
            ChunkLayout layout;
            chunkCost_[chunk] = measureChunk(chunk, layOut ? &layout : nullptr);
        });
    }

    // Two samples a pixel each way unless the work it would take passes
    // the budget; then one, and if even that passes, the triangles that
    // come last are left out.
    void chooseSamplingAndBudget() {
        const double budget = this->budget();
        const auto total = [&] {
            double cost = 0;
            for (double more : chunkCost_) cost += more;
            return cost;
        };
        if (total() <= budget) {
            if (overBudget_) measureAgain(true);  // the walk's sums, rounded up, only seemed to pass it
            return;
        }
        data_.samples = 1;
        measureAgain(false);
        if (total() <= budget) {
            measureAgain(true);
            return;
        }
        // Whole chunks while they fit, then triangle by triangle.
        double spent = 0;
        std::size_t chunk = 0;
        for (; chunk < chunkCost_.size() && spent + chunkCost_[chunk] <= budget; ++chunk) spent += chunkCost_[chunk];
        std::size_t t = chunk * kChunk;
        for (bool full = false; !full && chunk < chunkCost_.size(); ++chunk) {
            std::size_t piece = 0;
            for (t = chunk * kChunk; t < chunkEnd(chunk); ++t) {
                double more = 0;
                forEachDrawn(t, chunkPieces_[chunk], piece,
                             [&](std::uint32_t, const CanvasTriangle& triangle) { more += drawingCost(triangle); });
                if ((full = spent + more > budget)) break;
                spent += more;
            }
        }
        drawnCount_ = t;
        measureAgain(true);
        std::size_t withArea = 0, leftOut = 0;
        for (std::size_t c = 0; c < chunkPieces_.size(); ++c) {
            std::size_t piece = 0;
            for (std::size_t u = c * kChunk; u < chunkEnd(c); ++u)
                if (drawable(u, chunkPieces_[c], piece)) ++withArea, leftOut += u >= t;
        }
        data_.notes.push_back("the picture shows the first " + std::to_string(withArea - leftOut) + " of " +
                              std::to_string(withArea) +
                              " triangles: the rest overlap more often than a picture of this size is drawn for");
    }

    // Whether triangle t has an area on the view: drawn whole, or by the
    // pieces of its clipping, which start at pieces[piece] (piece moves past
    // them).
    bool drawable(std::size_t t, const std::vector<Piece>& pieces, std::size_t& piece) const {
        const auto& c = data_.triangles[t];
        const ScreenCorner &a = data_.screen[c[0]], &b = data_.screen[c[1]], &d = data_.screen[c[2]];
        if (isDirect(a, b, d)) return hasArea(a, b, d);
        const std::size_t first = piece;
        while (piece < pieces.size() && pieces[piece].triangle == t) ++piece;
        return piece > first;
    }

    // The pieces of every chunk in one array, their entries renumbered to
    // match.
    void numberPieces() {
        const auto triangleCount = static_cast<std::uint32_t>(data_.triangles.size());
        for (std::size_t c = 0; c < chunkPieces_.size(); ++c) {
            if (chunkPieces_[c].empty()) continue;
            const auto first = static_cast<std::uint32_t>(data_.pieces.size());
            for (std::uint32_t& item : data_.chunks[c].items)
                if (item >= triangleCount) item += first;
            data_.pieces.insert(data_.pieces.end(), chunkPieces_[c].begin(), chunkPieces_[c].end());
            chunkPieces_[c] = {};
        }
        if (notFinite_ > 0)
            data_.notes.insert(data_.notes.begin(), "left out " + std::to_string(notFinite_) +
                                                        (notFinite_ == 1 ? " triangle" : " triangles") +
                                                        " with corners that are not finite numbers");
    }

    SurfaceView::Data& data_;
    const ViewOptions& options_;
    ViewCamera camera_;
    std::vector<ShapeVertices> shapes_;
    std::vector<VertexChunk> vertexChunks_;
    FilledArray<VertexState> state_;
    FilledArray<ViewPosition> view_;  // until the normals are made
    std::vector<TouchedVertices> touched_;  // by chunk of triangles
    std::vector<NormalPart> normalParts_;
    std::vector<std::vector<Piece>> chunkPieces_;
    std::vector<double> chunkCost_;
    std::size_t notFinite_ = 0;
    std::size_t drawnCount_ = 0;  // triangles before the budget's end
    std::atomic<std::uint64_t> spent_{0};  // what the walk has found the chunks cost so far
    std::atomic<bool> overBudget_{false};   // and whether that passed the budget
};

}  // namespace

Status buildSurface(SurfaceView::Data& data, const std::vector<const MeshShape*>& shapes, const ViewOptions& options) {
    return SurfaceBuilder(data, options).build(shapes);
}

}  // namespace host
