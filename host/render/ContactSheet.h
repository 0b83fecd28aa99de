#pragma once
#include <string>
#include <vector>

#include "base/Progress.h"
#include "base/Result.h"
#include "render/Image.h"
#include "render/Legend.h"
#include "render/SceneRenderer.h"
#include "render/SurfaceView.h"

namespace host {

// A contact sheet: one mesh drawn again and again in a grid of tiles, each
// with other colours and a label above, and the legend of the weight ramp
// once, in a strip along the bottom with a caption beside it.
struct SheetLayout {
    int tileCount = 0, columns = 0, rows = 0;
    int tileWidth = 0, tileHeight = 0;  // a whole tile, its label included
    int gap = 0;                        // between the tiles and around them
    int labelScale = 1, labelHeight = 0;
    LegendLayout legend;                // placed in the bottom strip
    int width = 0, height = 0;          // the whole sheet

    PixelRect tile(int index) const;     // in the sheet, row by row from the top left
    PixelRect drawing(int index) const;  // the part of the tile below its label
};

// Tile sizes: as pictures, 64 to kMaxPictureSide pixels a side.
constexpr int kDefaultTileSide = 256;

// Lays out tileCount tiles (at least 1) of tileWidth x tileHeight in
// columns columns (0: as many as make the sheet about square; more than
// tileCount: tileCount). Fails, saying how big it would be, on a sheet
// larger than kMaxPictureSide on a side.
Result<SheetLayout> layOutSheet(int tileCount, int columns, int tileWidth, int tileHeight);

// The largest square tile up to kDefaultTileSide (and no smaller than
// kMinPictureSide) that lets tileCount tiles fit on a sheet; 0 when none
// does.
int defaultTileSide(int tileCount, int columns);

// How a tile's mesh is viewed: the drawing area's size, the mesh framed
// in it but for a margin, on the scene's up direction, from the camera
// turned round it by turn radians (ViewOptions::turn).
ViewOptions sheetViewOptions(const SheetLayout& layout, const Point3& up, int threads, double turn = 0);

// One tile: its label, the view it is drawn from (of the sheet's views) and
// the colours its mesh is drawn with (one per vertex of the view); or, for
// a tile that can show nothing, a mark, under which the mesh is drawn grey
// and dimmed.
struct SheetTile {
    int index = 0;  // its place on the sheet
    std::string label;
    const Rgb8* colours = nullptr;  // unused with a mark
    int view = 0;
    std::string mark;
};

// A sheet as it is drawn, tile by tile or a batch of tiles at a time.
class ContactSheet {
public:
    // The background, the legend and the caption (cut to the room beside
    // the legend). Contract: each view was made with
    // sheetViewOptions(layout) of the same meshes, and outlives the sheet.
    ContactSheet(const SheetLayout& layout, std::vector<const SurfaceView*> views, const std::string& caption);

    // Draws tiles, their meshes in parallel as SurfaceView::draw does;
    // progress, when given, hears from the calling thread.
    void draw(const std::vector<SheetTile>& tiles, const ProgressFunction& progress = {});

    const Image& image() const { return image_; }

private:
    SheetLayout layout_;
    std::vector<const SurfaceView*> views_;
    std::vector<Rgb8> grey_;  // every vertex uncoloured, for marked tiles
    Image image_;
};

}  // namespace host
