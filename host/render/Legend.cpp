#include "render/Legend.h"

#include <algorithm>

#include "render/Lettering.h"
#include "scene/ColorEncoding.h"
#include "scene/ViewConventions.h"

namespace host {

static_assert(kLegendLabelDots == kGlyphHeight, "the legend's label is one line of the pictures' lettering");

namespace {

const MColor kInk(0.92f, 0.92f, 0.92f);
const MColor kPanel(0.08f, 0.08f, 0.09f);
constexpr float kPanelOpacity = 0.6f;

// The command's ramp for a weight in [-1, 1].
MColor rampColor(float w) { return w > 0 ? MColor(1.0f, 1.0f - w, 0.0f) : MColor(1.0f + w, 0.0f, 1.0f); }

}  // namespace

LegendLayout legendLayout(int width, int height) {
    LegendLayout layout;
    const int side = std::min(width, height);
    const int u = layout.unit = std::max(1, side / kLegendUnitSide);
    const LegendSpacing& spacing = legendSpacing(side);
    const int scale = spacing.scaled ? u : 1;
    layout.outerMargin = spacing.outerMargin * scale, layout.margin = spacing.margin * scale;
    layout.barHeight = spacing.barHeight * scale, layout.labelGap = spacing.labelGap * scale;
    layout.swatchGap = spacing.swatchGap * scale;
    const int swatch = std::max(layout.barHeight, textWidth("none", u));
    const int room = width - 2 * layout.outerMargin - 2 * layout.margin - layout.swatchGap - swatch;
    layout.barWidth = std::clamp(room, 30, 100 * u);
    layout.panel.width = 2 * layout.margin + layout.barWidth + layout.swatchGap + swatch;
    layout.panel.height = 2 * layout.margin + layout.barHeight + layout.labelGap + kGlyphHeight * u;
    layout.panel.left = layout.outerMargin;
    layout.panel.top = height - layout.outerMargin - layout.panel.height;
    layout.label.left = layout.panel.right() + layout.outerMargin + layout.margin;
    layout.label.height = kGlyphHeight * u;
    layout.label.top = layout.panel.top + (layout.panel.height - layout.label.height) / 2;
    layout.label.width = std::max(0, width - layout.outerMargin - layout.margin - layout.label.left);
    return layout;
}

void drawLegend(Image& image, const LegendLayout& layout) {
    const int u = layout.unit;
    fillRect(image, layout.panel, kPanel, kPanelOpacity);
    const int barX = layout.panel.left + layout.margin, barY = layout.panel.top + layout.margin;
    for (int x = 0; x < layout.barWidth; ++x) {
        // Left half from -1 towards 0, right half from just above 0 to 1.
        const float t = (static_cast<float>(x) + 0.5f) / static_cast<float>(layout.barWidth);
        const float w = t < 0.5f ? -1.0f + 2.0f * t : 2.0f * t - 1.0f;
        fillRect(image, {barX + x, barY, 1, layout.barHeight}, rampColor(w == 0.0f ? 1e-6f : w));
    }
    const int labelY = barY + layout.barHeight + layout.labelGap;
    drawText(image, "-1", barX, labelY, u, kInk);
    drawText(image, "0", barX + layout.barWidth / 2 - textWidth("0", u) / 2, labelY, u, kInk);
    drawText(image, "1", barX + layout.barWidth - textWidth("1", u), labelY, u, kInk);

    const int swatchX = barX + layout.barWidth + layout.swatchGap;
    fillRect(image, {swatchX, barY, layout.barHeight, layout.barHeight}, kUncoloredColor);
    drawText(image, "none", swatchX, labelY, u, kInk);
}

void drawLabel(Image& image, const LegendLayout& layout, const std::string& text) {
    const std::string shown = fittedText(text, layout.label.width, layout.unit);
    if (shown.empty()) return;
    const PixelRect& label = layout.label;
    fillRect(image,
             {label.left - layout.margin, layout.panel.top, textWidth(shown, layout.unit) + 2 * layout.margin,
              layout.panel.height},
             kPanel, kPanelOpacity);
    drawText(image, shown, label.left, label.top, layout.unit, kInk);
}

}  // namespace host
