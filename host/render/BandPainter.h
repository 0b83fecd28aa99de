#pragma once
#include <cstdint>
#include <vector>

#include "render/SurfaceData.h"

namespace host {

// What a band keeps per sample: while rasterising, the nearest item seen
// and its perspective-correct weights; then what shading needs.
struct BandSample {
    std::uint32_t item;  // kNothing: background
    float w0, w1;        // weights of the item's first two corners
    float nearnessOrLight;
};

// Draws band (kBandRows sample rows of data's canvas, from the top) into
// every target: rasterised once into samples (room for kBandRows rows of
// the canvas, whatever they held), lit, then shaded and filtered into each
// target's pixels. The result depends on nothing but the band and data.
void paintBand(const SurfaceView::Data& data, int band, const std::vector<SurfaceView::Target>& targets,
               BandSample* samples);

// Rasterises band as paintBand does and appends the triangle each of its
// samples that shows one shows.
void appendShownTriangles(const SurfaceView::Data& data, int band, BandSample* samples,
                          std::vector<std::uint32_t>& triangles);

}  // namespace host
