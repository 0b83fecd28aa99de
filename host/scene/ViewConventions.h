#pragma once
// How the host shows a scene, wherever it is shown: the camera a picture
// is framed from, the light its meshes get and the room its legend keeps.
// Pictures (render/) draw with these numbers and the review page
// (formats/reviewpage) hands them to its viewer, so that the page's first
// view and a picture of the same size agree.

namespace host {

// The camera looks at the scene from the front, a little from the right
// and above: radians about the scene's up direction and above the ground.
inline constexpr double kViewAzimuth = 0.45;
inline constexpr double kViewElevation = 0.35;
// The points fill this share of the frame's half width and half height.
inline constexpr double kViewFill = 0.46;
// Half the angle of view from top to bottom, in radians, from which the
// camera backs off before it zooms to fill the frame.
inline constexpr double kViewHalfAngle = 0.2;

// The light, in view axes (x right, y up, z towards the eye): an ambient
// part, a key light from the upper left (kKeyLightToward, any length) and
// a headlight; both sides of a surface are lit alike.
inline constexpr double kKeyLightToward[3] = {-0.45, 0.6, 0.65};
inline constexpr float kAmbientLight = 0.3f;
inline constexpr float kKeyLight = 0.45f;
inline constexpr float kHeadLight = 0.25f;

// The room a picture's legend takes in its bottom-left corner, in pixels,
// for pictures whose shorter side is below belowSide (0: any larger side);
// a scaled row is multiplied by the picture's unit, its shorter side over
// kLegendUnitSide (at least 1). The panel is margin, bar, labelGap, the
// label's kLegendLabelDots dots of text and margin high.
struct LegendSpacing {
    int belowSide;
    bool scaled;
    int outerMargin, margin, barHeight, labelGap, swatchGap;
};
inline constexpr LegendSpacing kLegendSpacings[] = {
    {120, false, 2, 2, 4, 1, 4},  // the smallest pictures: as close as the text allows
    {300, false, 4, 4, 6, 2, 8},  // small pictures: the same parts, closer together
    {0, true, 8, 8, 8, 3, 12},
};
inline constexpr int kLegendUnitSide = 300;
inline constexpr int kLegendLabelDots = 7;

// The spacing for a picture whose shorter side is side pixels.
inline const LegendSpacing& legendSpacing(int side) {
    for (const LegendSpacing& spacing : kLegendSpacings)
        if (spacing.belowSide == 0 || side < spacing.belowSide) return spacing;
    return kLegendSpacings[sizeof kLegendSpacings / sizeof kLegendSpacings[0] - 1];
}

}  // namespace host
