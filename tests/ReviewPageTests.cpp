// The review page's data: weights read back from the command's colours,
// the page's encoding read back by an independent decoder, hostile names,
// and the page gathered from a scene through the command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/FileText.h"
#include "formats/reviewpage/ReviewPage.h"
#include "formats/reviewpage/ReviewPageData.h"
#include "scene/ColorEncoding.h"
#include "scene/Scene.h"
#include "shell/ReviewPageFile.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// ---- Weights from colours ------------------------------------------------

TEST(TintedWeightsTest, TheRampsColoursGiveBackTheirWeights) {
    struct Row {
        MColor colour;
        bool onRamp;
        float weight;
        bool negative;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {MColor(1, 0.25f, 0, 1), true, 0.75f, false},
        {MColor(1, 0, 0, 1), true, 1.0f, false},
        {MColor(1, -0.2f, 0, 1), true, 1.2f, false},   // above 1: the colour is not clamped
        {MColor(1, 1, 0, 1), true, 0.0f, false},       // too small for a float's 1 - w, still coloured
        {MColor(1, -kInfinity, 0, 1), true, kInfinity, false},
        {MColor(0.75f, 0, 1, 1), true, -0.25f, true},
        {MColor(-0.5f, 0, 1, 1), true, -1.5f, true},   // below -1
        {MColor(1, 0, 1, 1), true, 0.0f, true},
        {MColor(0.6f, 0.6f, 0.6f, 1), false, 0, false},  // a grey: not the command's
        {MColor(1, 0.5f, 0, 0.5f), false, 0, false},   // the ramp's alpha is 1
        {MColor(1, 1.5f, 0, 1), false, 0, false},      // red would need a negative weight
        {MColor(1.5f, 0, 1, 1), false, 0, false},      // blue would need a positive one
        {MColor(1, nan, 0, 1), false, 0, false},
        {MColor(0.5f, 0.5f, 1, 1), false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.colour.r << " " << row.colour.g << " " << row.colour.b << " " << row.colour.a);
        host::Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        mesh.setColor(1, row.colour);
        const auto weights = host::tintedWeights(mesh);
        ASSERT_EQ(weights.ok(), row.onRamp);
        if (!row.onRamp) {
            EXPECT_NE(weights.error().message.find("vertex 1"), std::string::npos) << weights.error().message;
            continue;
        }
        ASSERT_EQ(weights->size(), 1u);  // uncoloured vertices have no weight
        EXPECT_EQ(weights->front().vertex, 1);
        EXPECT_FLOAT_EQ(weights->front().weight, row.weight);
        EXPECT_EQ(weights->front().negative, row.negative);
    }
}

// ---- The page, read back -------------------------------------------------

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return {};
    const std::size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string() : text.substr(start + open.size(), end - start - open.size());
}

std::vector<std::uint8_t> fromBase64(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        int value = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
                  : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
        if (value < 0) continue;  // padding
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    return bytes;
}

struct Page {
    std::string html;
    nlohmann::json manifest;
    std::vector<std::uint8_t> data;

    const std::uint8_t* at(const nlohmann::json& place) const { return data.data() + place[0].get<std::size_t>(); }
    std::size_t length(const nlohmann::json& place) const { return place[1].get<std::size_t>(); }
};

Page readBack(const host::ReviewPageContent& content) {
    const auto written = host::writeReviewPage(content);
    EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().message);
    Page page;
    if (!written) return page;
    page.html = written.value();
    page.manifest = nlohmann::json::parse(
        between(page.html, "<script type=\"application/json\" id=\"skintint-manifest\">", "</script>"));
    page.data = fromBase64(between(page.html, "<script type=\"text/plain\" id=\"skintint-data\">", "</script>"));
    return page;
}

std::uint32_t little32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

host::ReviewMesh triangleMesh() {
    host::ReviewMesh mesh;
    mesh.name = "|arm|armShape";
    mesh.points = {{0.5f, -1.25f, 3e-8f}, {1e20f, 2, 3}, {-0.0f, 7, -8}, {4, 5, 6}};
    mesh.triangles = {0, 1, 2, 2, 1, 3};
    return mesh;
}

TEST(ReviewPageTest, PointsTrianglesAndColoursArriveAsWritten) {
    host::ReviewPageContent content;
    content.fileName = "arm.html";
    content.written = "2025-01-31 14:05 UTC";
    content.meshes.push_back(triangleMesh());
    content.meshes[0].colours = {255, 0, 0, 255, 0, 0, 0, 0, 1, 2, 3, 255, 153, 153, 153, 255};
    const Page page = readBack(content);
    ASSERT_FALSE(page.manifest.is_null());

    EXPECT_EQ(page.manifest["file"], "arm.html");
    EXPECT_EQ(page.manifest["written"], "2025-01-31 14:05 UTC");
    EXPECT_EQ(page.manifest["weightSteps"], host::kReviewWeightSteps);
    const auto& mesh = page.manifest["meshes"][0];
    EXPECT_EQ(mesh["name"], "|arm|armShape");
    ASSERT_EQ(page.length(mesh["points"]), 4u * 12);
    for (std::size_t i = 0; i < 12; ++i) {
        const std::uint32_t bits = little32(page.at(mesh["points"]) + i * 4);
        float value;
        std::memcpy(&value, &bits, 4);
        const host::Point3& p = content.meshes[0].points[i / 3];
        EXPECT_EQ(std::signbit(value), std::signbit((&p.x)[i % 3]));
        EXPECT_EQ(value, (&p.x)[i % 3]) << "coordinate " << i;
    }
    ASSERT_EQ(page.length(mesh["triangles"]), 6u * 4);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(little32(page.at(mesh["triangles"]) + i * 4), content.meshes[0].triangles[i]);
    ASSERT_EQ(page.length(mesh["colours"]), 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(page.at(mesh["colours"]), page.at(mesh["colours"]) + 16), content.meshes[0].colours);
    // Every section starts where the page can read it as a typed array.
    for (const char* part : {"points", "triangles", "colours"}) EXPECT_EQ(mesh[part][0].get<std::size_t>() % 4, 0u) << part;
}

TEST(ReviewPageTest, TheUpDirectionArrivesAsAUnitVectorOrAsYUp) {
    struct Row {
        host::Point3 up;
        double x, y, z;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = std::numeric_limits<float>::max();
    const Row rows[] = {
        {{0, 1, 0}, 0, 1, 0},
        {{0, 0, 1}, 0, 0, 1},
        {{0, 0, -2.5f}, 0, 0, -1},
        {{3, 4, 0}, 0.6, 0.8, 0},
        {{0, -1, 0}, 0, -1, 0},
        {{largest, largest, 0}, std::sqrt(0.5), std::sqrt(0.5), 0},  // its length is past float range
        {{1e-40f, 0, 0}, 1, 0, 0},                                     // subnormal, still a direction
        {{0, 0, 0}, 0, 1, 0},                                          // no direction: y up, as pictures take it
        {{nan, 1, 0}, 0, 1, 0},
        {{kInfinity, 0, 0}, 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.up.x << " " << row.up.y << " " << row.up.z);
        host::ReviewPageContent content;
        content.meshes.push_back(triangleMesh());
        content.up = row.up;
        const Page page = readBack(content);
        ASSERT_FALSE(page.manifest.is_null());
        const auto& up = page.manifest["up"];
        ASSERT_TRUE(up.is_array() && up.size() == 3 && up[0].is_number() && up[1].is_number() && up[2].is_number()) << up;
        EXPECT_NEAR(up[0].get<double>(), row.x, 1e-12);
        EXPECT_NEAR(up[1].get<double>(), row.y, 1e-12);
        EXPECT_NEAR(up[2].get<double>(), row.z, 1e-12);
    }
}

// The display byte of a channel of the command's colour for weight w.
int moduleChannel(float w) { return host::colorByte(w > 0 ? 1.0f - w : 1.0f + w); }
// The same channel as the page makes it from a weight code (ReviewPage.js).
int pageChannel(int code) {
    const double w = static_cast<double>(code) / host::kReviewWeightSteps;
    const double channel = code > 0 ? 1 - w : 1 + w;
    return channel <= 0 ? 0 : channel >= 1 ? 255 : static_cast<int>(std::floor(channel * 255 + 0.5));
}

TEST(ReviewPageTest, WeightsArriveAtTheirVerticesWithinAnEightBitStepOfTheCommandsColours) {
    host::ReviewPageContent content;
    host::ReviewMesh mesh;
    mesh.name = "|grid";
    mesh.points.resize(40000);
    content.meshes.push_back(mesh);
    // Gaps of one, 2 and 3 LEB128 bytes between the vertices; weights
    // across the ramp, on the rounding edges of 8-bit steps, beyond +-1
    // and too small for the page's steps.
    const std::vector<int> vertices = {0, 1, 2, 3, 200, 201, 20000, 20001, 20002, 20003, 20004, 20005, 30000, 39999};
    const std::vector<float> weights = {1.0f, 0.5f, 1.0f / 510, 0.3333f, 0.0001f, 1.2f, 250.0f, kInfinity,
                                        -0.25f, -1.0f, -1.5f, -0.0001f, 0.0f, -0.0f};
    host::ReviewCluster cluster;
    cluster.name = "skinCluster1";
    host::ReviewJoint joint;
    joint.name = "elbow";
    joint.path = "|shoulder|elbow";
    for (std::size_t i = 0; i < vertices.size(); ++i)
        joint.weights.push_back({vertices[i], weights[i], std::signbit(weights[i])});
    cluster.joints.push_back(joint);
    content.clusters.push_back(cluster);

    const Page page = readBack(content);
    ASSERT_FALSE(page.manifest.is_null());
    const auto& shown = page.manifest["clusters"][0]["joints"][0];
    EXPECT_EQ(shown["name"], "elbow");
    EXPECT_EQ(shown["path"], "|shoulder|elbow");
    ASSERT_EQ(shown["count"], vertices.size());
    const std::uint8_t* gaps = page.at(shown["indices"]);
    const std::uint8_t* gapsEnd = gaps + page.length(shown["indices"]);
    const std::uint8_t* values = page.at(shown["values"]);
    int vertex = -1;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << vertices[i] << ", weight " << weights[i]);
        std::uint32_t gap = 0;
        int shift = 0;
        for (std::uint8_t byte = 0x80; byte & 0x80; shift += 7) {
            ASSERT_LT(gaps, gapsEnd);
            byte = *gaps++;
            gap |= std::uint32_t(byte & 0x7f) << shift;
        }
        vertex += static_cast<int>(gap) + 1;
        EXPECT_EQ(vertex, vertices[i]);
        const auto code = static_cast<std::int16_t>(values[i * 2] | values[i * 2 + 1] << 8);
        EXPECT_NE(code, 0);  // 0 is "no weight" in the page
        EXPECT_EQ(code < 0, std::signbit(weights[i]));
        EXPECT_LE(std::abs(pageChannel(code) - moduleChannel(weights[i])), 1);
        if (std::fabs(weights[i]) < 7.9f && std::fabs(weights[i]) * host::kReviewWeightSteps >= 1) {
            EXPECT_LE(std::fabs(static_cast<double>(code) / host::kReviewWeightSteps - weights[i]),
                      0.5 / host::kReviewWeightSteps);
        }
    }
    EXPECT_EQ(gaps, gapsEnd);
    EXPECT_EQ(static_cast<std::int16_t>(values[7 * 2] | values[7 * 2 + 1] << 8), 32767);  // infinity saturates
}

TEST(ReviewPageTest, HostileNamesStayTextInTheData) {
    const std::string hostile = "</script><script>alert(1)</script><!-- \"'&amp; \xe2\x80\xa8";
    host::ReviewPageContent content;
    content.fileName = "<b onmouseover=\"alert(1)\">'x'</b>&.html";
    content.meshes.push_back(triangleMesh());
    content.meshes[0].name = hostile;
    host::ReviewCluster cluster;
    cluster.name = "bad\xff\xfe";  // not UTF-8
    cluster.joints.push_back({hostile, "|" + hostile, true, {}});
    content.clusters.push_back(cluster);

    const Page page = readBack(content);
    ASSERT_FALSE(page.manifest.is_null());
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = page.html.find(what); at != std::string::npos; at = page.html.find(what, at + 1)) ++n;
        return n;
    };
    // The page's own three script elements and nothing more; no markup from names.
    EXPECT_EQ(count("<script"), 3u);
    EXPECT_EQ(count("</script"), 3u);
    EXPECT_EQ(count("<b "), 0u);
    EXPECT_EQ(count("</b>"), 0u);
    EXPECT_EQ(count("<!--"), 0u);
    EXPECT_NE(page.html.find("<title>&lt;b onmouseover=&quot;alert(1)&quot;&gt;&#39;x&#39;&lt;/b&gt;&amp;.html - "),
              std::string::npos);
    // Read as data, the names are what they were (text that is not UTF-8 made readable).
    EXPECT_EQ(page.manifest["file"], content.fileName);
    EXPECT_EQ(page.manifest["meshes"][0]["name"], hostile);
    EXPECT_EQ(page.manifest["clusters"][0]["joints"][0]["name"], hostile);
    EXPECT_EQ(page.manifest["clusters"][0]["name"], "bad\xef\xbf\xbd\xef\xbf\xbd");
    // The policy lets only the page's own script and style run.
    const std::string policy = between(page.html, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    EXPECT_EQ(policy.rfind("default-src 'none'; script-src 'sha256-", 0), 0u) << policy;
}

TEST(ReviewPageTest, ContentThatDoesNotHoldTogetherIsRefused) {
    struct Row {
        const char* what;
        void (*spoil)(host::ReviewPageContent&);
        const char* message;
    };
    const Row rows[] = {
        {"a corner past the points", [](host::ReviewPageContent& c) { c.meshes[0].triangles[4] = 4; }, "names point 4 of 4"},
        {"a triangle short of a corner", [](host::ReviewPageContent& c) { c.meshes[0].triangles.pop_back(); }, "three corners"},
        {"colours for too few points", [](host::ReviewPageContent& c) { c.meshes[0].colours.assign(12, 0); }, "four bytes"},
        {"a cluster without its mesh", [](host::ReviewPageContent& c) { c.clusters[0].mesh = 1; }, "its mesh"},
        {"weights out of order", [](host::ReviewPageContent& c) { c.clusters[0].joints[0].weights[1].vertex = 0; }, "out of order"},
        {"a weight past the mesh", [](host::ReviewPageContent& c) { c.clusters[0].joints[0].weights[1].vertex = 4; }, "past the mesh"},
        {"a weight on the wrong side", [](host::ReviewPageContent& c) { c.clusters[0].joints[0].weights[0].negative = true; },
         "side of the ramp"},
        {"weights of a joint the command cannot name",
         [](host::ReviewPageContent& c) { c.clusters[0].joints[0].nameable = false; }, "cannot show"},
        {"weights in a cluster the command cannot show",
         [](host::ReviewPageContent& c) { c.clusters[0].unavailable = "named like an earlier one"; }, "cannot show"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host::ReviewPageContent content;
        content.meshes.push_back(triangleMesh());
        host::ReviewCluster cluster;
        cluster.name = "skinCluster1";
        cluster.joints.push_back({"elbow", "|elbow", true, {{0, 0.5f, false}, {2, -0.5f, true}}});
        content.clusters.push_back(cluster);
        ASSERT_TRUE(host::writeReviewPage(content).ok());
        row.spoil(content);
        const auto page = host::writeReviewPage(content);
        ASSERT_FALSE(page.ok());
        EXPECT_NE(page.error().message.find(row.message), std::string::npos) << page.error().message;
    }
}

// ---- The page of a scene, through the command ------------------------------

const host::ReviewJoint& jointOf(const host::ReviewPageContent& content, const std::string& cluster, std::size_t index) {
    for (const host::ReviewCluster& c : content.clusters)
        if (c.name == cluster) return c.joints.at(index);
    throw std::runtime_error("no cluster " + cluster);
}

TEST(ReviewPageFileTest, EveryJointHasTheWeightsTheCommandShows) {
    TestHost host;
    host.useLimbScene();
    host.must("select leg");
    const auto colours = host.colors("armShape");
    auto content = host::gatherReviewPage(host.host(), "limb.html", "today");
    ASSERT_TRUE(content.ok()) << content.error().message;

    ASSERT_EQ(content->meshes.size(), 2u);
    EXPECT_EQ(content->meshes[0].name, "|arm|armShape");
    EXPECT_EQ(content->meshes[1].name, "|leg|legShape");
    // As saved: only vertex 6 of the arm has a colour, kPreset as bytes.
    ASSERT_EQ(content->meshes[0].colours.size(), 8u * 4);
    const std::vector<std::uint8_t> preset(content->meshes[0].colours.begin() + 24, content->meshes[0].colours.begin() + 28);
    EXPECT_EQ(preset, (std::vector<std::uint8_t>{26, 51, 77, 255}));
    EXPECT_EQ(content->meshes[0].colours[3], 0);
    EXPECT_TRUE(content->meshes[1].colours.empty());

    ASSERT_EQ(content->clusters.size(), 2u);
    EXPECT_EQ(content->clusters[0].mesh, 0u);
    EXPECT_EQ(content->clusters[1].mesh, 1u);
    const host::ReviewJoint& elbow = jointOf(content.value(), "skinCluster1", 1);
    EXPECT_EQ(elbow.path, "|shoulder|elbow");
    // Elbow's weights on the arm, the one above 1 kept; vertices 5 and 6 have none.
    const std::vector<std::pair<int, float>> expected = {{0, 1.0f}, {1, 0.5f}, {2, 1.2f}, {3, -0.25f}, {4, -1.0f}, {7, 0.001f}};
    ASSERT_EQ(elbow.weights.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elbow.weights[i].vertex, expected[i].first);
        EXPECT_NEAR(elbow.weights[i].weight, expected[i].second, 1e-6);
        EXPECT_EQ(elbow.weights[i].negative, expected[i].second < 0);
    }
    // skinCluster2: hip, |hip|elbow, then |shoulder|elbow, whose name is taken.
    EXPECT_TRUE(jointOf(content.value(), "skinCluster2", 1).nameable);
    EXPECT_FALSE(jointOf(content.value(), "skinCluster2", 2).nameable);
    EXPECT_TRUE(jointOf(content.value(), "skinCluster2", 2).weights.empty());
    EXPECT_EQ(jointOf(content.value(), "skinCluster2", 2).path, "|shoulder|elbow");

    EXPECT_EQ(host.colors("armShape"), colours);
    EXPECT_EQ(host.run("ls -sl").out, "|leg  transform\n");
}

TEST(ReviewPageFileTest, ThePageStandsOnTheScenesUpDirection) {
    TestHost host;
    host.useLimbScene();
    auto content = host::gatherReviewPage(host.host(), "limb.html", "today");
    ASSERT_TRUE(content.ok()) << content.error().message;
    EXPECT_EQ(content->up.x, 0.0f);
    EXPECT_EQ(content->up.y, 1.0f);
    EXPECT_EQ(content->up.z, 0.0f);

    host.scene().setUpDirection({0, 0, 1});
    content = host::gatherReviewPage(host.host(), "limb.html", "today");
    ASSERT_TRUE(content.ok()) << content.error().message;
    EXPECT_EQ(content->up.x, 0.0f);
    EXPECT_EQ(content->up.y, 0.0f);
    EXPECT_EQ(content->up.z, 1.0f);
}

TEST(ReviewPageFileTest, AClusterNamedLikeAnEarlierOneIsListedWithoutWeights) {
    TestHost host;
    host.useLimbScene();
    host::Scene& scene = host.scene();
    auto* legShape = scene.find("legShape").value()->asMesh();
    auto* hip = scene.find("hip").value()->asDag();
    scene.addSkinCluster("skinCluster1", legShape, {hip},
                         std::move(host::SkinWeights::fromEntries(4, 1, {{0, 0, 1.0f}}).value()));
    auto content = host::gatherReviewPage(host.host(), "limb.html", "today");
    ASSERT_TRUE(content.ok()) << content.error().message;
    ASSERT_EQ(content->clusters.size(), 3u);
    EXPECT_TRUE(content->clusters[0].unavailable.empty());
    EXPECT_NE(content->clusters[2].unavailable.find("earlier skin cluster"), std::string::npos);
    ASSERT_EQ(content->clusters[2].joints.size(), 1u);
    EXPECT_TRUE(content->clusters[2].joints[0].weights.empty());
    EXPECT_TRUE(host::writeReviewPage(content.value()).ok());
}

TEST(ReviewPageFileTest, SaveWritesThePageOrSaysWhyNot) {
    const std::string folder = scratchFolder("ReviewPageSave");
    const std::string page = (std::filesystem::u8path(folder) / "limb.HTML").u8string();
    {
        TestHost host;
        host.useLimbScene();
        host.must("save \"" + page + "\"");
        auto text = host::readFileText(page);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(text->rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_NE(text->find("\"file\":\"limb.HTML\""), std::string::npos);
    }
    {
        TestHost withoutModule(false);
        withoutModule.useLimbScene();
        const Outcome refused = withoutModule.run("save \"" + folder + "/other.html\"");
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.err.find("cannot save '" + folder + "/other.html': the skinTint command is not loaded"),
                  std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(folder) / "other.html"));
    }
    {
        TestHost empty;
        const Outcome refused = empty.run("save \"" + folder + "/empty.html\"");
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.err.find("the scene has no mesh to show"), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace skintest
