#include "render/SheetSides.h"

#include <algorithm>

#include "scene/Node.h"

namespace host {

namespace {

constexpr double kQuarterTurn = 1.57079632679489661923;
const char* const kSideNames[SheetSides::kCount] = {"", "right", "back", "left"};

}  // namespace

Result<SheetSides> SheetSides::create(const MeshShape& shape, const SheetLayout& layout, const Point3& up,
                                      int threads) {
    SheetSides sides;
    for (int side = 0; side < kCount; ++side) {
        auto view = SurfaceView::create({&shape}, sheetViewOptions(layout, up, threads, turn(side)));
        if (!view) return view.error();
        sides.shown_.push_back(view->shownTriangles());
        sides.views_.push_back(std::move(view.value()));
    }
    return sides;
}

std::vector<const SurfaceView*> SheetSides::views() const {
    std::vector<const SurfaceView*> views;
    for (const SurfaceView& view : views_) views.push_back(&view);
    return views;
}

int SheetSides::sideFor(const Mesh& mesh) const {
    std::size_t coloured[kCount] = {};
    for (int side = 0; side < kCount; ++side)
        for (const SurfaceView::ShownTriangle& shown : shown_[static_cast<std::size_t>(side)]) {
            const auto& c = shown.corners;
            if (mesh.hasColor(static_cast<int>(c[0])) || mesh.hasColor(static_cast<int>(c[1])) ||
                mesh.hasColor(static_cast<int>(c[2])))
                coloured[side] += shown.samples;
        }
    int best = 0;
    for (int side = 1; side < kCount; ++side)
        if (coloured[side] > 2 * coloured[0] && coloured[side] > coloured[best]) best = side;
    return best;
}

std::string SheetSides::name(int side) { return kSideNames[side]; }

double SheetSides::turn(int side) { return side * kQuarterTurn; }

std::vector<std::string> SheetSides::notes() const {
    std::vector<std::string> notes;
    for (const SurfaceView& view : views_)
        for (const std::string& note : view.notes())
            if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    return notes;
}

}  // namespace host
