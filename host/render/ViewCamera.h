#pragma once
#include "render/Image.h"
#include "render/Vec3.h"

namespace host {

// The camera a picture is drawn from: it looks at the scene from the front,
// a little from the right and above, as a rigger's default view does, with
// the scene's up direction up on the picture, from far enough back that
// every point falls inside the frame it was made for.
//
// View coordinates are measured in camera distances from the centre of the
// points' bounds, so that they suit single precision whatever the scene's
// scale: x to the right, y up, depth along the view (the eye at depth 0,
// the centre at depth 1).
struct ViewCamera {
    Vec3 centre;            // of the framed points' bounds, in world units
    double distance = 1;    // from the centre to the eye, in world units
    Vec3 right, up, back;   // unit and right-handed; back points from the scene to the eye
    double focal = 1;       // pixels per unit of view x or y at depth 1
    double centreX = 0, centreY = 0;  // where the view's axis meets the picture, in pixels

    // View coordinates (x, y, depth) of a world point.
    Vec3 view(Vec3 world) const {
        const Vec3 q = (world - centre) * (1.0 / distance);
        return {dot(q, right), dot(q, up), 1.0 - dot(q, back)};
    }
    // Picture coordinates (x, y, in pixels) and nearness (1 / depth, z) of
    // view coordinates with depth > 0.
    Vec3 picture(Vec3 view) const {
        const double nearness = 1.0 / view.z;
        return {centreX + focal * view.x * nearness, centreY - focal * view.y * nearness, nearness};
    }
};

// Frames a camera on points in two passes over them, each of which folds
// the finite points (world coordinates) into a summary, a part at a time:
// parts merge in any order to the same summary. The first places the
// camera far enough back; the second, seeing the points from there, zooms
// and shifts it so that they fill the frame.
class CameraFraming {
public:
    // frame: the rectangle of the picture the points are framed in; up: the
    // scene's up direction, of any length (one that is not finite or has no
    // length counts as y up); turn: radians the camera goes round up from
    // its place at the front, a little to the right, towards the right.
    CameraFraming(const PixelRect& frame, Vec3 up, double turn = 0);

    // The first pass: the points' bounds, and how far they reach along the
    // lines that bound what the camera sees.
    struct Reach {
        Vec3 low{kFar, kFar, kFar}, high{-kFar, -kFar, -kFar};
        double along[4] = {-kFar, -kFar, -kFar, -kFar};
        bool empty() const { return high.x < low.x; }
    };
    void add(Reach& reach, const Vec3& world) const;
    static void merge(Reach& into, const Reach& part);
    // The camera at the centre of the bounds' distance that fits every
    // point of reach in the frame, not yet zoomed.
    ViewCamera placed(const Reach& reach) const;

    // The second pass: the bounds of the points' directions from the placed
    // camera (view x and y over depth), from their view coordinates.
    struct Seen {
        double lowX = kFar, lowY = kFar, highX = -kFar, highY = -kFar;
    };
    static void add(Seen& seen, const Vec3& view) {
        const double nearness = 1.0 / view.z;
        const double x = view.x * nearness, y = view.y * nearness;
        seen.lowX = x < seen.lowX ? x : seen.lowX;
        seen.highX = x > seen.highX ? x : seen.highX;
        seen.lowY = y < seen.lowY ? y : seen.lowY;
        seen.highY = y > seen.highY ? y : seen.highY;
    }
    static void merge(Seen& into, const Seen& part);
    // The placed camera zoomed and shifted so that what it sees of the
    // points fills the frame, centred: the same view, as large as the frame
    // allows.
    ViewCamera zoomed(ViewCamera placed, const Seen& seen) const;

private:
    static constexpr double kFar = 1.79e308;
    ViewCamera oriented_;  // its axes and the frame's focal and centre
    void alongSightLines(const Vec3& point, double (&along)[4]) const;

    double halfWidth_ = 0, halfHeight_ = 0;
    double acrossWidth_ = 0, acrossHeight_ = 0;  // focal over the half width and half height
};

}  // namespace host
