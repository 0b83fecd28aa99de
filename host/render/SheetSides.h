#pragma once
#include <string>
#include <vector>

#include "base/Result.h"
#include "render/ContactSheet.h"
#include "render/SurfaceView.h"

namespace host {

class Mesh;
class MeshShape;

// The sides a contact sheet shows a mesh from: as pictures show it (from
// the front, a little to the right), from the right, from the back and
// from the left, each framed on the whole mesh; and what each side shows,
// so that a joint's tile shows the side where most of its weights are in
// sight (a joint on the far side would look unused).
class SheetSides {
public:
    static constexpr int kCount = 4;

    // Fails as SurfaceView::create does.
    static Result<SheetSides> create(const MeshShape& shape, const SheetLayout& layout, const Point3& up, int threads);

    // The views, side by side, for ContactSheet; they live as long as this.
    std::vector<const SurfaceView*> views() const;
    // The side a tile of the mesh in its colours shows: the first, as
    // pictures do, so that tiles compare at a glance, unless another side
    // has more than twice as many samples that show a triangle with a
    // coloured corner; then, of those, the one with most (the first of
    // those with as many).
    int sideFor(const Mesh& mesh) const;
    // How a tile's label names a side: empty for the first, which pictures
    // also show.
    static std::string name(int side);
    // Side k is seen from k quarter turns round the up direction, rightwards
    // (ViewOptions::turn).
    static double turn(int side);
    // What the views leave out, one sentence each, none twice.
    std::vector<std::string> notes() const;

private:
    std::vector<SurfaceView> views_;
    std::vector<std::vector<SurfaceView::ShownTriangle>> shown_;  // by side
};

}  // namespace host
