// The contact sheet: a tile per influence of a skin cluster, each the mesh
// in the colours the command gives that joint, labelled; the mesh's own
// colours and the selection as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/FileText.h"
#include "files/SceneFiles.h"
#include "render/ContactSheet.h"
#include "render/Lettering.h"
#include "render/PictureProbes.h"
#include "render/SheetSides.h"
#include "sample/SampleLimb.h"
#include "scene/Scene.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

// A file that can't be read fails the test here without stopping it and yields an empty image, so
// callers assert the sheet's size before they look up pixels.
host::Image readPicture(const std::string& path) {
    auto bytes = host::readFileText(path);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? decodePng(bytes.value()) : host::Image();
}

// The reference points into the scene's own node, so it lasts only as long as that node does. A
// missing name throws, because there is no cluster to return; googletest reports the exception as
// a failure of the test.
const host::SkinCluster& clusterNamed(host::Scene& scene, const std::string& name) {
    for (const auto& node : scene.nodes())
        if (node->asSkinCluster() && node->name() == name) return *node->asSkinCluster();
    throw std::runtime_error("no skin cluster " + name);
}

// A tile's label, read back from the sheet's pixels.
std::string labelOf(const host::Image& sheet, const host::SheetLayout& layout, int index) {
    const host::PixelRect tile = layout.tile(index);
    // The text is centred in the label strip's height, and the same padding sets it in from the
    // tile's left edge. Both offsets must match where the sheet draws its lettering, since
    // readText starts at an exact corner.
    const int pad = (layout.labelHeight - host::kGlyphHeight * layout.labelScale) / 2;
    return readText(sheet, tile.left + pad, tile.top + pad, layout.labelScale);
}

// The side a tile's label names (SheetSides), the first when it names none.
int sideOf(const std::string& label) {
    // Side 0 is left out of the search because it is also the answer when no suffix matches.
    for (int side = 1; side < host::SheetSides::kCount; ++side) {
        const std::string suffix = " (" + host::SheetSides::name(side) + ")";
        // The size test comes first: with a label shorter than the suffix, the unsigned
        // subtraction would wrap round and compare would throw. Being strict, it also wants some
        // text before the suffix.
        if (label.size() > suffix.size() && label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0)
            return side;
    }
    return 0;
}

// The view a sheet's tiles are drawn from, from a side.
host::SurfaceView tileView(const host::Scene& scene, const host::SheetLayout& layout, const host::MeshShape& shape,
                           int side = 0) {
    // The options come from the sheet's own layout and the scene's up direction, so a picture
    // drawn from this view has the size and the camera of a tile and can be compared with it byte
    // for byte.
    auto view = host::SurfaceView::create(
        {&shape}, host::sheetViewOptions(layout, scene.upDirection(), 0, host::SheetSides::turn(side)));
    EXPECT_TRUE(view.ok());
    return std::move(view.value());
}

// Blue must beat red and be more than three times green: (90, 20, 150) passes, while magenta (200,
// 0, 200) fails on red and (0, 60, 150) fails on green, since 180 is not below 150.
bool isBlueToViolet(const std::uint8_t* p) { return p[2] > 100 && p[2] > p[0] && p[1] * 3 < p[2]; }
// The spread between the strongest and weakest channel is 0 for any grey, however it is shaded, so
// this tells the ramp's colours from uncoloured mesh. A spread of exactly 60 does not count.
bool saturated(const std::uint8_t* p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60; }
// All three channels must be equal and above 200, so a mid grey such as (153, 153, 153) is not
// taken for lettering.
bool isInk(const std::uint8_t* p) { return p[0] > 200 && p[0] == p[1] && p[1] == p[2]; }

// The mark over a tile that shows nothing, read back from the sheet's
// pixels: the only light grey there; empty when there is none.
std::string markOf(const host::Image& sheet, const host::SheetLayout& layout, int index) {
    // Limiting the search to the drawing keeps the tile's label, which is lettered too, out of the
    // box. With no match the box is inside out (right < left), so it must not be passed on to be
    // read.
    const PixelBox ink = findPixels(sheet, isInk, layout.drawing(index));
    return ink.count == 0 ? "" : readTextIn(sheet, ink, layout.labelScale);
}

// The mesh is first coloured for the wrist and then only some vertices are selected, so that the
// sheet has both colours and a selection to put back. Neither state is what drawing the last joint
// over the whole mesh would leave behind.
TEST(ContactSheetTest, TheSampleLimbGetsATilePerJointInTheCommandsColours) {
    TestHost host;
    host::buildSampleLimb(host.scene());
    host.must("select limb");
    host.must("skinTint skinCluster1 wrist");
    host.must("select -clear");
    host.must("select limb.vtx[3:9]");
    // Both states are kept as the text their commands print, which makes the comparison after the
    // sheet cover whatever those commands report.
    const std::string coloursBefore = host.run("colors limb").out;
    const std::string selectionBefore = host.run("ls -sl").out;
    const std::string path = scratchFolder("SampleSheet") + "/limb.png";
    host.must("sheet " + path);
    EXPECT_EQ(host.run("colors limb").out, coloursBefore);
    EXPECT_EQ(host.run("ls -sl").out, selectionBefore);

    const host::Image sheet = readPicture(path);
    // Three tiles, one per joint of the limb, with 0 columns to let the layout choose. It must be
    // asked for with the same numbers the command uses by default, or the rectangles below would
    // point at the wrong pixels.
    const host::SheetLayout layout = host::layOutSheet(3, 0, host::kDefaultTileSide, host::kDefaultTileSide).value();
    ASSERT_EQ(sheet.width, layout.width);
    ASSERT_EQ(sheet.height, layout.height);

    // The elbow's tile shows where it pulls and where it pushes away (the
    // slip on the forearm); the shoulder never pushes.
    EXPECT_GT(findPixels(sheet, isRed, layout.drawing(1)).count, 200) << "the elbow tile is red where the elbow pulls";
    EXPECT_GT(findPixels(sheet, isBlueToViolet, layout.drawing(1)).count, 20) << "and blue where it pushes";
    EXPECT_GT(findPixels(sheet, isRed, layout.drawing(0)).count, 200);
    EXPECT_EQ(findPixels(sheet, isBlueToViolet, layout.drawing(0)).count, 0);
}

// Each tile against the view of the side its label names, drawn with the
// colours the command gives its joint on the mesh cleared of colours:
// exactly the same pixels; and no other side shows more of them. A joint
// without weights (Bone.005) is marked so instead.
TEST(ContactSheetTest, EachTileOfARealFileIsTheMeshInItsJointsColours) {
    // The file is a real one with nine influences. Colouring Bone.002 before the sheet gives the
    // command colours to restore; the loop further down recolours the mesh itself, so that check
    // has to come before it.
    const std::string file = ASSIMP_TEST_MODELS "/FBX/huesitos.fbx";
    TestHost host;
    host.host().replaceScene(std::move(host::readSceneFile(file).value()));
    host.must("select Cylinder");
    host.must("skinTint skinCluster1 Bone.002");
    const std::string coloursBefore = host.run("colors Cylinder").out;
    const std::string path = scratchFolder("RealSheet") + "/huesitos.png";
    host.must("sheet " + path + " -size 200 150");
    EXPECT_EQ(host.run("colors Cylinder").out, coloursBefore);

    const host::SkinCluster& cluster = clusterNamed(host.scene(), "skinCluster1");
    const int influences = static_cast<int>(cluster.influences().size());
    // Stops the test before the geometry is dereferenced below.
    ASSERT_NE(cluster.geometry(), nullptr);
    ASSERT_EQ(influences, 9);
    const host::SheetLayout layout = host::layOutSheet(influences, 0, 200, 150).value();
    const host::Image sheet = readPicture(path);
    ASSERT_EQ(sheet.width, layout.width);
    ASSERT_EQ(sheet.height, layout.height);

    host::MeshShape& shape = *cluster.geometry();
    std::vector<host::SurfaceView> views;
    // One view per side serves all the joints: a view holds no colours, they are handed to draw,
    // so recolouring the mesh does not call for new views. The index in this vector is the side
    // number that sideOf returns.
    for (int side = 0; side < host::SheetSides::kCount; ++side) views.push_back(tileView(host.scene(), layout, shape, side));
    for (int i = 0; i < influences; ++i) {
        const std::string joint = cluster.influences()[static_cast<std::size_t>(i)]->name();
        SCOPED_TRACE(joint);
        // The command leaves vertices without weight for the joint as they are, so without
        // clearing, the previous joint's colours would stay and show up in this one's expected
        // tile.
        shape.mesh().clearColors();
        host.must("select Cylinder");
        host.must("skinTint skinCluster1 " + joint);
        const std::string label = labelOf(sheet, layout, i);
        // The command colours nothing for this joint, so there is no picture to compare; the mark
        // is checked and the rest of the loop skipped.
        if (joint == "Bone.005") {
            EXPECT_EQ(shape.mesh().coloredVertexCount(), 0);
            EXPECT_EQ(markOf(sheet, layout, i), "(no weights)");
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It leaves room for a side's suffix after the joint's name.
        EXPECT_EQ(label.rfind(std::to_string(i) + " " + joint, 0), 0u) << label;
        EXPECT_EQ(markOf(sheet, layout, i), "");
        std::vector<host::Rgb8> colours;
        host::appendPictureColours(shape.mesh(), colours);
        std::vector<int> coloured;
        for (const host::SurfaceView& view : views) {
            host::Image tile(view.width(), view.height());
            view.draw({{&tile, 0, 0, colours.data()}});
            coloured.push_back(findPixels(tile, saturated).count);
            // Each side is drawn for its count of coloured pixels, but just the one the label
            // names is compared with the sheet. The loop variable is a reference, so its address
            // tells which element it is.
            if (&view != &views[static_cast<std::size_t>(sideOf(label))]) continue;
            const host::PixelRect drawing = layout.drawing(i);
            int differing = 0;
            // Adds 1 for each row that is not identical, comparing width * 3 bytes, three per
            // pixel. The sheet's row starts at the drawing's own corner.
            for (int y = 0; y < tile.height; ++y)
                differing += !std::equal(tile.pixel(0, y), tile.pixel(0, y) + tile.width * 3,
                                         sheet.pixel(drawing.left, drawing.top + y));
            EXPECT_EQ(differing, 0) << "rows that differ";
        }
        // The tile shows the front unless another side shows far more of
        // the joint (the side was chosen by the samples that show coloured
        // triangles, not by the pixels' colours).
        const int shown = coloured[static_cast<std::size_t>(sideOf(label))];
        // The shown side may have a little under half the best side's pixels: 100 shown allows a
        // best of 210. The 10 is slack for joints with hardly any coloured pixels.
        EXPECT_GE(shown * 2 + 10, *std::max_element(coloured.begin(), coloured.end()));
        if (sideOf(label) != 0) {
            // Leaving the front needs a clear gain: with 100 coloured pixels in front, the chosen
            // side must show at least 201.
            EXPECT_GT(shown, coloured[0] * 2);
        }
    }
}

// A joint whose weights lie only behind the rest of the mesh, from where
// pictures look, is drawn from a side where they show. The mesh: a small
// quad that joint "far" pulls, hidden behind a large one joint "near"
// pulls.
TEST(ContactSheetTest, AJointWeightedOnlyOnTheFarSideShowsItsColours) {
    TestHost host;
    host::Scene& scene = host.scene();
    host::DagNode& near = scene.addJoint("near", nullptr);
    host::DagNode& far = scene.addJoint("far", nullptr);
    // Vertices 0 to 3 are the 4 x 4 pane at z = 1, vertices 4 to 7 the 1 x 1 pane at z = -1. The
    // offsets {0, 4, 8} split the corner list into two faces of four.
    auto mesh = host::Mesh::fromFlatFaces({{-2, -2, 1}, {2, -2, 1}, {2, 2, 1}, {-2, 2, 1},
                                           {-0.5f, -0.5f, -1}, {0.5f, -0.5f, -1}, {0.5f, 0.5f, -1}, {-0.5f, 0.5f, -1}},
                                          {0, 4, 8}, {0, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(mesh.ok());
    std::vector<host::WeightEntry> weights;
    // Each entry is vertex, influence, weight: the large pane goes wholly to influence 0 and the
    // small one to influence 1. These indices refer to the order of the joints given to
    // addSkinCluster below, near before far.
    for (int v = 0; v < 8; ++v) weights.push_back({v, v < 4 ? 0 : 1, 1.0f});
    auto skin = host::SkinWeights::fromEntries(8, 2, std::move(weights));
    ASSERT_TRUE(skin.ok());
    host::MeshShape& shape = scene.addMesh("panesShape", &scene.addTransform("panes"), std::move(mesh.value()));
    scene.addSkinCluster("skinCluster1", &shape, {&near, &far}, std::move(skin.value()));

    const std::string path = scratchFolder("FarSheet") + "/panes.png";
    host.must("sheet " + path + " -size 128 128");
    const host::Image sheet = readPicture(path);
    const host::SheetLayout layout = host::layOutSheet(2, 0, 128, 128).value();
    ASSERT_EQ(sheet.width, layout.width);
    EXPECT_EQ(labelOf(sheet, layout, 0), "0 near");
    const std::string farLabel = labelOf(sheet, layout, 1);
    // A side other than 0 shows that the tile was turned, and the prefix then checks that the
    // suffix follows the joint's index and name.
    EXPECT_NE(sideOf(farLabel), 0) << farLabel;
    EXPECT_EQ(farLabel.rfind("1 far (", 0), 0u) << farLabel;
    EXPECT_GT(findPixels(sheet, isRed, layout.drawing(0)).count, 1000) << "near's pane, in front";
    EXPECT_GT(findPixels(sheet, isRed, layout.drawing(1)).count, 100) << "far's pane, seen from behind";

    // From where pictures look, far's pane is out of sight.
    host.must("select panes");
    // This repeats the colouring by hand and draws it from side 0. Finding no red there proves the
    // scene really hides the pane, so the red in far's tile can't have come from the front view.
    host.must("skinTint skinCluster1 far");
    std::vector<host::Rgb8> colours;
    host::appendPictureColours(shape.mesh(), colours);
    const host::SurfaceView front = tileView(scene, layout, shape);
    host::Image tile(front.width(), front.height());
    front.draw({{&tile, 0, 0, colours.data()}});
    EXPECT_EQ(findPixels(tile, isRed).count, 0);
}

// Two influences share the name elbow, and a joint is given to the command by name, so just one of
// them can be drawn. The first keeps its colours and no mark; the second gets a tile without
// colour.
TEST(ContactSheetTest, AJointWhoseNameIsTakenGetsADimmedTileMarkedSo) {
    TestHost host;
    host.useLimbScene();
    const std::string path = scratchFolder("TakenSheet") + "/leg.png";
    // skinCluster2: hip, hip|elbow, and shoulder|elbow, whose name is taken.
    host.must("sheet " + path + " skinCluster2 -columns 3 -size 96 96");
    const host::Image sheet = readPicture(path);
    const host::SheetLayout layout = host::layOutSheet(3, 3, 96, 96).value();
    ASSERT_EQ(sheet.width, layout.width);
    EXPECT_GT(findPixels(sheet, saturated, layout.drawing(0)).count, 0) << "hip's weights show";
    EXPECT_GT(findPixels(sheet, saturated, layout.drawing(1)).count, 0) << "the first elbow's weights show";
    EXPECT_EQ(findPixels(sheet, saturated, layout.drawing(2)).count, 0) << "the second elbow's tile has no colour";
    EXPECT_EQ(markOf(sheet, layout, 2), "(name taken)") << "but a mark";
    EXPECT_EQ(markOf(sheet, layout, 1), "");
}

TEST(ContactSheetTest, OfSeveralClustersItSaysWhichItDraws) {
    TestHost host;
    host.useLimbScene();
    const std::string folder = scratchFolder("WhichSheet");
    // The whole output is compared, newline included. When the cluster is named, as in the next
    // run, there was no choice to report and the output must be empty.
    EXPECT_EQ(host.run("sheet " + folder + "/first.png").out,
              "sheet: drawing skinCluster1, the first of 2 skin clusters (name another to draw it)\n");
    EXPECT_EQ(host.run("sheet " + folder + "/second.png skinCluster2").out, "");
    EXPECT_TRUE(std::filesystem::exists(folder + "/first.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/second.png"));
}

TEST(ContactSheetTest, BadRequestsAreRefusedAndWriteNothing) {
    const std::string folder = scratchFolder("BadSheet");
    const std::string path = folder + "/sheet.png";
    struct Case {
        std::string line;
        std::string error;
        // Limb is the default, so the rows that need the ordinary scene leave the field out; the
        // last two rows name what their host lacks.
        enum { Limb, Empty, NoModule } scene = Limb;
    };
    // The 8192 x 8192 row passes the flag's range check and fails later, on the whole sheet: two
    // drawings side by side already take 16384 pixels, before the 12 more the message counts.
    const Case cases[] = {
        {"sheet", "sheet: sheet FILE.png [CLUSTER] [-columns C] [-size W H]"},
        {"sheet " + path + " skinCluster1 extra", "sheet: sheet FILE.png [CLUSTER] [-columns C] [-size W H]"},
        {"sheet " + folder + "/sheet.jpg", "must end in .png"},
        {"sheet " + path + " nosuch", "sheet: no skin cluster is named 'nosuch'"},
        {"sheet " + path + " -columns", "sheet: -columns needs a number"},
        {"sheet " + path + " -columns 0", "sheet: -columns takes whole numbers from 1 to 8192, not '0'"},
        {"sheet " + path + " -size 32 32", "sheet: -size takes whole numbers from 64 to 8192, not '32'"},
        {"sheet " + path + " -size 100", "sheet: -size needs a width and a height"},
        {"sheet " + path + " -bogus", "sheet: unknown flag '-bogus'"},
        {"sheet " + path + " -size 8192 8192", "in 2 columns make a sheet of 16396 x 17318 pixels, more than 8192 on a side"},
        {"sheet " + path, "sheet: the scene has no skin cluster", Case::Empty},
        {"sheet " + path, "sheet: the skinTint command is not loaded", Case::NoModule},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.line);
        // Each row gets a fresh host, so no row depends on what an earlier one loaded. The
        // NoModule row still has the limb scene, which leaves the absent command as the reason for
        // its refusal.
        TestHost host(row.scene != Case::NoModule);
        if (row.scene != Case::Empty) host.useLimbScene();
        const Outcome outcome = host.run(row.line);
        EXPECT_FALSE(outcome.ok);
        // Looks for a part of the message, so a row can give just the piece that matters.
        EXPECT_NE(outcome.err.find(row.error), std::string::npos) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(ContactSheetTest, ManyTilesShrinkToFitTheLargestPicture) {
    struct Case {
        int tiles, columns, expectedSide;
    };
    // In the last row 40 tiles of 200 take 8000 of 8192 pixels; 8192 / 40 would give 204, but the
    // space around the tiles needs its share. 17000 tiles can't fit even at 64, the smallest side:
    // 17000 x 64 x 64 is 69,632,000 pixels, and 8192 x 8192 is 67,108,864.
    const Case cases[] = {{3, 0, 256}, {900, 0, 256}, {1500, 0, 204}, {14000, 0, 64}, {17000, 0, 0}, {40, 40, 200}};
    for (const Case& row : cases) {
        SCOPED_TRACE(std::to_string(row.tiles) + " tiles, " + std::to_string(row.columns) + " columns");
        const int side = host::defaultTileSide(row.tiles, row.columns);
        EXPECT_EQ(side, row.expectedSide);
        // A side of 0 means that no allowed size fits, so there is no layout to check.
        if (side == 0) continue;
        const host::SheetLayout layout = host::layOutSheet(row.tiles, row.columns, side, side).value();
        EXPECT_LE(std::max(layout.width, layout.height), host::kMaxPictureSide);
        // The last row may be partly empty, hence at least as many cells as tiles, not exactly as
        // many.
        EXPECT_GE(layout.columns * layout.rows, row.tiles);
    }
}

TEST(ContactSheetTest, LabelsShowPrintableAsciiAndAreCutToFit) {
    EXPECT_EQ(host::printableText("B_Spine1"), "B_Spine1");
    // One question mark stands for a whole character, not for a byte: the two-byte and the
    // three-byte UTF-8 sequences each give one, as does the tab.
    EXPECT_EQ(host::printableText("\xC3\xA9paule\tgauche \xE2\x86\x92"), "?paule?gauche ?");
    EXPECT_EQ(host::fittedText("Bone.002", 100, 1), "Bone.002");
    const std::string cut = host::fittedText("B_Root_Pelvis_Long_Name", 60, 1);
    // Eight letters and the two dots make ten cells, so the dots are counted within the 60 pixels,
    // not added after the cut.
    EXPECT_EQ(cut, "B_Root_P..");
    EXPECT_LE(host::textWidth(cut, 1), 60);
    // Five pixels are too few for even a cut label, and the result is empty, not text that runs
    // over.
    EXPECT_EQ(host::fittedText("elbow", 5, 1), "");
}

}  // namespace
}  // namespace skintest
