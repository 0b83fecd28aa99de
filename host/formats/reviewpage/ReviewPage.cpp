#include "formats/reviewpage/ReviewPage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ReviewPageText.h"
#include "base/Base64.h"

namespace host {

namespace {

// The page keeps its data in one base64 string: browsers hold strings of
// up to 2^29 characters or a little less.
constexpr std::size_t kMaxDataCharacters = std::size_t(400) << 20;

// The binary part of the page: little-endian numbers, each section starting
// on a multiple of 4 bytes so that the page reads it as a typed array.
class DataBlock {
public:
    // Where a section lies: [offset, length] in bytes.
    using Place = std::array<std::size_t, 2>;

    void reserve(std::size_t size) { bytes_.reserve(size); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    Place points(const std::vector<Point3>& points) {
        const std::size_t start = begin();
        for (const Point3& p : points)
            for (float value : {p.x, p.y, p.z}) {
                std::uint32_t bits;
                std::memcpy(&bits, &value, sizeof bits);
                put32(bits);
            }
        return {start, bytes_.size() - start};
    }
    Place words(const std::vector<std::uint32_t>& values) {
        const std::size_t start = begin();
        for (std::uint32_t value : values) put32(value);
        return {start, bytes_.size() - start};
    }
    Place raw(const std::vector<std::uint8_t>& values) {
        const std::size_t start = begin();
        bytes_.insert(bytes_.end(), values.begin(), values.end());
        return {start, bytes_.size() - start};
    }
    Place halves(const std::vector<std::int16_t>& values) {
        const std::size_t start = begin();
        for (std::int16_t value : values) {
            const auto bits = static_cast<std::uint16_t>(value);
            bytes_.push_back(static_cast<std::uint8_t>(bits & 0xff));
            bytes_.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
        return {start, bytes_.size() - start};
    }
    // Unsigned LEB128: 7 bits a byte, low first, the top bit set on all
    // but the last.
    Place varints(const std::vector<std::uint32_t>& values) {
        const std::size_t start = begin();
        for (std::uint32_t value : values) {
            while (value >= 0x80) {
                bytes_.push_back(static_cast<std::uint8_t>(value | 0x80));
                value >>= 7;
            }
            bytes_.push_back(static_cast<std::uint8_t>(value));
        }
        return {start, bytes_.size() - start};
    }

private:
    std::size_t begin() {
        bytes_.resize((bytes_.size() + 3) / 4 * 4, 0);
        return bytes_.size();
    }
    void put32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }

    std::vector<std::uint8_t> bytes_;
};

// The most the block can take for content, padding included: checked before
// anything is built.
std::size_t dataSizeBound(const ReviewPageContent& content) {
    std::size_t size = 0;
    for (const ReviewMesh& mesh : content.meshes)
        size += mesh.points.size() * 12 + mesh.triangles.size() * 4 + mesh.colours.size() + 12;
    for (const ReviewCluster& cluster : content.clusters)
        for (const ReviewJoint& joint : cluster.joints) size += joint.weights.size() * (2 + 5) + 8;
    return size;
}

Status checkContent(const ReviewPageContent& content) {
    for (const ReviewMesh& mesh : content.meshes) {
        if (mesh.points.size() > 0x7fffffff) return fail(mesh.name + ": too many points for the page");
        if (mesh.triangles.size() % 3 != 0) return fail(mesh.name + ": triangles must have three corners each");
        for (std::uint32_t corner : mesh.triangles)
            if (corner >= mesh.points.size())
                return fail(mesh.name + ": a triangle names point " + std::to_string(corner) + " of " +
                            std::to_string(mesh.points.size()));
        if (!mesh.colours.empty() && mesh.colours.size() != mesh.points.size() * 4)
            return fail(mesh.name + ": colours must have four bytes for each point");
    }
    for (const ReviewCluster& cluster : content.clusters) {
        if (cluster.mesh >= content.meshes.size()) return fail(cluster.name + ": its mesh is not among the page's");
        const std::size_t vertexCount = content.meshes[cluster.mesh].points.size();
        for (const ReviewJoint& joint : cluster.joints) {
            const std::string what = cluster.name + " " + joint.name + ": ";
            if ((!joint.nameable || !cluster.unavailable.empty()) && !joint.weights.empty())
                return fail(what + "a joint the command cannot show has no weights to show");
            int previous = -1;
            for (const TintedWeight& w : joint.weights) {
                if (w.vertex <= previous || static_cast<std::size_t>(w.vertex) >= vertexCount)
                    return fail(what + "vertex " + std::to_string(w.vertex) +
                                " is out of order or past the mesh's " + std::to_string(vertexCount));
                if (std::isnan(w.weight) || (w.negative ? w.weight > 0.0f : w.weight < 0.0f))
                    return fail(what + "the weight of vertex " + std::to_string(w.vertex) + " is not on its side of the ramp");
                previous = w.vertex;
            }
        }
    }
    if (base64Length(dataSizeBound(content)) > kMaxDataCharacters)
        return fail("the scene is too large for one page (more than " + std::to_string(kMaxDataCharacters >> 20) +
                    " MB of data)");
    return {};
}

// Whole steps of 1/kReviewWeightSteps, never 0 for a coloured vertex (0
// is "no weight" in the page) and saturating where int16 ends.
std::int16_t weightCode(const TintedWeight& w) {
    const double steps = std::floor(std::fabs(static_cast<double>(w.weight)) * kReviewWeightSteps + 0.5);
    const auto magnitude = static_cast<std::int16_t>(std::clamp(steps, 1.0, 32767.0));
    return w.negative ? static_cast<std::int16_t>(-magnitude) : magnitude;
}

nlohmann::json place(const DataBlock::Place& at) { return nlohmann::json::array({at[0], at[1]}); }

// The up direction as a unit vector, y up where it has none (as pictures
// take it), so that the manifest holds finite numbers only.
nlohmann::json unitUp(const Point3& up) {
    const double x = up.x, y = up.y, z = up.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0) || !std::isfinite(length)) return nlohmann::json::array({0.0, 1.0, 0.0});
    return nlohmann::json::array({x / length, y / length, z / length});
}

// The manifest, filling block with the data it points into.
nlohmann::json describe(const ReviewPageContent& content, DataBlock& block) {
    nlohmann::json manifest = {{"format", 1}, {"file", content.fileName}, {"written", content.written},
                               {"weightSteps", kReviewWeightSteps}, {"up", unitUp(content.up)}};
    nlohmann::json meshes = nlohmann::json::array();
    for (const ReviewMesh& mesh : content.meshes) {
        nlohmann::json entry = {{"name", mesh.name},
                                {"points", place(block.points(mesh.points))},
                                {"triangles", place(block.words(mesh.triangles))}};
        entry["colours"] = mesh.colours.empty() ? nlohmann::json(nullptr) : place(block.raw(mesh.colours));
        meshes.push_back(std::move(entry));
    }
    manifest["meshes"] = std::move(meshes);

    nlohmann::json clusters = nlohmann::json::array();
    std::vector<std::uint32_t> gaps;
    std::vector<std::int16_t> codes;
    for (const ReviewCluster& cluster : content.clusters) {
        nlohmann::json joints = nlohmann::json::array();
        for (const ReviewJoint& joint : cluster.joints) {
            gaps.clear();
            codes.clear();
            int previous = -1;
            for (const TintedWeight& w : joint.weights) {
                gaps.push_back(static_cast<std::uint32_t>(w.vertex - previous - 1));
                codes.push_back(weightCode(w));
                previous = w.vertex;
            }
            joints.push_back({{"name", joint.name},
                              {"path", joint.path},
                              {"nameable", joint.nameable},
                              {"count", joint.weights.size()},
                              {"values", place(block.halves(codes))},
                              {"indices", place(block.varints(gaps))}});
        }
        clusters.push_back({{"name", cluster.name},
                            {"mesh", cluster.mesh},
                            {"unavailable", cluster.unavailable},
                            {"joints", std::move(joints)}});
    }
    manifest["clusters"] = std::move(clusters);
    return manifest;
}

// JSON that can sit inside a script element: no '<' can close it or open a
// comment, and text that is not UTF-8 becomes U+FFFD rather than an error.
std::string scriptSafeJson(const nlohmann::json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else
            out += c;
    }
    return out;
}

std::string htmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// A content security policy source for text whose SHA-256 is given in hex.
std::string hashSource(std::string_view hexDigest) {
    std::vector<std::uint8_t> digest;
    for (std::size_t i = 0; i + 1 < hexDigest.size(); i += 2) {
        const auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
        digest.push_back(static_cast<std::uint8_t>(nibble(hexDigest[i]) << 4 | nibble(hexDigest[i + 1])));
    }
    std::string source = "'sha256-";
    appendBase64(source, digest.data(), digest.size());
    return source + "'";
}

// Nothing but the page's own script and style runs, and nothing is fetched.
std::string securityPolicy() {
    return "default-src 'none'; script-src " + hashSource(review_page::kScriptSha256) + "; style-src " +
           hashSource(review_page::kStyleSha256) + "; base-uri 'none'; form-action 'none'";
}

}  // namespace

Result<std::string> writeReviewPage(const ReviewPageContent& content) {
    if (Status checked = checkContent(content); !checked) return checked.error();
    DataBlock block;
    block.reserve(dataSizeBound(content));
    const std::string manifest = scriptSafeJson(describe(content, block));
    const std::string title = htmlText(content.fileName);
    const std::string policy = securityPolicy();

    const std::string_view markup = review_page::kMarkup;
    std::string page;
    page.reserve(markup.size() + review_page::kStyle.size() + review_page::kScript.size() + manifest.size() +
                 base64Length(block.bytes().size()) + 2 * title.size() + policy.size());
    // The markup's slots are @@NAME@@; each is filled where it stands.
    for (std::size_t at = 0;;) {
        const std::size_t open = markup.find("@@", at);
        if (open == std::string_view::npos) {
            page.append(markup.substr(at));
            break;
        }
        const std::size_t close = markup.find("@@", open + 2);
        if (close == std::string_view::npos) return fail("the review page's markup has an unclosed slot");
        page.append(markup.substr(at, open - at));
        const std::string_view slot = markup.substr(open + 2, close - open - 2);
        if (slot == "TITLE")
            page += title;
        else if (slot == "POLICY")
            page += policy;
        else if (slot == "STYLE")
            page.append(review_page::kStyle);
        else if (slot == "SCRIPT")
            page.append(review_page::kScript);
        else if (slot == "MANIFEST")
            page += manifest;
        else if (slot == "DATA")
            appendBase64(page, block.bytes().data(), block.bytes().size());
        else
            return fail("the review page's markup has an unknown slot @@" + std::string(slot) + "@@");
        at = close + 2;
    }
    return page;
}

}  // namespace host
