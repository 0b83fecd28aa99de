// The picture of the coloured sample: its size, that it shows the ramp
// where the weights are, that the PNG file holds exactly that picture, that
// the meshes keep clear of the legend and stand on the scene's up
// direction, and that threads do not change a pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/FileText.h"
#include "files/PictureFile.h"
#include "files/SceneFiles.h"
#include "render/Legend.h"
#include "render/Lettering.h"
#include "render/PictureProbes.h"
#include "render/SceneRenderer.h"
#include "sample/SampleLimb.h"
#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

host::RenderOptions sized(int width, int height, int threads = 0) {
    host::RenderOptions options;
    options.width = width;
    options.height = height;
    options.threads = threads;
    return options;
}

struct PixelCounts {
    int red = 0, blue = 0, grey = 0, distinct = 0;
};

// Above the legend, which shows every colour of the ramp.
PixelCounts countPixels(const host::Image& image) {
    PixelCounts counts;
    std::vector<bool> seen(1 << 15);
    const int legendTop = host::legendLayout(image.width, image.height).panel.top;
    for (int y = 0; y < legendTop; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            if (p[0] > 150 && p[1] < 40 && p[2] < 40) ++counts.red;
            if (p[2] > 150 && p[0] * 2 < p[2] && p[1] < 40) ++counts.blue;  // blue to violet, not magenta
            if (p[0] > 100 && p[0] == p[1] && p[1] == p[2]) ++counts.grey;
            const int key = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3;
            if (!seen[static_cast<std::size_t>(key)]) counts.distinct += (seen[static_cast<std::size_t>(key)] = true);
        }
    return counts;
}

host::Image drawn(const host::Scene& scene, const host::RenderOptions& options) {
    auto image = host::renderScene(scene, options);
    EXPECT_TRUE(image.ok()) << image.error().message;
    return image.ok() ? std::move(image.value()) : host::Image();
}

TEST(PictureTest, TheSampleShowsItsWeightsInTheRampColours) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    const PixelCounts uncoloured = countPixels(drawn(host.scene(), sized(320, 240)));
    EXPECT_EQ(uncoloured.red, 0);
    EXPECT_GT(uncoloured.grey, 2000) << "uncoloured vertices are drawn grey";

    host.must("select limb");
    host.must("skinTint skinCluster1 elbow");
    const host::Image picture = drawn(host.scene(), sized(320, 240));
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 240);
    const PixelCounts coloured = countPixels(picture);
    EXPECT_GT(coloured.distinct, 200) << "shaded, not flat";
    EXPECT_GT(coloured.red, 500) << "the elbow's full weight comes out red";
    EXPECT_GT(coloured.blue, 50) << "the negative patch comes out blue";
    EXPECT_GT(coloured.grey, 500) << "the ends without elbow weight stay grey";
}

TEST(PictureTest, ThePngFileHoldsThePicture) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    const std::string path = scratchFolder("Png") + "/limb.png";
    ASSERT_TRUE(host::writePictureFile(host.scene(), path, sized(200, 100)).ok());
    const host::Image read = decodePng(host::readFileText(path).value());
    const host::Image picture = drawn(host.scene(), sized(200, 100));
    ASSERT_EQ(read.width, 200);
    ASSERT_EQ(read.height, 100);
    EXPECT_TRUE(read.rgb == picture.rgb);
}

// A rippled sheet of side x side quads curled most of the way round, so
// that its inside shows through the gap, coloured in fine stripes: dense
// enough that its setup runs in many parts, with triangles smaller than a
// sample and some of the sheet in front of the rest.
void addFoldedSheet(host::Scene& scene, int side) {
    std::vector<host::Point3> points;
    for (int row = 0; row <= side; ++row)
        for (int column = 0; column <= side; ++column) {
            const float u = static_cast<float>(column) / static_cast<float>(side), v = static_cast<float>(row) / static_cast<float>(side);
            const float angle = 4.0f * u;  // radians: most of a turn
            points.push_back({std::cos(angle) * (1.0f + 0.05f * std::sin(40.0f * v)), v * 2.0f, std::sin(angle)});
        }
    std::vector<std::vector<int>> faces;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            const int corner = row * (side + 1) + column;
            faces.push_back({corner, corner + 1, corner + side + 2, corner + side + 1});
        }
    host::MeshShape& shape = scene.addMesh("sheetShape", &scene.addTransform("sheet"), host::Mesh(std::move(points), std::move(faces)));
    for (int v = 0; v < shape.mesh().vertexCount(); ++v)
        shape.mesh().setColor(v, (v / 7) % 2 ? MColor(1, 0.2f, 0) : MColor(0.2f, 0.4f, 1));
}

TEST(PictureTest, ThePictureIsTheSameForAnyNumberOfThreads) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    host.must("select limb");
    host.must("skinTint skinCluster1 elbow");
    auto huesitos = host::readSceneFile(ASSIMP_TEST_MODELS "/FBX/huesitos.fbx");
    ASSERT_TRUE(huesitos.ok()) << huesitos.error().message;
    host::Scene folded;
    addFoldedSheet(folded, 300);
    for (const host::Scene* scene : std::vector<const host::Scene*>{&host.scene(), huesitos.value().get(), &folded}) {
        const host::Image one = drawn(*scene, sized(331, 247, 1));
        for (int threads : {2, 3, 8, 0}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(drawn(*scene, sized(331, 247, threads)).rgb == one.rgb);
        }
    }
}

TEST(PictureTest, TheMeshKeepsClearOfTheLegendAndFillsTheRest) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    paintAll(host.scene(), MColor(0, 1, 0));  // green, which the legend lacks
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{200, 150}, {64, 64}, {800, 600}, {1000, 200}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const host::Image picture = drawn(host.scene(), sized(width, height));
        const host::LegendLayout legend = host::legendLayout(width, height);
        const PixelBox limb = findPixels(picture, isGreen);
        ASSERT_GT(limb.count, 0);
        EXPECT_LT(limb.bottom, legend.panel.top) << "the limb reaches into the legend";
        // The limb is long: it spans most of the free width or height.
        const int freeHeight = legend.panel.top - 2 * legend.outerMargin;
        EXPECT_TRUE(limb.width() > 0.7 * width || limb.height() > 0.7 * freeHeight)
            << limb.width() << " x " << limb.height() << " of " << width << " x " << freeHeight;
        EXPECT_GT(legend.panel.top, height * 7 / 10) << "the legend leaves the mesh most of the picture";
    }
}

// A box ten times as tall along axis as it is wide.
void addTallBox(host::Scene& scene, int axis) {
    std::vector<host::Point3> points;
    for (int corner = 0; corner < 8; ++corner) {
        float c[3] = {corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f};
        c[axis] *= 10;
        points.push_back({c[0], c[1], c[2]});
    }
    host::Mesh mesh(std::move(points), {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}});
    scene.addMesh("boxShape", &scene.addTransform("box"), std::move(mesh));
}

TEST(PictureTest, ModelsStandOnTheirUpDirection) {
    struct Case {
        const char* name;
        int tallAxis;
        host::Point3 up;
    };
    const Case cases[] = {
        {"y up", 1, {0, 1, 0}},        {"z up", 2, {0, 0, 1}},   {"x up", 0, {1, 0, 0}},
        {"y down", 1, {0, -1, 0}},     {"z up, not unit", 2, {0, 0, 3}},
        {"no direction: y up", 1, {0, 0, 0}}, {"not finite: y up", 1, {0, NAN, 1}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        host::Scene scene;
        addTallBox(scene, row.tallAxis);
        paintAll(scene, MColor(0, 1, 0));
        scene.setUpDirection(row.up);
        const PixelBox box = findPixels(drawn(scene, sized(300, 300)), isGreen);
        EXPECT_GT(box.height(), 3 * box.width());
    }
}

// A DirectX character, standing along y as its skin places it: lying down
// when the scene's up is z, upright with the head at the top on y. Head
// red, the rest green.
TEST(PictureTest, ACharacterStandsUpOnItsUpDirection) {
    auto scene = host::readSceneFile(ASSIMP_TEST_MODELS "/X/BCN_Epileptic.X");
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    paintAll(*scene.value(), MColor(0, 1, 0));
    host::Mesh& head = scene.value()->find("HeadShape").value()->asMesh()->mesh();
    for (int v = 0; v < head.vertexCount(); ++v) head.setColor(v, MColor(1, 0, 0));
    scene.value()->setUpDirection({0, 0, 1});
    const PixelBox lying = findPixels(drawn(*scene.value(), sized(400, 400)), isGreen);
    EXPECT_LT(lying.height(), 2 * lying.width()) << "lying down, the figure is not as tall";

    scene.value()->setUpDirection({0, 1, 0});
    const host::Image standing = drawn(*scene.value(), sized(400, 400));
    const PixelBox body = findPixels(standing, isGreen);
    const PixelBox face = findPixels(standing, isRed, {0, 0, 400, host::legendLayout(400, 400).panel.top});
    EXPECT_GT(body.height(), 2 * body.width());
    EXPECT_LT(face.bottom, body.top + body.height() / 4) << "the head is at the top";
}

// An SMD file says nothing of its up, and its format is Z-up: the grail of
// assimp-testmodels stands on its foot, the cup (its upper half along z,
// red) at the top of the picture; told y instead, as skinhost --up y
// would, it lies on its side.
TEST(PictureTest, AnSmdStandsUprightOnItsFormatsUpAxis) {
    auto scene = host::readSceneFile(ASSIMP_TEST_MODELS "/SMD/holy_grailref.smd");
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    EXPECT_EQ(scene.value()->upDirection().z, 1.0f);
    float low = 1e30f, high = -1e30f;
    for (const auto& node : scene.value()->nodes()) {
        host::MeshShape* shape = node->asMesh();
        if (!shape) continue;
        for (const host::Point3& point : shape->mesh().points()) {
            const host::Point3 at = shape->worldMatrix().transformPoint(point);
            low = std::min(low, at.z);
            high = std::max(high, at.z);
        }
    }
    for (const auto& node : scene.value()->nodes()) {
        host::MeshShape* shape = node->asMesh();
        if (!shape) continue;
        host::Mesh& mesh = shape->mesh();
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            const float z = shape->worldMatrix().transformPoint(mesh.points()[static_cast<std::size_t>(v)]).z;
            mesh.setColor(v, z > (low + high) / 2 ? MColor(1, 0, 0) : MColor(0, 1, 0));
        }
    }
    const host::PixelRect above = {0, 0, 400, host::legendLayout(400, 400).panel.top};
    const host::Image upright = drawn(*scene.value(), sized(400, 400));
    const PixelBox cup = findPixels(upright, isRed, above), foot = findPixels(upright, isGreen, above);
    ASSERT_GT(cup.count, 0);
    ASSERT_GT(foot.count, 0);
    EXPECT_LT(cup.top, foot.top) << "the cup is at the top";
    EXPECT_LT(cup.top + cup.bottom, foot.top + foot.bottom) << "and the foot below it";

    scene.value()->setUpDirection({0, 1, 0});
    const host::Image lying = drawn(*scene.value(), sized(400, 400));
    const PixelBox cupLying = findPixels(lying, isRed, above), footLying = findPixels(lying, isGreen, above);
    EXPECT_GT(std::abs((cupLying.left + cupLying.right) - (footLying.left + footLying.right)),
              std::abs((cupLying.top + cupLying.bottom) - (footLying.top + footLying.bottom)))
        << "on its side, cup and foot lie side by side";
}

TEST(PictureTest, WhatCannotBeDrawnIsRefused) {
    TestHost host;
    auto empty = host::renderScene(host.scene(), {});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message, "the scene has no mesh to draw");
    host.useLimbScene();
    for (const char* line : {"render x.png 10 10", "render x.png 800", "render x.png wide 600"}) {
        SCOPED_TRACE(line);
        const Outcome outcome = host.run(line);
        EXPECT_FALSE(outcome.ok);
        EXPECT_NE(outcome.err.find("render"), std::string::npos) << outcome.err;
    }
}

TEST(PictureTest, APictureNameMustEndInPng) {
    TestHost host;
    host.useLimbScene();
    const std::string folder = scratchFolder("PictureNames");
    for (const char* name : {"out.jpg", "out", "out.png.txt", "png", "out.pn"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        const Outcome outcome = host.run("render \"" + path + "\"");
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, "Error: cannot write '" + path +
                                   "': pictures are saved as PNG files only, so the name must end in .png\n");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    for (const char* name : {"out.png", "OUT.PNG", "out.Png"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        host.must("render \"" + path + "\" 64 64");
        EXPECT_EQ(decodePng(host::readFileText(path).value()).width, 64);
    }
}

// The label beside the legend, read back from the picture's pixels.
std::string labelOf(const host::Image& picture) {
    const host::LegendLayout legend = host::legendLayout(picture.width, picture.height);
    return readText(picture, legend.label.left, legend.label.top, legend.unit);
}

// Each line, run in turn on the sample, then the picture render draws: what
// its label says the colours show.
TEST(PictureTest, ThePictureSaysWhatItsColoursShow) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    const std::string folder = scratchFolder("PictureLabel");
    struct Step {
        const char* line;
        bool succeeds;
        const char* label;
    };
    const Step steps[] = {
        {"select limb", true, "as saved"},
        {"skinTint skinCluster1 elbow", true, "skinCluster1: elbow"},
        {"skinTint skinCluster1 wrist 0 0.3", true, "skinCluster1: wrist"},
        {"skinTint skinCluster1 nowhere", false, "skinCluster1: wrist"},
        {"skinTint skinCluster1 shoulder 1", true, "skinCluster1: shoulder (selection)"},
        {"sheet sheet.png", true, "skinCluster1: shoulder (selection)"},
        {"clearColors limb", true, "as saved"},
        {"skinTint skinCluster1 elbow", true, "skinCluster1: elbow"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        const std::string line = step.line;
        EXPECT_EQ(host.run(line.rfind("sheet ", 0) == 0 ? "sheet " + folder + "/sheet.png" : line).ok, step.succeeds);
        host.must("render " + folder + "/limb.png");
        const host::Image picture = decodePng(host::readFileText(folder + "/limb.png").value());
        ASSERT_EQ(picture.width, 800);
        EXPECT_EQ(labelOf(picture), step.label);
    }
    // A scene read in place of the old one shows its colours as saved.
    auto read = host::readSceneFile(ASSIMP_TEST_MODELS "/FBX/huesitos.fbx");
    ASSERT_TRUE(read.ok()) << read.error().message;
    host.host().replaceScene(std::move(read.value()));
    host.must("render " + folder + "/huesitos.png 400 300");
    EXPECT_EQ(labelOf(decodePng(host::readFileText(folder + "/huesitos.png").value())), "as saved");
}

// The label is cut to the room beside the legend, and a picture without
// one draws nothing there.
TEST(PictureTest, TheLabelFitsBesideTheLegend) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    const std::string longLabel = "skinCluster1: " + std::string(200, 'x');
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{800, 600}, {320, 240}, {1000, 200}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        host::RenderOptions options = sized(width, height);
        options.label = longLabel;
        const host::Image labelled = drawn(host.scene(), options);
        const std::string read = labelOf(labelled);
        ASSERT_GE(read.size(), 6u);
        EXPECT_EQ(read.substr(read.size() - 2), "..");
        EXPECT_EQ(longLabel.compare(0, read.size() - 2, read, 0, read.size() - 2), 0) << read;
        const host::LegendLayout legend = host::legendLayout(width, height);
        EXPECT_LE(legend.label.left + host::textWidth(read, legend.unit), width - legend.outerMargin);
        EXPECT_EQ(labelOf(drawn(host.scene(), sized(width, height))), "");
    }
}

}  // namespace
}  // namespace skintest
