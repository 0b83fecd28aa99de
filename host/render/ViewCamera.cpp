#include "render/ViewCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/ViewConventions.h"

namespace host {

namespace {

// Turns v by the shortest rotation that takes y up to up (a unit vector),
// so that a model stands on up as a y-up model stands on y; y down is half
// a turn about x.
Vec3 turnedUpright(Vec3 v, Vec3 up) {
    const double c = up.y;  // cosine of the angle from y up
    if (c > 1 - 1e-12) return v;
    if (c < -1 + 1e-12) return {v.x, -v.y, -v.z};
    const Vec3 axis = normalised(cross({0, 1, 0}, up));
    const double s = std::sqrt(1 - c * c);
    return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1 - c));
}

Vec3 lower(Vec3 a, Vec3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec3 higher(Vec3 a, Vec3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

}  // namespace

CameraFraming::CameraFraming(const PixelRect& frame, Vec3 up, double turn) {
    const Vec3 upright = normalised(up, {0, 1, 0});
    const double azimuth = kViewAzimuth + turn, elevation = kViewElevation;  // radians
    ViewCamera& camera = oriented_;
    camera.back = turnedUpright({std::sin(azimuth) * std::cos(elevation), std::sin(elevation),
                                 std::cos(azimuth) * std::cos(elevation)},
                                upright);
    camera.right = normalised(cross(upright, camera.back));
    camera.up = cross(camera.back, camera.right);

    // The points fill the frame but for a small margin, seen within about
    // 23 degrees from top to bottom.
    halfWidth_ = kViewFill * frame.width;
    halfHeight_ = kViewFill * frame.height;
    camera.focal = halfHeight_ / std::tan(kViewHalfAngle);
    camera.centreX = frame.left + 0.5 * frame.width;
    camera.centreY = frame.top + 0.5 * frame.height;
    acrossWidth_ = camera.focal / halfWidth_;
    acrossHeight_ = camera.focal / halfHeight_;
}

// A point lies inside the frame from a distance along back of at least its
// own distance along back plus its distance across, right or up, scaled by
// how much wider than deep the frame's view is: the largest of four linear
// measures, each measured from the origin here and from the centre once it
// is known.
void CameraFraming::alongSightLines(const Vec3& p, double (&along)[4]) const {
    const double back = dot(oriented_.back, p), right = dot(oriented_.right, p), up = dot(oriented_.up, p);
    along[0] = back + right * acrossWidth_;
    along[1] = back - right * acrossWidth_;
    along[2] = back + up * acrossHeight_;
    along[3] = back - up * acrossHeight_;
}

void CameraFraming::add(Reach& reach, const Vec3& world) const {
    reach.low = lower(reach.low, world);
    reach.high = higher(reach.high, world);
    double along[4];
    alongSightLines(world, along);
    for (int k = 0; k < 4; ++k) reach.along[k] = std::max(reach.along[k], along[k]);
}

void CameraFraming::merge(Reach& into, const Reach& part) {
    if (part.empty()) return;
    into.low = lower(into.low, part.low);
    into.high = higher(into.high, part.high);
    for (int k = 0; k < 4; ++k) into.along[k] = std::max(into.along[k], part.along[k]);
}

ViewCamera CameraFraming::placed(const Reach& reach) const {
    const Vec3 low = reach.empty() ? Vec3{} : reach.low, high = reach.empty() ? Vec3{} : reach.high;
    ViewCamera camera = oriented_;
    camera.centre = low * 0.5 + high * 0.5;
    // Back off until every point lies inside the frame, and never into the
    // points' bounds.
    double fit = 0;
    if (!reach.empty()) {
        double centre[4];
        alongSightLines(camera.centre, centre);
        for (int k = 0; k < 4; ++k) fit = std::max(fit, reach.along[k] - centre[k]);
    }
    const double distance = std::max(fit, std::sqrt(dot(high - low, high - low)));
    camera.distance = distance > 0 ? distance : 1;
    return camera;
}

void CameraFraming::merge(Seen& into, const Seen& part) {
    into.lowX = std::min(into.lowX, part.lowX);
    into.highX = std::max(into.highX, part.highX);
    into.lowY = std::min(into.lowY, part.lowY);
    into.highY = std::max(into.highY, part.highY);
}

ViewCamera CameraFraming::zoomed(ViewCamera camera, const Seen& seen) const {
    constexpr double kHuge = std::numeric_limits<double>::max();
    const double spanX = seen.highX - seen.lowX, spanY = seen.highY - seen.lowY;
    if (seen.highX < seen.lowX || !(spanX > 0 || spanY > 0)) return camera;
    camera.focal = std::min(spanX > 0 ? 2 * halfWidth_ / spanX : kHuge, spanY > 0 ? 2 * halfHeight_ / spanY : kHuge);
    camera.centreX -= camera.focal * 0.5 * (seen.lowX + seen.highX);
    camera.centreY += camera.focal * 0.5 * (seen.lowY + seen.highY);
    return camera;
}

}  // namespace host
