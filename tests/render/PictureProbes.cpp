/*
 * Turns pictures back into facts that tests can compare: pixels from PNG bytes, the extent of a
 * colour, and the text drawn in them. Text is read by drawing each printable character with the
 * host's own lettering and looking up every cell's dot pattern among the results, so the reader
 * follows the font without a table of its own. readTextIn builds on readText when only the box
 * around the ink is known.
 */
#include "render/PictureProbes.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "render/Lettering.h"
#include "scene/Scene.h"

namespace skintest {

host::Image decodePng(const std::string& bytes) {
    png_image info;
    // libpng's simplified API needs the structure cleared and its version set before reading
    // starts.
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    host::Image image;
    if (!png_image_begin_read_from_memory(&info, bytes.data(), bytes.size())) return image;
    info.format = PNG_FORMAT_RGB;
    image = host::Image(static_cast<int>(info.width), static_cast<int>(info.height));
    // A failure part way may leave some rows filled, so an empty image is returned instead of the
    // partial one.
    if (!png_image_finish_read(&info, nullptr, image.rgb.data(), 0, nullptr)) return host::Image();
    return image;
}

PixelBox findPixels(const host::Image& image, const PixelTest& matches, const host::PixelRect& within) {
    PixelBox box;
    // Starting at the far edges lets the first match pull left and top in. With no match, right
    // stays -1 and width() is not positive.
    box.left = within.right();
    box.top = within.bottom();
    for (int y = std::max(0, within.top); y < std::min(image.height, within.bottom()); ++y)
        for (int x = std::max(0, within.left); x < std::min(image.width, within.right()); ++x) {
            if (!matches(image.pixel(x, y))) continue;
            ++box.count;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

PixelBox findPixels(const host::Image& image, const PixelTest& matches) {
    return findPixels(image, matches, {0, 0, image.width, image.height});
}

// Compares ratios, so shading does not matter: (70,20,20) is red as 60 < 70, while (200,70,0) is
// not as 210 > 200.
bool isRed(const std::uint8_t* rgb) { return rgb[0] > 60 && rgb[1] * 3 < rgb[0] && rgb[2] * 3 < rgb[0]; }
bool isGreen(const std::uint8_t* rgb) { return rgb[1] > 60 && rgb[0] * 3 < rgb[1] && rgb[2] * 3 < rgb[1]; }

namespace {

constexpr int kCellWidth = 6, kGlyphWidth = 5;  // dots: a glyph and the gap after it

bool isInk(const std::uint8_t* rgb) { return rgb[0] > 200 && rgb[0] == rgb[1] && rgb[1] == rgb[2]; }

// The dots of the cell at (x, y), column by column, bit 0 of a column its
// top dot; 0 for a blank cell or one that leaves the picture.
std::uint64_t cellDots(const host::Image& image, int x, int y, int scale) {
    // One bit per dot: five columns fit 64 bits only while kGlyphHeight is at most 12.
    std::uint64_t dots = 0;
    for (int column = 0; column < kGlyphWidth; ++column)
        for (int row = 0; row < host::kGlyphHeight; ++row) {
            const int px = x + column * scale, py = y + row * scale;
            if (px < 0 || py < 0 || px >= image.width || py >= image.height) return 0;
            if (isInk(image.pixel(px, py))) dots |= std::uint64_t{1} << (column * host::kGlyphHeight + row);
        }
    return dots;
}

}  // namespace

std::string readText(const host::Image& image, int x, int y, int scale) {
    // The font's glyphs, as the lettering draws each printable character.
    std::map<std::uint64_t, char> glyphs;
    // Starts after the space, whose empty cell readText handles as a blank.
    for (char c = '!'; c <= '~'; ++c) {
        host::Image cell(kCellWidth * scale, host::kGlyphHeight * scale);
        host::drawText(cell, std::string(1, c), 0, 0, scale, MColor(1, 1, 1));
        glyphs.emplace(cellDots(cell, 0, 0, scale), c);
    }
    std::string text;
    // A single blank is kept as a space, and the second in a row ends the text. Cells past the
    // edge count as blank, so the loop ends there too.
    for (int blanks = 0; blanks < 2; x += kCellWidth * scale) {
        const std::uint64_t dots = cellDots(image, x, y, scale);
        blanks = dots == 0 ? blanks + 1 : 0;
        const auto glyph = glyphs.find(dots);
        text += dots == 0 ? ' ' : glyph != glyphs.end() ? glyph->second : '#';
    }
    // For all spaces the search gives npos, and npos + 1 wraps to 0: an empty text.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string readTextIn(const host::Image& image, const PixelBox& box, int scale) {
    // A glyph may have empty columns at its left or empty rows at its top, so its cell can start
    // before the box; each offset within one glyph is tried.
    for (int dy = 0; dy < host::kGlyphHeight; ++dy)
        for (int dx = 0; dx < kGlyphWidth; ++dx) {
            const std::string text = readText(image, box.left - dx * scale, box.top - dy * scale, scale);
            if (!text.empty() && text.find('#') == std::string::npos) return text;
        }
    return "";
}

void paintAll(host::Scene& scene, const MColor& colour) {
    for (const auto& node : scene.nodes())
        if (host::MeshShape* shape = node->asMesh())
            for (int v = 0; v < shape->mesh().vertexCount(); ++v) shape->mesh().setColor(v, colour);
}

}  // namespace skintest
