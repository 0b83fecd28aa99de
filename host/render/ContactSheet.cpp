#include "render/ContactSheet.h"

#include <algorithm>
#include <cmath>

#include "render/Lettering.h"
#include "render/SceneRenderer.h"
#include "scene/ColorEncoding.h"

namespace host {

namespace {

constexpr int kGap = 4;
const MColor kSheetBackground(0.12f, 0.12f, 0.13f);
const MColor kLabelStrip(0.17f, 0.17f, 0.19f);
const MColor kInk(0.92f, 0.92f, 0.92f);

int labelPad(int scale) { return 3 * scale; }

}  // namespace

PixelRect SheetLayout::tile(int index) const {
    const int column = index % columns, row = index / columns;
    return {gap + column * (tileWidth + gap), gap + row * (tileHeight + gap), tileWidth, tileHeight};
}

PixelRect SheetLayout::drawing(int index) const {
    const PixelRect whole = tile(index);
    return {whole.left, whole.top + labelHeight, whole.width, whole.height - labelHeight};
}

Result<SheetLayout> layOutSheet(int tileCount, int columns, int tileWidth, int tileHeight) {
    if (tileCount < 1) return fail("a sheet needs at least one tile");
    if (tileWidth < kMinPictureSide || tileHeight < kMinPictureSide || tileWidth > kMaxPictureSide ||
        tileHeight > kMaxPictureSide)
        return fail("a tile is " + std::to_string(kMinPictureSide) + " to " + std::to_string(kMaxPictureSide) +
                    " pixels on each side");
    SheetLayout layout;
    layout.tileCount = tileCount;
    layout.tileWidth = tileWidth;
    layout.tileHeight = tileHeight;
    layout.gap = kGap;
    if (columns <= 0) {
        // About square: as many columns as rows would be, by the tiles' shape.
        columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(tileCount) * tileHeight / tileWidth)));
    }
    layout.columns = std::clamp(columns, 1, tileCount);
    layout.rows = (tileCount + layout.columns - 1) / layout.columns;
    layout.labelScale = tileWidth >= 384 ? 2 : 1;
    layout.labelHeight = kGlyphHeight * layout.labelScale + 2 * labelPad(layout.labelScale);

    layout.legend = legendLayout(std::max(300, tileWidth), std::max(300, tileHeight));
    const long long gridWidth = static_cast<long long>(layout.columns) * (tileWidth + kGap) + kGap;
    const long long gridHeight = static_cast<long long>(layout.rows) * (tileHeight + kGap) + kGap;
    const long long width = std::max(gridWidth, static_cast<long long>(layout.legend.panel.width) + 2 * kGap);
    const long long height = gridHeight + layout.legend.panel.height + kGap;
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return fail(std::to_string(tileCount) + " tiles of " + std::to_string(tileWidth) + " x " +
                    std::to_string(tileHeight) + " in " + std::to_string(layout.columns) + " columns make a sheet of " +
                    std::to_string(width) + " x " + std::to_string(height) + " pixels, more than " +
                    std::to_string(kMaxPictureSide) + " on a side");
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.legend.panel.left = kGap;
    layout.legend.panel.top = static_cast<int>(gridHeight);
    return layout;
}

int defaultTileSide(int tileCount, int columns) {
    for (int side = kDefaultTileSide; side >= kMinPictureSide; --side)
        if (layOutSheet(tileCount, columns, side, side)) return side;
    return 0;
}

ViewOptions sheetViewOptions(const SheetLayout& layout, const Point3& up, int threads, double turn) {
    ViewOptions options;
    options.width = layout.tileWidth;
    options.height = layout.tileHeight - layout.labelHeight;
    const int margin = std::max(2, std::min(options.width, options.height) / 32);
    options.frame = {margin, margin, options.width - 2 * margin, options.height - 2 * margin};
    options.up = up;
    options.turn = turn;
    options.threads = threads;
    return options;
}

ContactSheet::ContactSheet(const SheetLayout& layout, std::vector<const SurfaceView*> views, const std::string& caption)
    : layout_(layout), views_(std::move(views)), image_(layout.width, layout.height) {
    grey_.assign(views_.front()->vertexCount(), pictureColour(kUncoloredColor));
    fillRect(image_, {0, 0, layout.width, layout.height}, kSheetBackground);
    drawLegend(image_, layout.legend);
    const PixelRect& panel = layout.legend.panel;
    const int unit = layout.legend.unit;
    const int captionX = panel.right() + 4 * layout.legend.margin;
    const std::string shown = fittedText(caption, layout.width - layout.gap - captionX, unit);
    drawText(image_, shown, captionX, panel.top + (panel.height - kGlyphHeight * unit) / 2, unit, kInk);
}

void ContactSheet::draw(const std::vector<SheetTile>& tiles, const ProgressFunction& progress) {
    // Each view draws its tiles together; progress counts tiles.
    double drawn = 0;
    for (std::size_t v = 0; v < views_.size(); ++v) {
        std::vector<SurfaceView::Target> targets;
        for (const SheetTile& tile : tiles) {
            if (static_cast<std::size_t>(tile.view) != v) continue;
            const PixelRect drawing = layout_.drawing(tile.index);
            targets.push_back({&image_, drawing.left, drawing.top, tile.mark.empty() ? tile.colours : grey_.data()});
        }
        if (targets.empty()) continue;
        const double share = static_cast<double>(targets.size()) / static_cast<double>(tiles.size());
        views_[v]->draw(targets, [&](double fraction) {
            if (progress) progress(drawn + share * fraction);
        });
        drawn += share;
    }
    const int scale = layout_.labelScale, pad = labelPad(scale);
    for (const SheetTile& tile : tiles) {
        const PixelRect whole = layout_.tile(tile.index);
        fillRect(image_, {whole.left, whole.top, whole.width, layout_.labelHeight}, kLabelStrip);
        drawText(image_, fittedText(tile.label, whole.width - 2 * pad, scale), whole.left + pad, whole.top + pad, scale,
                 kInk);
        if (tile.mark.empty()) continue;
        const PixelRect drawing = layout_.drawing(tile.index);
        fillRect(image_, drawing, kSheetBackground, 0.7f);
        const std::string mark = fittedText(tile.mark, drawing.width - 2 * pad, scale);
        drawText(image_, mark, drawing.left + (drawing.width - textWidth(mark, scale)) / 2,
                 drawing.top + (drawing.height - kGlyphHeight * scale) / 2, scale, kInk);
    }
}

}  // namespace host
