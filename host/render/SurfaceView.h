#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Progress.h"
#include "base/Result.h"
#include "render/Image.h"
#include "scene/Mesh.h"

namespace host {

class MeshShape;

// A vertex's colour as pictures keep it: display bytes.
struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8& other) const { return r == other.r && g == other.g && b == other.b; }
};

// A colour as pictures show it: clamped into [0, 1], in bytes.
Rgb8 pictureColour(const MColor& colour);

// The colours the mesh shows in pictures, vertex by vertex: its own, and
// kUncoloredColor where it has none; written to out (room for
// vertexCount()) or appended to colours, on threads threads (0: one per
// core).
void writePictureColours(const Mesh& mesh, Rgb8* out, int threads = 0);
void appendPictureColours(const Mesh& mesh, std::vector<Rgb8>& colours, int threads = 0);

struct ViewOptions {
    int width = 0, height = 0;  // of the view, in pixels, 1 to kMaxPictureSide each
    PixelRect frame;            // where the meshes are framed; beyond the view, its edges cut them
    Point3 up{0, 1, 0};         // the scene's up direction (Scene::upDirection)
    double turn = 0;            // radians the camera goes round the up direction, rightwards, from where pictures look
    int threads = 0;            // 0: one per core
};

// Meshes as the framing camera sees them in a view of a given size, ready
// to be drawn with any colours per vertex: each triangle projected, clipped
// in floating point to what lies in front of the eye and inside the view,
// and sorted into bands of rows. Built once, drawn as often as wanted (the
// contact sheet draws one mesh once per joint), each drawing
// supersampled, lit, over a soft background.
//
// Hostile geometry costs no more than the view's size allows: triangles
// with a corner that is not a finite number are left out; so are, in
// drawing order, the triangles beyond a budget of work proportional to the
// view's pixels (supersampling goes first). notes() says what was left
// out. The pixels do not depend on the number of threads.
class SurfaceView {
public:
    // Fails when the shapes have no triangle with finite corners, or more
    // vertices together than the view can number.
    static Result<SurfaceView> create(const std::vector<const MeshShape*>& shapes, const ViewOptions& options);
    SurfaceView(SurfaceView&&) noexcept;
    SurfaceView& operator=(SurfaceView&&) noexcept;
    ~SurfaceView();

    int width() const;
    int height() const;
    // Colours are given for every vertex of the shapes, shape after shape.
    std::size_t vertexCount() const;
    // What the view leaves out and why, one sentence each; empty when
    // nothing is.
    const std::vector<std::string>& notes() const;

    // Where vertex (below vertexCount()) falls on the view, in pixels from
    // its top-left corner, and how near the eye it is (1 / depth, larger is
    // nearer); none for a vertex that is not finite or not within reach of
    // the view.
    struct ViewPoint {
        float x, y, nearness;
    };
    std::optional<ViewPoint> vertexOnView(std::size_t vertex) const;

    // Where one drawing goes. Contract: the view lies inside image at
    // (left, top); colours holds vertexCount() entries; targets do not
    // overlap.
    struct Target {
        Image* image = nullptr;
        int left = 0, top = 0;
        const Rgb8* colours = nullptr;
    };
    // Draws the view into every target, the work shared between threads;
    // progress, when given, hears from the calling thread.
    void draw(const std::vector<Target>& targets, const ProgressFunction& progress = {}) const;

    // The triangles in sight (not hidden behind others, nor outside), each
    // once, by its corners (vertex numbers), with how many of the view's
    // samples show it.
    struct ShownTriangle {
        std::array<std::uint32_t, 3> corners;
        std::uint32_t samples;
    };
    std::vector<ShownTriangle> shownTriangles() const;

    struct Data;  // what the view holds (SurfaceView.cpp)

private:
    explicit SurfaceView(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

}  // namespace host
