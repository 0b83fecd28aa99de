// The review page's data: the page's encoding read back by an independent
// decoder, hostile names, and the page of a scene, its weights checked
// against the colours the command itself gives; after a compare, the
// changes it found.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/SkinHost.h"
#include "base/FileText.h"
#include "files/SceneFiles.h"
#include "formats/reviewpage/ReviewPage.h"
#include "formats/reviewpage/ReviewPageData.h"
#include "scene/ColorEncoding.h"
#include "scene/Scene.h"
#include "scene/ViewConventions.h"
#include "support/SkinVersions.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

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

Page parsePage(const std::string& html) {
    Page page;
    page.html = html;
    page.manifest = nlohmann::json::parse(
        between(page.html, "<script type=\"application/json\" id=\"skintint-manifest\">", "</script>"));
    page.data = fromBase64(between(page.html, "<script type=\"text/plain\" id=\"skintint-data\">", "</script>"));
    return page;
}

Page readBack(const host::ReviewPageContent& content) {
    const auto written = host::writeReviewPage(content);
    EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().message);
    return written ? parsePage(written.value()) : Page();
}

std::uint32_t little32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The float32 numbers of a section.
std::vector<float> floatsOf(const Page& page, const nlohmann::json& place) {
    std::vector<float> values(page.length(place) / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t bits = little32(page.at(place) + i * 4);
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    return values;
}

// LEB128 numbers of a section, read one by one, failing the test on one
// that runs past the section's end.
class Varints {
public:
    Varints(const Page& page, const nlohmann::json& place) : at_(page.at(place)), end_(at_ + page.length(place)) {}
    std::uint64_t next() {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            if (at_ == end_) {
                ADD_FAILURE() << "a number runs past its section";
                return 0;
            }
            const std::uint8_t byte = *at_++;
            value |= std::uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return value;
        }
    }
    bool done() const { return at_ == end_; }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

// The vertices of a runs section: (skipped, taken) pairs.
std::vector<int> verticesOfRuns(const Page& page, const nlohmann::json& place) {
    std::vector<int> vertices;
    Varints runs(page, place);
    int next = 0;
    while (!runs.done()) {
        next += static_cast<int>(runs.next());
        const auto taken = static_cast<int>(runs.next());
        for (int k = 0; k < taken; ++k) vertices.push_back(next++);
    }
    return vertices;
}

host::ReviewMesh triangleMesh() {
    host::ReviewMesh mesh;
    mesh.name = "|arm|armShape";
    mesh.points = {{0.5f, -1.25f, 3e-8f}, {1e20f, 2, 3}, {-0.0f, 7, -8}, {4, 5, 6}};
    mesh.faceStarts = {0, 3, 6};
    mesh.faceVertices = {0, 1, 2, 2, 1, 3};
    return mesh;
}

TEST(ReviewPageTest, PointsFacesAndColoursArriveAsWritten) {
    host::ReviewPageContent content;
    content.fileName = "arm.html";
    content.written = "2025-01-31 14:05 UTC";
    host::ReviewMesh mesh = triangleMesh();
    // Faces of 3, 3, 4, 1 and 5 corners, steps down and up, one of them
    // past the 2^14 that two LEB128 bytes hold.
    mesh.points.resize(40000);
    mesh.faceStarts = {0, 3, 6, 10, 11, 16};
    mesh.faceVertices = {0, 1, 2, 2, 1, 3, 39999, 3, 20000, 20001, 7, 8, 9, 10, 11, 0};
    mesh.colours.assign(mesh.points.size() * 4, 0);
    for (int v : {0, 1, 2, 5, 39999}) {
        const auto byte = static_cast<std::uint8_t>(v);
        std::uint8_t* c = &mesh.colours[static_cast<std::size_t>(v) * 4];
        c[0] = byte, c[1] = static_cast<std::uint8_t>(byte + 1), c[2] = 255, c[3] = 255;
    }
    content.meshes.push_back(mesh);
    const Page page = readBack(content);
    ASSERT_FALSE(page.manifest.is_null());

    EXPECT_EQ(page.manifest["file"], "arm.html");
    EXPECT_EQ(page.manifest["written"], "2025-01-31 14:05 UTC");
    EXPECT_EQ(page.manifest["weightSteps"], host::kReviewWeightSteps);
    const auto& shown = page.manifest["meshes"][0];
    EXPECT_EQ(shown["name"], "|arm|armShape");
    EXPECT_EQ(shown["vertexCount"], mesh.points.size());
    const std::vector<float> coordinates = floatsOf(page, shown["points"]);
    ASSERT_EQ(coordinates.size(), mesh.points.size() * 3);
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
        const float value = coordinates[i];
        const host::Point3& p = mesh.points[i / 3];
        EXPECT_EQ(std::signbit(value), std::signbit((&p.x)[i % 3]));
        EXPECT_EQ(value, (&p.x)[i % 3]) << "coordinate " << i;
    }

    // The faces: their sizes in runs, their corners as zigzagged steps.
    EXPECT_EQ(shown["faceCount"], 5);
    EXPECT_EQ(shown["cornerCount"], mesh.faceVertices.size());
    EXPECT_EQ(shown["triangleCount"], 1 + 1 + 2 + 0 + 3);
    std::vector<int> starts = {0};
    Varints runs(page, shown["faceRuns"]);
    while (!runs.done()) {
        const std::uint64_t faces = runs.next(), corners = runs.next();
        for (std::uint64_t f = 0; f < faces; ++f) starts.push_back(starts.back() + static_cast<int>(corners));
    }
    EXPECT_EQ(starts, mesh.faceStarts);
    std::vector<int> corners;
    Varints steps(page, shown["corners"]);
    for (std::int64_t corner = 0; !steps.done();) {
        const std::uint64_t zigzag = steps.next();
        corner += zigzag & 1 ? -static_cast<std::int64_t>(zigzag / 2) - 1 : static_cast<std::int64_t>(zigzag / 2);
        corners.push_back(static_cast<int>(corner));
    }
    EXPECT_EQ(corners, mesh.faceVertices);

    // The colours: the coloured vertices as runs, three bytes each.
    const auto& colours = shown["colours"];
    ASSERT_TRUE(colours.is_object()) << colours;
    EXPECT_EQ(colours["count"], 5);
    const std::vector<int> coloured = verticesOfRuns(page, colours["runs"]);
    EXPECT_EQ(coloured, (std::vector<int>{0, 1, 2, 5, 39999}));
    ASSERT_EQ(page.length(colours["rgb"]), coloured.size() * 3);
    for (std::size_t i = 0; i < coloured.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << coloured[i]);
        const std::uint8_t* rgb = page.at(colours["rgb"]) + i * 3;
        EXPECT_EQ(std::vector<std::uint8_t>(rgb, rgb + 3),
                  std::vector<std::uint8_t>(&mesh.colours[static_cast<std::size_t>(coloured[i]) * 4],
                                            &mesh.colours[static_cast<std::size_t>(coloured[i]) * 4] + 3));
    }
    // Every section starts where the page can read it as a typed array.
    for (const char* part : {"points", "faceRuns", "corners"}) EXPECT_EQ(shown[part][0].get<std::size_t>() % 4, 0u) << part;
    for (const char* part : {"runs", "rgb"}) EXPECT_EQ(colours[part][0].get<std::size_t>() % 4, 0u) << part;
}

TEST(ReviewPageTest, AMeshWithoutColoursHasNone) {
    host::ReviewPageContent content;
    content.meshes.push_back(triangleMesh());
    const Page page = readBack(content);
    ASSERT_FALSE(page.manifest.is_null());
    EXPECT_TRUE(page.manifest["meshes"][0]["colours"].is_null());
}

// The page frames and lights its first view with the numbers pictures use.
TEST(ReviewPageTest, TheViewArrivesWithThePicturesCameraLightAndLegend) {
    host::ReviewPageContent content;
    content.meshes.push_back(triangleMesh());
    const Page page = readBack(content);
    ASSERT_FALSE(page.manifest.is_null());
    const auto& view = page.manifest["view"];
    EXPECT_EQ(view["azimuth"], host::kViewAzimuth);
    EXPECT_EQ(view["elevation"], host::kViewElevation);
    EXPECT_EQ(view["fill"], host::kViewFill);
    EXPECT_EQ(view["halfAngle"], host::kViewHalfAngle);
    EXPECT_FLOAT_EQ(view["ambientLight"].get<float>(), host::kAmbientLight);
    EXPECT_FLOAT_EQ(view["keyLight"].get<float>(), host::kKeyLight);
    EXPECT_FLOAT_EQ(view["headLight"].get<float>(), host::kHeadLight);
    EXPECT_EQ(host::colorByte(view["uncoloured"].get<float>()), host::colorByte(host::kUncoloredColor.r));
    // The key light's direction, as a unit vector.
    const double* toward = host::kKeyLightToward;
    const double length = std::sqrt(toward[0] * toward[0] + toward[1] * toward[1] + toward[2] * toward[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(view["keyLightToward"][k].get<double>(), toward[k] / length, 1e-12);
    const auto& legend = view["legend"];
    EXPECT_EQ(legend["unitSide"], host::kLegendUnitSide);
    EXPECT_EQ(legend["labelDots"], host::kLegendLabelDots);
    ASSERT_EQ(legend["spacings"].size(), std::size(host::kLegendSpacings));
    for (std::size_t i = 0; i < std::size(host::kLegendSpacings); ++i) {
        SCOPED_TRACE(i);
        const host::LegendSpacing& expected = host::kLegendSpacings[i];
        const auto& row = legend["spacings"][i];
        EXPECT_EQ(row["belowSide"], expected.belowSide);
        EXPECT_EQ(row["scaled"], expected.scaled);
        EXPECT_EQ(row["outerMargin"], expected.outerMargin);
        EXPECT_EQ(row["margin"], expected.margin);
        EXPECT_EQ(row["barHeight"], expected.barHeight);
        EXPECT_EQ(row["labelGap"], expected.labelGap);
    }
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
    // Runs of one to six vertices after skips of none and of one, 2 and 3
    // LEB128 bytes; weights across the ramp, on the rounding edges of
    // 8-bit steps, beyond +-1 and too small for the page's steps.
    const std::vector<int> vertices = {0, 1, 2, 3, 200, 201, 20000, 20001, 20002, 20003, 20004, 20005, 30000, 39999};
    const std::vector<float> weights = {1.0f, 0.5f, 1.0f / 510, 0.3333f, 0.0001f, 1.2f, 250.0f, kInfinity,
                                        -0.25f, -1.0f, -1.5f, -0.0001f, 1e-30f, -1e-30f};
    host::ReviewCluster cluster;
    cluster.name = "skinCluster1";
    host::ReviewJoint joint;
    joint.name = "elbow";
    joint.path = "|shoulder|elbow";
    for (std::size_t i = 0; i < vertices.size(); ++i)
        joint.weights.push_back({vertices[i], weights[i]});
    cluster.joints.push_back(joint);
    content.clusters.push_back(cluster);

    const Page page = readBack(content);
    ASSERT_FALSE(page.manifest.is_null());
    const auto& shown = page.manifest["clusters"][0]["joints"][0];
    EXPECT_EQ(shown["name"], "elbow");
    EXPECT_EQ(shown["path"], "|shoulder|elbow");
    ASSERT_EQ(shown["count"], vertices.size());
    EXPECT_EQ(verticesOfRuns(page, shown["runs"]), vertices);
    ASSERT_EQ(page.length(shown["values"]), vertices.size() * 2);
    const std::uint8_t* values = page.at(shown["values"]);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << vertices[i] << ", weight " << weights[i]);
        const auto code = static_cast<std::int16_t>(values[i * 2] | values[i * 2 + 1] << 8);
        EXPECT_NE(code, 0);  // 0 is "no weight" in the page
        EXPECT_EQ(code < 0, std::signbit(weights[i]));
        EXPECT_LE(std::abs(pageChannel(code) - moduleChannel(weights[i])), 1);
        if (std::fabs(weights[i]) < 7.9f && std::fabs(weights[i]) * host::kReviewWeightSteps >= 1) {
            EXPECT_LE(std::fabs(static_cast<double>(code) / host::kReviewWeightSteps - weights[i]),
                      0.5 / host::kReviewWeightSteps);
        }
    }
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
    cluster.joints.push_back({hostile, "|" + hostile, 0, true, {}});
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

// Gives the first cluster a comparison in which its first joint changed so.
host::InfluenceChange& changeOfElbow(host::ReviewPageContent& content, std::vector<host::VertexChange> changes) {
    host::ClusterComparison& comparison = content.clusters[0].changes.emplace();
    host::InfluenceChange& joint = comparison.influences.emplace_back();
    joint.joint = "elbow";
    joint.afterInfluence = 0;
    joint.changes = std::move(changes);
    return joint;
}

TEST(ReviewPageTest, ContentThatDoesNotHoldTogetherIsRefused) {
    struct Row {
        const char* what;
        void (*spoil)(host::ReviewPageContent&);
        const char* message;
    };
    const Row rows[] = {
        {"a corner past the points", [](host::ReviewPageContent& c) { c.meshes[0].faceVertices[4] = 4; }, "names point 4 of 4"},
        {"a negative corner", [](host::ReviewPageContent& c) { c.meshes[0].faceVertices[0] = -1; }, "names point -1"},
        {"faces short of their corners", [](host::ReviewPageContent& c) { c.meshes[0].faceVertices.pop_back(); },
         "do not span their corners"},
        {"faces that start past 0", [](host::ReviewPageContent& c) { c.meshes[0].faceStarts = {1, 3, 6}; },
         "do not span their corners"},
        {"no face starts at all", [](host::ReviewPageContent& c) { c.meshes[0].faceStarts.clear(); },
         "do not span their corners"},
        {"a face that ends before it starts", [](host::ReviewPageContent& c) { c.meshes[0].faceStarts = {0, 4, 3, 6}; },
         "ends before it starts"},
        {"colours for too few points", [](host::ReviewPageContent& c) { c.meshes[0].colours.assign(12, 0); }, "four bytes"},
        {"a cluster without its mesh", [](host::ReviewPageContent& c) { c.clusters[0].mesh = 1; }, "its mesh"},
        {"weights out of order", [](host::ReviewPageContent& c) { c.clusters[0].joints[0].weights[1].vertex = 0; }, "out of order"},
        {"a weight past the mesh", [](host::ReviewPageContent& c) { c.clusters[0].joints[0].weights[1].vertex = 4; }, "past the mesh"},
        {"a weight of 0, which the command does not show",
         [](host::ReviewPageContent& c) { c.clusters[0].joints[0].weights[0].weight = -0.0f; }, "is 0 or not a number"},
        {"a weight that is not a number", [](host::ReviewPageContent& c) {
             c.clusters[0].joints[0].weights[0].weight = std::numeric_limits<float>::quiet_NaN();
         }, "is 0 or not a number"},
        {"a negative node number", [](host::ReviewPageContent& c) { c.clusters[0].joints[0].node = -1; }, "node number"},
        {"changes out of order", [](host::ReviewPageContent& c) { changeOfElbow(c, {{2, 0, 1}, {1, 0, 1}}); }, "out of order"},
        {"a change past the mesh", [](host::ReviewPageContent& c) { changeOfElbow(c, {{4, 0, 1}}); }, "past the mesh"},
        {"changes of an influence the cluster has not",
         [](host::ReviewPageContent& c) { changeOfElbow(c, {{1, 0, 1}}).afterInfluence = 1; }, "influence 1 of 1"},
        {"changes of a removed joint that name an influence", [](host::ReviewPageContent& c) {
             changeOfElbow(c, {{1, 0, 1}}).presence = host::InfluenceChange::Presence::OnlyBefore;
         }, "influence 0 of 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host::ReviewPageContent content;
        content.meshes.push_back(triangleMesh());
        host::ReviewCluster cluster;
        cluster.name = "skinCluster1";
        cluster.joints.push_back({"elbow", "|elbow", 0, true, {{0, 0.5f}, {2, -0.5f}}});
        content.clusters.push_back(cluster);
        ASSERT_TRUE(host::writeReviewPage(content).ok());
        row.spoil(content);
        const auto page = host::writeReviewPage(content);
        ASSERT_FALSE(page.ok());
        EXPECT_NE(page.error().message.find(row.message), std::string::npos) << page.error().message;
    }
}

// ---- The page of a scene -------------------------------------------------

const host::ReviewJoint& jointOf(const host::ReviewPageContent& content, const std::string& cluster, std::size_t index) {
    for (const host::ReviewCluster& c : content.clusters)
        if (c.name == cluster) return c.joints.at(index);
    throw std::runtime_error("no cluster " + cluster);
}

// The weights the command shows for a joint, read back from the colours
// it gives the cluster's mesh, cleared first, in global mode: red
// (1, 1 - w, 0) for w > 0, blue (1 + w, 0, 1) for w < 0.
std::map<int, float> commandWeights(const std::string& mesh, const std::string& cluster, const std::string& joint) {
    TestHost fresh;
    fresh.useLimbScene();
    fresh.scene().find(mesh).value()->asMesh()->mesh().clearColors();
    fresh.must("select " + mesh);
    fresh.must("skinTint " + cluster + " " + joint);
    std::map<int, float> weights;
    for (const auto& [vertex, c] : fresh.colors(mesh)) {
        EXPECT_EQ(c.a, 1.0f) << "vertex " << vertex;
        weights[vertex] = c.b == 0.0f ? 1.0f - c.g : c.r - 1.0f;
    }
    return weights;
}

TEST(ReviewPageDataTest, EveryJointHasTheWeightsTheCommandShows) {
    // One host at a time: this one goes before the command is run afresh for each joint.
    std::optional<TestHost> running(std::in_place);
    TestHost& host = *running;
    host.useLimbScene();
    host.must("select leg");
    const auto colours = host.colors("armShape");
    auto content = host::reviewPageContent(host.scene(), "limb.html", "today");
    ASSERT_TRUE(content.ok()) << content.error().message;

    ASSERT_EQ(content->meshes.size(), 2u);
    EXPECT_EQ(content->meshes[0].name, "|arm|armShape");
    EXPECT_EQ(content->meshes[1].name, "|leg|legShape");
    const host::Mesh& arm = host.scene().find("armShape").value()->asMesh()->mesh();
    EXPECT_EQ(content->meshes[0].faceStarts, arm.faceStarts());
    EXPECT_EQ(content->meshes[0].faceVertices, arm.faceVertices());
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
    }
    // skinCluster2: hip, |hip|elbow, then |shoulder|elbow, whose name is
    // taken: marked, its weight kept for the view of every joint.
    EXPECT_TRUE(jointOf(content.value(), "skinCluster2", 1).nameable);
    const host::ReviewJoint& taken = jointOf(content.value(), "skinCluster2", 2);
    EXPECT_FALSE(taken.nameable);
    EXPECT_EQ(taken.path, "|shoulder|elbow");
    ASSERT_EQ(taken.weights.size(), 1u);
    EXPECT_EQ(taken.weights[0].vertex, 2);
    EXPECT_EQ(taken.weights[0].weight, 0.5f);
    // One node, one number: |shoulder|elbow in both clusters; |hip|elbow is another.
    EXPECT_EQ(taken.node, elbow.node);
    EXPECT_NE(jointOf(content.value(), "skinCluster2", 1).node, elbow.node);
    EXPECT_NE(jointOf(content.value(), "skinCluster2", 0).node, jointOf(content.value(), "skinCluster1", 0).node);

    EXPECT_EQ(host.colors("armShape"), colours);
    EXPECT_EQ(host.run("ls -sl").out, "|leg  transform\n");
    running.reset();

    // Every joint the command can name: the vertices it colours, and the
    // weights its colours tell.
    for (const host::ReviewCluster& cluster : content->clusters)
        for (const host::ReviewJoint& joint : cluster.joints) {
            if (!joint.nameable) continue;
            SCOPED_TRACE(cluster.name + " " + joint.name);
            const std::string mesh = content->meshes[cluster.mesh].name.substr(content->meshes[cluster.mesh].name.rfind('|') + 1);
            const std::map<int, float> shown = commandWeights(mesh, cluster.name, joint.name);
            ASSERT_EQ(joint.weights.size(), shown.size());
            for (const host::ReviewWeight& w : joint.weights) {
                ASSERT_EQ(shown.count(w.vertex), 1u) << "vertex " << w.vertex;
                EXPECT_NEAR(w.weight, shown.at(w.vertex), 1e-6) << "vertex " << w.vertex;
            }
        }
}

// A weight the command does not show (0, -0 or NaN) is not in the page.
TEST(ReviewPageDataTest, OnlyWeightsAboveOrBelowZeroAreShown) {
    TestHost host;
    host.useLimbScene();
    host::Scene& scene = host.scene();
    auto* legShape = scene.find("legShape").value()->asMesh();
    auto* hip = scene.find("hip").value()->asDag();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    scene.addSkinCluster("skinCluster3", legShape, {hip},
                         std::move(host::SkinWeights::fromEntries(
                                       4, 1, {{0, 0, 0.0f}, {1, 0, -0.0f}, {2, 0, nan}, {3, 0, -1e-30f}})
                                       .value()));
    auto content = host::reviewPageContent(scene, "limb.html", "today");
    ASSERT_TRUE(content.ok()) << content.error().message;
    const host::ReviewJoint& joint = jointOf(content.value(), "skinCluster3", 0);
    ASSERT_EQ(joint.weights.size(), 1u);
    EXPECT_EQ(joint.weights[0].vertex, 3);
    EXPECT_EQ(joint.weights[0].weight, -1e-30f);
    EXPECT_TRUE(host::writeReviewPage(content.value()).ok());
}

TEST(ReviewPageDataTest, ThePageStandsOnTheScenesUpDirection) {
    TestHost host;
    host.useLimbScene();
    auto content = host::reviewPageContent(host.scene(), "limb.html", "today");
    ASSERT_TRUE(content.ok()) << content.error().message;
    EXPECT_EQ(content->up.x, 0.0f);
    EXPECT_EQ(content->up.y, 1.0f);
    EXPECT_EQ(content->up.z, 0.0f);

    host.scene().setUpDirection({0, 0, 1});
    content = host::reviewPageContent(host.scene(), "limb.html", "today");
    ASSERT_TRUE(content.ok()) << content.error().message;
    EXPECT_EQ(content->up.x, 0.0f);
    EXPECT_EQ(content->up.y, 0.0f);
    EXPECT_EQ(content->up.z, 1.0f);
}

TEST(ReviewPageDataTest, AClusterNamedLikeAnEarlierOneIsMarkedUnavailable) {
    TestHost host;
    host.useLimbScene();
    host::Scene& scene = host.scene();
    auto* legShape = scene.find("legShape").value()->asMesh();
    auto* hip = scene.find("hip").value()->asDag();
    scene.addSkinCluster("skinCluster1", legShape, {hip},
                         std::move(host::SkinWeights::fromEntries(4, 1, {{0, 0, 1.0f}}).value()));
    auto content = host::reviewPageContent(scene, "limb.html", "today");
    ASSERT_TRUE(content.ok()) << content.error().message;
    ASSERT_EQ(content->clusters.size(), 3u);
    EXPECT_TRUE(content->clusters[0].unavailable.empty());
    EXPECT_NE(content->clusters[2].unavailable.find("earlier skin cluster"), std::string::npos);
    ASSERT_EQ(content->clusters[2].joints.size(), 1u);
    // The skin's weight stays, for the view of every joint.
    ASSERT_EQ(content->clusters[2].joints[0].weights.size(), 1u);
    EXPECT_EQ(content->clusters[2].joints[0].weights[0].vertex, 0);
    EXPECT_TRUE(host::writeReviewPage(content.value()).ok());
}

TEST(ReviewPageDataTest, SaveWritesThePageOrSaysWhyNot) {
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
        // The page is the scene's: it needs no module.
        TestHost withoutModule(false);
        withoutModule.useLimbScene();
        withoutModule.must("save \"" + folder + "/other.html\"");
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(folder) / "other.html"));
    }
    {
        TestHost empty;
        const Outcome refused = empty.run("save \"" + folder + "/empty.html\"");
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.err.find("cannot save '" + folder + "/empty.html': the scene has no mesh to show"),
                  std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(folder) / "empty.html"));
    }
}


// ---- The changes of the last compare ------------------------------------

// The host holds the later version of tests/support/SkinVersions' character,
// the earlier one saved in a scratch folder of the test's own.
class ReviewPageChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        host::Scene earlier;
        buildVersion(earlier, false);
        earlierFile = folder + "/earlier.json";
        ASSERT_TRUE(host::writeSceneFile(earlier, earlierFile).ok());
    }

    // The page the host saves now, read back.
    static Page savedPage(TestHost& host, const std::string& path) {
        host.must("save \"" + path + "\"");
        const auto html = host::readFileText(path);
        EXPECT_TRUE(html.ok());
        return html ? parsePage(html.value()) : Page();
    }

    static const nlohmann::json& clusterNamed(const Page& page, const std::string& name) {
        for (const auto& cluster : page.manifest["clusters"])
            if (cluster["name"] == name) return cluster;
        throw std::runtime_error("no cluster " + name);
    }

    std::string folder, earlierFile;
};

TEST_F(ReviewPageChangesTest, APageSavedAfterACompareCarriesWhatItFound) {
    TestHost host(false);
    buildVersion(host.scene(), true);
    EXPECT_FALSE(host.run("compare " + earlierFile).ok);  // it changed
    const Page page = savedPage(host, folder + "/changes.html");
    ASSERT_TRUE(page.manifest.is_object());
    EXPECT_EQ(page.manifest["comparison"], (nlohmann::json{{"before", earlierFile}, {"tolerance", 0.001}}));

    // The body: every weight that moved beyond the tolerance, with its
    // weight before and after, the most changed joint first; vertex 5,
    // which moved by less, in none.
    struct Expected {
        const char* joint;
        int influence;  // among the later version's: -1 for the removed one
        const char* presence;
        std::vector<host::VertexChange> changes;
    };
    const std::vector<Expected> expected = {
        {"b", 1, "both", {{1, 0.5f, 0.75f}, {2, 0.25f, 0.75f}, {6, 1.0f, 0.875f}}},
        {"a", 0, "both", {{1, 0.5f, 0.25f}, {2, 0.75f, 0.25f}}},
        {"c", 2, "both", {{3, 1.0f, 0.5f}, {4, 0.75f, 1.0f}}},
        {"new", 3, "added", {{3, 0.0f, 0.5f}}},
        {"old", -1, "removed", {{4, 0.25f, 0.0f}}},
    };
    const nlohmann::json& body = clusterNamed(page, "skinCluster1");
    EXPECT_EQ(body["notCompared"], "");
    const nlohmann::json& changes = body["changes"];
    ASSERT_TRUE(changes.is_object());
    EXPECT_EQ(changes["largest"], 0.5);
    EXPECT_EQ(changes["sumChanged"], 1);
    EXPECT_EQ(changes["influenceCountChanged"], 2);
    ASSERT_EQ(changes["joints"].size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j) {
        const Expected& want = expected[j];
        const nlohmann::json& joint = changes["joints"][j];
        SCOPED_TRACE(want.joint);
        EXPECT_EQ(joint["name"], want.joint);
        EXPECT_EQ(joint["influence"], want.influence);
        EXPECT_EQ(joint["presence"], want.presence);
        if (want.influence >= 0) {
            EXPECT_EQ(body["joints"][want.influence]["name"], want.joint);
        }
        ASSERT_EQ(joint["count"], want.changes.size());
        const std::vector<int> vertices = verticesOfRuns(page, joint["runs"]);
        const std::vector<float> before = floatsOf(page, joint["before"]), after = floatsOf(page, joint["after"]);
        ASSERT_EQ(vertices.size(), want.changes.size());
        ASSERT_EQ(before.size(), want.changes.size());
        ASSERT_EQ(after.size(), want.changes.size());
        double total = 0;
        for (std::size_t i = 0; i < want.changes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(vertices[i], want.changes[i].vertex);
            EXPECT_EQ(before[i], want.changes[i].before);
            EXPECT_EQ(after[i], want.changes[i].after);
            total += std::fabs(want.changes[i].change());
        }
        EXPECT_DOUBLE_EQ(joint["total"].get<double>(), total);
    }
    // The leg has another vertex count, the wing is not in the earlier file.
    EXPECT_TRUE(clusterNamed(page, "skinCluster2")["changes"].is_null());
    EXPECT_EQ(clusterNamed(page, "skinCluster2")["notCompared"],
              "|leg|legShape has 5 vertices, 4 in " + earlierFile + ": its skins are not compared");
    EXPECT_TRUE(clusterNamed(page, "skinCluster3")["changes"].is_null());
    EXPECT_EQ(clusterNamed(page, "skinCluster3")["notCompared"], "it is not in " + earlierFile);
}

// What the page shows is the last compare's, of the scene as it is: none
// without one, and none once the scene changed or the last compare
// compared no file.
TEST_F(ReviewPageChangesTest, ThePageHasChangesOnlyFromTheLastCompareOfTheSceneAsItIs) {
    struct Row {
        const char* what;
        std::vector<std::string> lines;  // EARLIER stands for the earlier file
        bool replaceScene;               // after the lines
        bool changes;
    };
    const Row rows[] = {
        {"no compare", {}, false, false},
        {"a compare", {"compare EARLIER"}, false, true},
        {"a compare that found no change", {"compare EARLIER skinCluster3"}, false, true},
        {"a compare, then an import", {"compare EARLIER", "import EARLIER"}, false, false},
        {"a compare, then an import that failed", {"compare EARLIER", "import nowhere.json"}, false, true},
        {"a compare, then the scene replaced", {"compare EARLIER"}, true, false},
        {"a compare, then one that could not read its file", {"compare EARLIER", "compare nowhere.json"}, false, false},
        {"a compare, then one against the mirror", {"compare EARLIER", "compare -mirror x"}, false, false},
        {"a compare, then one refused", {"compare EARLIER", "compare EARLIER -tolerance -1"}, false, false},
        {"a compare that could not read its file, then one that could", {"compare nowhere.json", "compare EARLIER"},
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestHost host(false);
        buildVersion(host.scene(), true);
        for (std::string line : row.lines) {
            if (const std::size_t at = line.find("EARLIER"); at != std::string::npos)
                line.replace(at, 7, "\"" + earlierFile + "\"");
            host.run(line);
        }
        if (row.replaceScene) {
            auto replaced = std::make_unique<host::Scene>();
            buildVersion(*replaced, true);
            host.host().replaceScene(std::move(replaced));
        }
        const Page page = savedPage(host, folder + "/page.html");
        ASSERT_TRUE(page.manifest.is_object());
        EXPECT_EQ(page.manifest["comparison"].is_null(), !row.changes);
        for (const auto& cluster : page.manifest["clusters"]) {
            if (!row.changes) {
                EXPECT_TRUE(cluster["changes"].is_null()) << cluster["name"];
                EXPECT_EQ(cluster["notCompared"], "") << cluster["name"];
            }
        }
    }
}

// A compare of named clusters: the others say they were not compared; a
// cluster that changed nothing has no joint.
TEST_F(ReviewPageChangesTest, ClustersACompareLeftOutSaySo) {
    TestHost host(false);
    host::Scene earlier;
    buildVersion(earlier, true);
    ASSERT_TRUE(host::writeSceneFile(earlier, folder + "/same.json").ok());
    buildVersion(host.scene(), true);
    host.must("compare \"" + folder + "/same.json\" skinCluster2");
    const Page page = savedPage(host, folder + "/named.html");
    const nlohmann::json& leg = clusterNamed(page, "skinCluster2");
    ASSERT_TRUE(leg["changes"].is_object());
    EXPECT_TRUE(leg["changes"]["joints"].empty());
    EXPECT_EQ(leg["changes"]["largest"], 0);
    for (const char* other : {"skinCluster1", "skinCluster3"}) {
        EXPECT_TRUE(clusterNamed(page, other)["changes"].is_null()) << other;
        EXPECT_EQ(clusterNamed(page, other)["notCompared"], "the compare did not take it in") << other;
    }
}

// skinhost -i -o FILE.html: the session goes on after the compare that
// found changes, and saves the page with them at the end.
TEST_F(ReviewPageChangesTest, SkinhostSavesThePageWithItsSessionsLastCompare) {
    host::Scene later;
    buildVersion(later, true);
    host::SkinHostOptions options;
    options.scenePath = folder + "/later.json";
    ASSERT_TRUE(host::writeSceneFile(later, *options.scenePath).ok());
    options.pluginPath = modulePath();
    options.interactive = true;
    options.outputPath = folder + "/session.html";
    std::ostringstream out, err;
    std::istringstream lines("compare \"" + earlierFile + "\"\n");
    host::StreamInput in(lines);
    EXPECT_EQ(host::runSkinHost(options, host::Console{&out, &err}, in, false), host::kExitFailed);
    EXPECT_NE(err.str().find("compare: the skins differ"), std::string::npos) << err.str();
    const auto html = host::readFileText(*options.outputPath);
    ASSERT_TRUE(html.ok());
    const Page page = parsePage(html.value());
    EXPECT_EQ(page.manifest["comparison"]["before"], earlierFile);
    EXPECT_EQ(clusterNamed(page, "skinCluster1")["changes"]["joints"].size(), 5u);
}

// Only the review page shows the comparison: the other formats save the
// same bytes with and without one.
TEST_F(ReviewPageChangesTest, OtherFormatsSaveTheSameAfterACompare) {
    TestHost host(false);
    buildVersion(host.scene(), true);
    for (const char* extension : {".json", ".ply"}) {
        SCOPED_TRACE(extension);
        const std::string without = folder + "/without" + extension, with = folder + "/with" + extension;
        host.must("save \"" + without + "\"");
        host.run("compare \"" + earlierFile + "\"");
        ASSERT_NE(host.host().state().lastComparison(), nullptr);
        host.must("save \"" + with + "\"");
        const auto a = host::readFileText(without), b = host::readFileText(with);
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_EQ(a.value(), b.value());
    }
}

}  // namespace
}  // namespace skintest
