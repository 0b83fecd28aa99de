#pragma once
#include <string>

#include "render/Image.h"

namespace host {

// Where the legend of the weight ramp goes and how big its parts are.
struct LegendLayout {
    PixelRect panel;  // the whole legend
    int outerMargin = 0;  // between the panel and the picture's edges
    int unit = 1;     // pixels per dot of its text
    int margin = 0, barWidth = 0, barHeight = 0, labelGap = 0, swatchGap = 0;
    // Where the picture's label goes, beside the panel: its text's first
    // line of dots from left, as wide as the text may be, one line high.
    PixelRect label;
};

// The legend of a picture of width x height pixels, in its bottom-left
// corner; smaller on small pictures, so that it leaves the meshes room.
LegendLayout legendLayout(int width, int height);

// Draws the weight ramp from -1 to 1 (blue to magenta, then yellow to red)
// with its ends and middle labelled, and the grey of vertices without a
// colour, labelled "none", on a dark panel where layout says.
void drawLegend(Image& image, const LegendLayout& layout);

// Draws text (what the picture shows) where layout's label goes, on a
// panel like the legend's, cut to fit (fittedText); nothing when it is
// empty.
void drawLabel(Image& image, const LegendLayout& layout, const std::string& text);

}  // namespace host
