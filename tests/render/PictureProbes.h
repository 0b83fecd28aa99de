#pragma once
// Looking at pictures in tests: decoding PNG files, and where the pixels
// of one kind lie.
#include <cstdint>
#include <functional>
#include <string>

#include "MColor.h"
#include "render/Image.h"

namespace host {
class Scene;
}  // namespace host

namespace skintest {

// The picture a PNG file's bytes hold, as RGB; empty when they hold none.
host::Image decodePng(const std::string& bytes);

// Where the pixels that match lie, and how many there are.
struct PixelBox {
    int count = 0;
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left when none match
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
using PixelTest = std::function<bool(const std::uint8_t* rgb)>;
PixelBox findPixels(const host::Image& image, const PixelTest& matches, const host::PixelRect& within);
PixelBox findPixels(const host::Image& image, const PixelTest& matches);

// Red as the ramp shows a weight near 1, lit or in shade; green, which the
// ramp never shows.
bool isRed(const std::uint8_t* rgb);
bool isGreen(const std::uint8_t* rgb);

// The text a picture shows in the host's lettering at scale (pixels per
// dot), read from its top-left corner (x, y) rightwards cell by cell: each
// cell's light grey dots matched against the font's glyphs, '#' for a cell
// that matches none; up to the first two blank cells, with the spaces at
// its end left off.
std::string readText(const host::Image& image, int x, int y, int scale);
// The same for a line of text whose light grey dots span box (findPixels):
// read at each place its first cell can start at, the first reading that
// matches every cell.
std::string readTextIn(const host::Image& image, const PixelBox& box, int scale);

// Gives every vertex of every mesh of the scene one colour.
void paintAll(host::Scene& scene, const MColor& colour);

}  // namespace skintest
