#pragma once

namespace host {

struct Image;

// Draws, in the picture's bottom-left corner, the weight ramp from -1 to 1
// (blue to magenta, then yellow to red) with its ends and middle labelled,
// and the grey of vertices without a colour, labelled "none".
void drawLegend(Image& image);

}  // namespace host
