// Scenes that once made the renderer convert infinities to integers or
// draw for minutes: each is drawn within the picture's bounds of work, or
// refused, and the picture says what it left out. The clipping that keeps
// coordinates in range is checked against an unclipped drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "base/FileText.h"
#include "files/SceneFiles.h"
#include "render/PictureProbes.h"
#include "render/SceneRenderer.h"
#include "render/SurfaceView.h"
#include "render/TriangleClipper.h"
#include "sample/SampleLimb.h"
#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

// JSON has no way to write infinity or NaN, so the rows that need them build their meshes in code
// instead of going through readJson.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A scene read from JSON text, as a user's file would come in.
void readJson(host::Scene& scene, const std::string& text) {
    // Each call uses the same path, so the text has to be read back before the next call writes
    // over it.
    const std::string path = scratchFolder("HostileScene") + "/scene.json";
    // A failed ASSERT returns from this function only. The caller carries on with whatever the
    // scene held before, so a failure here is usually followed by more from the row's own checks.
    ASSERT_TRUE(host::writeFileText(path, text).ok());
    auto read = host::readSceneFile(path);
    ASSERT_TRUE(read.ok()) << read.error().message;
    scene.adopt(std::move(*read.value()));
}

// The comma goes before each item but the first, as a JSON array needs: three of "[0,1,2]" give
// "[0,1,2],[0,1,2],[0,1,2]", and a count of 0 gives an empty text.
std::string repeated(const std::string& item, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + item;
    return text;
}

// Takes both lists by value and moves them on, so a caller that moves in 200,000 faces pays for no
// second copy.
host::Mesh meshOf(std::vector<host::Point3> points, std::vector<std::vector<int>> faces) {
    return host::Mesh(std::move(points), std::move(faces));
}

TEST(HostileSceneTest, EachIsDrawnWithinBoundsOrRefused) {
    // error is compared whole, but note is only searched for, so a row can give the fixed start of
    // a note and leave out the number that follows.
    struct Case {
        const char* name;
        std::function<void(host::Scene&)> build;
        const char* error;  // empty: drawn
        const char* note;   // empty: nothing left out
        bool meshShows;
    };
    const Case cases[] = {
        {"points of 3e38 under a scale of 10",
         [](host::Scene& scene) {
             // 3e38 fits a float, whose largest value is about 3.4e38, but ten times that, 3e39,
             // does not. The row expects the mesh to show with no note, so the scaled corners must
             // not pass through float on their way to the picture.
             readJson(scene, R"({"nodes": [{"name": "big", "type": "transform",
                 "matrix": [10,0,0,0, 0,10,0,0, 0,0,10,0, 0,0,0,1]},
                 {"name": "bigShape", "type": "mesh", "parent": 0,
                  "points": [[-3e38,-3e38,0], [3e38,-3e38,1e38], [0,3e38,-3e38]], "faces": [[0,1,2]]}]})");
         },
         "", "", true},
        {"placements whose product is infinite",
         [](host::Scene& scene) {
             // Each matrix is finite by itself, but the scale of the two together is 3e38 * 3e38 =
             // 9e76, far past the range of a float. Here a refusal is expected, unlike the row
             // above, where only the points grow too large.
             readJson(scene, R"({"nodes": [{"name": "a", "type": "transform",
                 "matrix": [3e38,0,0,0, 0,3e38,0,0, 0,0,3e38,0, 0,0,0,1]},
                 {"name": "b", "type": "transform", "parent": 0,
                  "matrix": [3e38,0,0,0, 0,3e38,0,0, 0,0,3e38,0, 0,0,0,1]},
                 {"name": "bShape", "type": "mesh", "parent": 1,
                  "points": [[0,0,0], [1,0,0], [0,1,0]], "faces": [[0,1,2]]}]})");
         },
         "no triangle to draw has corners that are finite numbers", "", false},
        {"10,000 copies of a triangle that fills the frame",
         [](host::Scene& scene) {
             // Each copy adds just eight characters to the file but a large share of the 160 x 120
             // = 19,200 pixels to the work. At a quarter of the frame, 10,000 copies would come to
             // 48 million pixels.
             readJson(scene, R"({"nodes": [{"name": "stack", "type": "transform"},
                 {"name": "stackShape", "type": "mesh", "parent": 0,
                  "points": [[-1,-1,0], [1,-1,0], [-1,1,0]], "faces": [)" +
                                 repeated("[0,1,2]", 10000) + "]}]}");
         },
         "", "the picture shows the first ", true},
        {"200,000 slivers the height of the frame",
         [](host::Scene& scene) {
             // A sliver 0.02 wide and 1 high covers few pixels yet crosses many rows, so this row
             // tests the bound with work that comes from the number of triangles and their height
             // rather than from their area.
             std::vector<std::vector<int>> faces(200000, std::vector<int>{0, 1, 2});
             scene.addMesh("sliverShape", &scene.addTransform("sliver"),
                           meshOf({{0, 0, 0}, {0.02f, 0, 0}, {0, 1, 0}}, std::move(faces)));
         },
         "", "the picture shows the first ", true},
        {"corners that are not numbers or infinite beside a good triangle",
         [](host::Scene& scene) {
             // Point 3 is NaN and point 4 infinite. Face {0,1,2} uses neither and is drawn;
             // {0,1,3}, {3,4,0} and {2,4,1} each use at least one, which makes the 3 in the note.
             // A face with two bad corners counts once.
             scene.addMesh("mixedShape", &scene.addTransform("mixed"),
                           meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {NAN, 0, 0}, {0, kInfinity, 0}},
                                  {{0, 1, 2}, {0, 1, 3}, {3, 4, 0}, {2, 4, 1}}));
         },
         "", "left out 3 triangles with corners that are not finite numbers", true},
        {"a placement that is not a number",
         [](host::Scene& scene) {
             host::DagNode& node = scene.addTransform("lost");
             host::Matrix4 matrix;
             // Entry 5 is on the diagonal, where it multiplies y. Since 0 * NaN is NaN too, even
             // the corners with y = 0 are lost, and no triangle is left to draw.
             matrix.m[5] = NAN;
             node.setLocalMatrix(matrix);
             scene.addMesh("lostShape", &node, meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
         },
         "no triangle to draw has corners that are finite numbers", "", false},
        {"every corner at one point",
         [](host::Scene& scene) {
             // The corners are finite, so nothing counts as left out, but the mesh has no extent:
             // a frame fitted to it must cope with a size of 0. The picture is expected to succeed
             // and show no green.
             readJson(scene, R"({"nodes": [{"name": "dot", "type": "transform"},
                 {"name": "dotShape", "type": "mesh", "parent": 0,
                  "points": [[1,1,1], [1,1,1], [1,1,1], [1,1,1]], "faces": [[0,1,2], [1,2,3,0]]}]})");
         },
         "", "", false},
        {"corners a billion billion times farther than the rest",
         [](host::Scene& scene) {
             // 1e30 is finite in a float, so no note is expected. In a frame that holds all the
             // corners a pixel is more than 6e27 wide, and the unit triangle vanishes beside the
             // far one.
             scene.addMesh("farShape", &scene.addTransform("far"),
                           meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e30f, 0, 0}, {0, -1e30f, 1e30f}},
                                  {{0, 1, 2}, {0, 3, 4}}));
         },
         "", "", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        host::Scene scene;
        row.build(scene);
        // Must follow build, since it colours only the meshes already in the scene. The legend has
        // no green, so any green pixel found below belongs to the mesh.
        paintAll(scene, MColor(0, 1, 0));
        std::vector<std::string> notes;
        host::RenderOptions options;
        options.width = 160;
        options.height = 120;
        options.note = [&](const std::string& note) { notes.push_back(note); };
        auto picture = host::renderScene(scene, options);
        // A refused row ends here: there is no picture to read, and its note and meshShows are not
        // looked at.
        if (*row.error) {
            ASSERT_FALSE(picture.ok());
            EXPECT_EQ(picture.error().message, row.error);
            continue;
        }
        ASSERT_TRUE(picture.ok()) << picture.error().message;
        if (*row.note) {
            // ASSERT rather than EXPECT, because the next line reads notes[0], which must exist.
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_NE(notes[0].find(row.note), std::string::npos) << notes[0];
        } else {
            // The message after << is evaluated only when the check fails, and then notes has a
            // first element.
            EXPECT_TRUE(notes.empty()) << notes[0];
        }
        EXPECT_EQ(findPixels(picture.value(), isGreen).count > 0, row.meshShows);
    }
}

// The budget is for overlap, not for triangles: a dense mesh in the
// smallest picture, 1.1 million triangles in 64 x 64 pixels, is drawn
// whole.
TEST(HostileSceneTest, ADenseMeshInASmallPictureIsDrawnWhole) {
    // 999 x 559 quads of two triangles each make 1,116,882 triangles, about 273 for each of the
    // 4,096 pixels.
    constexpr int kColumns = 1000, kRows = 560;
    std::vector<host::Point3> points;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) points.push_back({c / 100.0f, r / 100.0f, 0.1f * std::sin(c / 30.0f)});
    std::vector<std::vector<int>> faces;
    // Stops one short of the last row and column, as each quad reaches for the next ones. Its
    // corners run around the edge: the first quad is 0, 1, 1001, 1000.
    for (int r = 0; r + 1 < kRows; ++r)
        for (int c = 0; c + 1 < kColumns; ++c)
            faces.push_back({r * kColumns + c, r * kColumns + c + 1, (r + 1) * kColumns + c + 1, (r + 1) * kColumns + c});
    host::Scene scene;
    scene.addMesh("gridShape", &scene.addTransform("grid"), meshOf(std::move(points), std::move(faces)));
    std::vector<std::string> notes;
    host::RenderOptions options;
    options.width = options.height = 64;
    options.note = [&](const std::string& note) { notes.push_back(note); };
    ASSERT_TRUE(host::renderScene(scene, options).ok());
    EXPECT_TRUE(notes.empty()) << notes[0];
}

TEST(HostileSceneTest, TheRenderCommandWarnsOfWhatThePictureLeavesOut) {
    TestHost host;
    host.scene().addMesh("mixedShape", &host.scene().addTransform("mixed"),
                         meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {NAN, 0, 0}}, {{0, 1, 2}, {0, 1, 3}}));
    const std::string path = scratchFolder("HostileRender") + "/mixed.png";
    const Outcome outcome = host.run("render " + path + " 64 64");
    EXPECT_TRUE(outcome.ok);
    // The whole error text is compared, so this also fixes the singular "1 triangle" and that
    // nothing else is printed. Leaving a triangle out is a warning: the command still succeeds.
    EXPECT_EQ(outcome.err, "Warning: " + path + ": left out 1 triangle with corners that are not finite numbers\n");
}

// A view of 64 x 64 pixels framed as the middle of one a hundred times as
// large sees the corners of a bent, four-coloured quad thousands of pixels
// past its edges, and cuts the quad's triangles there; it shows what a view
// of 1600 x 1600 with the same frame, which cuts nothing, shows in its
// middle: the same colours, interpolated from the same corners.
TEST(HostileSceneTest, TrianglesCutAtTheViewsEdgesDrawAsTheWholeDoes) {
    host::Scene scene;
    host::MeshShape& quad = scene.addMesh("quadShape", &scene.addTransform("quad"),
                                          meshOf({{0, 0, 0}, {1, 0, 0.2f}, {1, 1, 0}, {0, 1, 0.3f}}, {{0, 1, 2, 3}}));
    const MColor corners[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int v = 0; v < 4; ++v) quad.mesh().setColor(v, corners[v]);
    std::vector<host::Rgb8> colours;
    host::appendPictureColours(quad.mesh(), colours);
    constexpr int kFrame = 6464;
    const auto draw = [&](int side) {
        host::ViewOptions options;
        options.width = options.height = side;
        // Both views centre the same 6464-pixel frame: it starts at 32 - 3232 = -3200 for side 64
        // and at 800 - 3232 = -2432 for side 1600. The difference, 768, is the offset that matches
        // their pixels below.
        options.frame = {side / 2 - kFrame / 2, side / 2 - kFrame / 2, kFrame, kFrame};
        auto view = host::SurfaceView::create({&quad}, options);
        // EXPECT, as ASSERT cannot be used in a lambda that returns a value; hence the second
        // check before drawing.
        EXPECT_TRUE(view.ok());
        host::Image image(side, side);
        if (view.ok()) view->draw({{&image, 0, 0, colours.data()}});
        return image;
    };
    const host::Image whole = draw(1600);
    const host::Image middle = draw(64);
    int differing = 0;
    // Counts colour channels, not pixels, and lets each differ by 2 levels for rounding. Under 122
    // of the 12,288 may differ by more.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k)
                differing += std::abs(middle.pixel(x, y)[k] - whole.pixel(x + 768, y + 768)[k]) > 2 ? 1 : 0;
    // Grey has equal channels and a spread of 0, so a pixel passes only if it shows a clear
    // colour.
    const auto coloured = [](const std::uint8_t* p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40; };
    EXPECT_EQ(findPixels(middle, coloured).count, 64 * 64) << "the middle of the quad fills the view";
    EXPECT_LT(differing, 64 * 64 * 3 / 100);
}

TEST(HostileSceneTest, ClippingKeepsWhatLiesInFrontAndInside) {
    host::ViewCamera camera;
    camera.focal = 100;
    camera.centreX = camera.centreY = 50;
    const auto project = [&](const host::ClipCorner& c) {
        const host::Vec3 at = camera.picture(c.view);
        return std::make_pair(at.x, at.y);
    };
    struct Case {
        const char* name;
        host::Vec3 corners[3];
        int expectedCorners;  // -1: at least 3
    };
    // A triangle inside keeps its 3 corners and one wholly behind the eye has none left. One that
    // covers the picture is cut down to the picture's own 4 corners. Where the near plane and a
    // side both cut, only a drawable polygon is asked for.
    const Case cases[] = {
        {"inside", {{0, 0, 1}, {0.2, 0, 1}, {0, 0.2, 1.5}}, 3},
        {"behind the eye", {{0, 0, -1}, {1, 0, -2}, {0, 1, -1}}, 0},
        {"through the near plane and past a side", {{0, 0, 1}, {0, 0, -1}, {5, 0.1, 1}}, -1},
        {"over the whole picture", {{-100, -100, 1}, {100, -100, 1}, {0, 300, 1}}, 4},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each plane that cuts a convex polygon can add a corner, so the result may have more than
        // three.
        host::ClipCorner out[host::kMaxClipCorners];
        const int count = host::clipTriangle(row.corners, camera, 100, 100, 0.1, out);
        if (row.expectedCorners >= 0)
            EXPECT_EQ(count, row.expectedCorners);
        else
            EXPECT_GE(count, 3);
        for (int k = 0; k < count; ++k) {
            // Corners made by a cut are interpolated, so this bound and those of the picture allow
            // for rounding.
            EXPECT_GE(out[k].view.z, 0.1 - 1e-12);
            const auto [x, y] = project(out[k]);
            EXPECT_TRUE(x >= -1e-9 && x <= 100 + 1e-9 && y >= -1e-9 && y <= 100 + 1e-9) << x << ", " << y;
            // The weights place the corner on the original triangle.
            const double* w = out[k].weights;
            // A sum other than 1 would brighten or darken colours mixed with these weights.
            EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-12);
            const host::Vec3 at = row.corners[0] * w[0] + row.corners[1] * w[1] + row.corners[2] * w[2];
            EXPECT_NEAR(at.x, out[k].view.x, 1e-9);
            EXPECT_NEAR(at.y, out[k].view.y, 1e-9);
            EXPECT_NEAR(at.z, out[k].view.z, 1e-9);
        }
    }
}

}  // namespace
}  // namespace skintest
