/*
 * Turns a ReviewPageContent into the text of one HTML page. The content is checked first, because
 * the writers index and subtract without checks of their own. The describe functions then build
 * the JSON manifest and, in the same pass, append their number sections to a DataBlock, noting in
 * the manifest where each section landed. Last, the fixed markup is copied with its slots filled
 * by title, policy, style, script, manifest and the block as base64. Size is tested twice: on a
 * lower bound before the block is allocated, and on the real block before the page is put
 * together.
 */
#include "formats/reviewpage/ReviewPage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ReviewPageText.h"
#include "base/Base64.h"
#include "scene/ColorEncoding.h"
#include "scene/ViewConventions.h"

namespace host {

namespace {

// The page keeps its data in one base64 string: browsers hold strings of
// up to 2^29 characters or a little less.
constexpr std::size_t kMaxDataCharacters = std::size_t(400) << 20;

// The binary part of the page: little-endian numbers, each section starting
// on a multiple of 4 bytes so that the page reads it as a typed array.
// A section is written through a cursor into room made for it beforehand.
class DataBlock {
public:
    // Where a section lies: [offset, length] in bytes.
    using Place = std::array<std::size_t, 2>;

    const std::uint8_t* bytes() const { return bytes_.get(); }
    // Between open and close this stands at the start of the open section; what is being written
    // counts only once close has run.
    std::size_t size() const { return size_; }
    void reserve(std::size_t capacity) {
        if (capacity > capacity_) grow(capacity);
    }

    // Room for a section of at most maxBytes, where it is to be written.
    std::uint8_t* open(std::size_t maxBytes) {
        // Rounds up to a multiple of 4: after 13 bytes the next section starts at 16 and bytes 13
        // to 15 become zero padding; after 16 bytes it starts right there.
        const std::size_t start = (size_ + 3) / 4 * 4;
        // Growing moves the storage and ends the life of pointers handed out before, so a section
        // has to be written and closed before the next one is opened.
        if (start + maxBytes > capacity_) grow(start + maxBytes);
        std::fill(bytes_.get() + size_, bytes_.get() + start, std::uint8_t(0));
        // The padding is counted into size_ here but lies before start_, so it belongs to no
        // section's length.
        size_ = start_ = start;
        return bytes_.get() + start;
    }
    // Ends the section that open began, written up to end.
    Place close(const std::uint8_t* end) {
        // The end must derive from the pointer that the last open returned. Room asked for but not
        // used is given back, as the next section starts from size_.
        size_ = static_cast<std::size_t>(end - bytes_.get());
        return {start_, size_ - start_};
    }

private:
    void grow(std::size_t needed) {
        // Doubling keeps the copies few when sections arrive one by one; a section too large for
        // that gets just what it needs.
        const std::size_t capacity = std::max(needed, capacity_ * 2);
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity]);  // not cleared: every byte is written
        // Before the first allocation there is nothing to copy and bytes_ is null, which memcpy
        // must not be given.
        if (size_) std::memcpy(bigger.get(), bytes_.get(), size_);
        bytes_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0, start_ = 0, capacity_ = 0;
};

// The put functions write at the cursor and return the position just after, so that calls chain.
// They check no bounds: the room comes from DataBlock::open. Shifting the value gives
// little-endian bytes whatever the machine's own order.
std::uint8_t* put16(std::uint8_t* to, std::uint16_t value) {
    to[0] = static_cast<std::uint8_t>(value);
    to[1] = static_cast<std::uint8_t>(value >> 8);
    return to + 2;
}
std::uint8_t* put32(std::uint8_t* to, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) to[k] = static_cast<std::uint8_t>(value >> (8 * k));
    return to + 4;
}
// Unsigned LEB128: 7 bits a byte, low first, the top bit set on all but
// the last; at most 5 bytes.
constexpr std::size_t kMaxVarintBytes = 5;
// For example, 300 goes out as the bytes AC 02: its low seven bits, 2C, with the top bit set, then
// the remaining 2. A value below 128, 0 included, takes one byte.
std::uint8_t* putVarint(std::uint8_t* to, std::uint32_t value) {
    while (value >= 0x80) {
        *to++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *to++ = static_cast<std::uint8_t>(value);
    return to;
}

std::uint8_t* putFloat(std::uint8_t* to, float value) {
    std::uint32_t bits;
    // Copying the bytes is the defined way to read a float's bits; the value is not converted, so
    // an infinite one goes out as it is.
    std::memcpy(&bits, &value, sizeof bits);
    return put32(to, bits);
}

DataBlock::Place writePoints(DataBlock& block, const std::vector<Point3>& points) {
    std::uint8_t* to = block.open(points.size() * 12);
    for (const Point3& p : points)
        for (float value : {p.x, p.y, p.z}) to = putFloat(to, value);
    return block.close(to);
}

// One weight of each change, as float32: before (or after) as it was.
DataBlock::Place writeChangeWeights(DataBlock& block, const std::vector<VertexChange>& changes,
                                   float VertexChange::*weight) {
    std::uint8_t* to = block.open(changes.size() * 4);
    for (const VertexChange& change : changes) to = putFloat(to, change.*weight);
    return block.close(to);
}

// The faces' sizes as runs: (how many faces, corners each) pairs.
DataBlock::Place writeFaceRuns(DataBlock& block, const std::vector<int>& faceStarts) {
    // Needs at least one start, which checkFaces ensures: with none, the subtraction would wrap to
    // a huge count. A mesh without faces has the single start 0 and gets an empty section.
    const std::size_t faceCount = faceStarts.size() - 1;
    // The worst case is a run for each face, when no two neighbours have the same size.
    std::uint8_t* to = block.open(faceCount * 2 * kMaxVarintBytes);
    // Starts 0, 4, 8, 11 mean sizes 4, 4, 3 and give the pairs (2, 4) and (1, 3), four bytes in
    // place of four ints.
    for (std::size_t f = 0; f < faceCount;) {
        const int size = faceStarts[f + 1] - faceStarts[f];
        std::size_t end = f + 1;
        while (end < faceCount && faceStarts[end + 1] - faceStarts[end] == size) ++end;
        to = putVarint(to, static_cast<std::uint32_t>(end - f));
        to = putVarint(to, static_cast<std::uint32_t>(size));
        f = end;
    }
    return block.close(to);
}

// Each corner as its step from the corner before (the first from 0),
// zigzagged (0, -1, 1, -2, ... as 0, 1, 2, 3, ...): neighbouring faces
// share vertices, so most steps take one or two bytes.
DataBlock::Place writeCorners(DataBlock& block, const std::vector<int>& corners) {
    std::uint8_t* to = block.open(corners.size() * kMaxVarintBytes);
    // Kept in 64 bits so that doubling a step cannot overflow. Corners lie between 0 and 2^31 - 2,
    // so the zigzagged step still fits the 32 bits that putVarint takes.
    std::int64_t previous = 0;
    for (int corner : corners) {
        const std::int64_t step = corner - previous;
        // Corners 0, 1, 2, 2, 1, 3 have the steps 0, 1, 1, 0, -1, 2 and go out as 0, 2, 2, 0, 1,
        // 4.
        to = putVarint(to, static_cast<std::uint32_t>(step < 0 ? -2 * step - 1 : 2 * step));
        previous = corner;
    }
    return block.close(to);
}

// Rising vertices as runs: (how many vertices skipped since the last run,
// how many in this one) pairs. vertexAt(i) is the i-th of count.
template <typename VertexAt>
DataBlock::Place writeRuns(DataBlock& block, std::size_t count, VertexAt&& vertexAt) {
    std::uint8_t* to = block.open(count * 2 * kMaxVarintBytes);
    int next = 0;  // the first vertex after the last run
    for (std::size_t i = 0; i < count;) {
        // Vertices 3, 4, 5, 9 give two runs: (3, 3) for three skipped and three taken, which puts
        // next at 6, then (3, 1) for 6 to 8 skipped and 9 taken.
        const int first = vertexAt(i);
        std::size_t end = i + 1;
        while (end < count && vertexAt(end) == first + static_cast<int>(end - i)) ++end;
        // Strictly rising vertices keep this difference from being negative; a repeated or falling
        // one would turn into a huge unsigned skip. The checks before writing refuse such lists.
        to = putVarint(to, static_cast<std::uint32_t>(first - next));
        to = putVarint(to, static_cast<std::uint32_t>(end - i));
        next = first + static_cast<int>(end - i);
        i = end;
    }
    return block.close(to);
}

// Whole steps of 1/kReviewWeightSteps, never 0 for a weight (0 is "no
// weight" in the page) and saturating where int16 ends.
std::int16_t weightCode(float weight) {
    // Rounds to the nearest step, halves away from 0: with 4096 steps, 0.5 becomes 2048 and -0.5
    // becomes -2048, while 0.00001 rounds to 0 and is then raised to 1.
    const double steps = std::floor(std::fabs(static_cast<double>(weight)) * kReviewWeightSteps + 0.5);
    // The clamp works on the double, since converting one out of int16's range is undefined. A
    // weight of 8 would be 32768 and becomes 32767, as does an infinite one.
    const auto magnitude = static_cast<std::int16_t>(std::clamp(steps, 1.0, 32767.0));
    return weight < 0 ? static_cast<std::int16_t>(-magnitude) : magnitude;
}

DataBlock::Place writeWeightCodes(DataBlock& block, const std::vector<ReviewWeight>& weights) {
    std::uint8_t* to = block.open(weights.size() * 2);
    // The cast to unsigned keeps the two's complement bits, so a code of -1 is written as FF FF.
    for (const ReviewWeight& w : weights) to = put16(to, static_cast<std::uint16_t>(weightCode(w.weight)));
    return block.close(to);
}

// The coloured vertices of four-byte colours (alpha 0: none).
std::vector<int> colouredVertices(const std::vector<std::uint8_t>& colours) {
    std::vector<int> vertices;
    // The alpha byte is read at v * 4 + 3, which stays inside because checkContent demands four
    // bytes for each point.
    for (std::size_t v = 0; v * 4 < colours.size(); ++v)
        if (colours[v * 4 + 3] != 0) vertices.push_back(static_cast<int>(v));
    return vertices;
}

DataBlock::Place writeRgb(DataBlock& block, const std::vector<std::uint8_t>& colours, const std::vector<int>& vertices) {
    std::uint8_t* to = block.open(vertices.size() * 3);
    for (int v : vertices) {
        // Alpha is left out: a vertex listed here is coloured by definition. Sections of
        // three-byte items are one reason why open has to pad.
        std::memcpy(to, &colours[static_cast<std::size_t>(v) * 4], 3);
        to += 3;
    }
    return block.close(to);
}

// How large the block for content comes out: at least least bytes (its
// fixed-size parts) and at most most, padding included.
struct DataSize {
    std::size_t least = 0, most = 0;
};
DataSize dataSize(const ReviewPageContent& content) {
    DataSize size;
    for (const ReviewMesh& mesh : content.meshes) {
        // A corner's varint takes at least one byte, so this floor holds whatever the corners are.
        // Face runs, colours and padding are left out of it.
        size.least += mesh.points.size() * 12 + mesh.faceVertices.size();
        // Each term matches the room a writer asks of open, not just what it ends up using. The 16
        // covers up to 3 bytes of padding for each of the mesh's five sections.
        size.most += mesh.points.size() * 12 + (mesh.faceStarts.size() * 2 + mesh.faceVertices.size()) * kMaxVarintBytes +
                     mesh.colours.size() / 4 * (3 + 2 * kMaxVarintBytes) + 16;
    }
    for (const ReviewCluster& cluster : content.clusters) {
        for (const ReviewJoint& joint : cluster.joints) {
            size.least += joint.weights.size() * 2;
            // Two bytes of code and at most one run of two varints for each weight; 8 covers the
            // padding of two sections.
            size.most += joint.weights.size() * (2 + 2 * kMaxVarintBytes) + 8;
        }
        if (!cluster.changes) continue;
        for (const InfluenceChange& joint : cluster.changes->influences) {
            size.least += joint.changes.size() * 8;
            // Two float32 and at most one run for each change; 12 covers the padding of three
            // sections.
            size.most += joint.changes.size() * (8 + 2 * kMaxVarintBytes) + 12;
        }
    }
    return size;
}

Status checkPageSize(std::size_t dataBytes) {
    // Base64 turns 3 bytes into 4 characters, so the limit of 400 MB of characters is reached at
    // about 300 MB of binary data.
    if (base64Length(dataBytes) <= kMaxDataCharacters) return {};
    return fail("the scene is too large for one page (more than " + std::to_string(kMaxDataCharacters >> 20) +
                " MB of data)");
}

Status checkFaces(const ReviewMesh& mesh) {
    const std::vector<int>& starts = mesh.faceStarts;
    // The starts are fenceposts: the first is 0 and the last is the corner count. The cap on the
    // count belongs to the test, as a larger one could wrap in the cast to int and match by
    // chance.
    if (starts.empty() || starts.front() != 0 || starts.back() != static_cast<int>(mesh.faceVertices.size()) ||
        mesh.faceVertices.size() > 0x7fffffff)
        return fail(mesh.name + ": the faces' starts do not span their corners");
    // Right ends do not prove the middle: 0, 4, 3, 6 with six corners passes the test above, yet
    // its second face has size -1. Equal starts, an empty face, are allowed.
    for (std::size_t f = 0; f + 1 < starts.size(); ++f)
        if (starts[f + 1] < starts[f]) return fail(mesh.name + ": face " + std::to_string(f) + " ends before it starts");
    for (int corner : mesh.faceVertices)
        if (corner < 0 || static_cast<std::size_t>(corner) >= mesh.points.size())
            return fail(mesh.name + ": a face names point " + std::to_string(corner) + " of " +
                        std::to_string(mesh.points.size()));
    return {};
}

Status checkChanges(const ReviewCluster& cluster, std::size_t vertexCount) {
    for (const InfluenceChange& joint : cluster.changes->influences) {
        const std::string what = cluster.name + " " + joint.joint + ": ";
        const bool removed = joint.presence == InfluenceChange::Presence::OnlyBefore;
        // A joint that is gone has no place among the cluster's joints and must say -1; one that
        // still exists must index them.
        if (removed ? joint.afterInfluence != -1
                    : joint.afterInfluence < 0 || static_cast<std::size_t>(joint.afterInfluence) >= cluster.joints.size())
            return fail(what + "its changes name influence " + std::to_string(joint.afterInfluence) + " of " +
                        std::to_string(cluster.joints.size()));
        // Starting at -1 makes a negative vertex fail the same comparison as a repeated or falling
        // one, so the cast after it sees no negative number.
        int previous = -1;
        for (const VertexChange& change : joint.changes) {
            if (change.vertex <= previous || static_cast<std::size_t>(change.vertex) >= vertexCount)
                return fail(what + "the change at vertex " + std::to_string(change.vertex) +
                            " is out of order or past the mesh's " + std::to_string(vertexCount));
            previous = change.vertex;
        }
    }
    return {};
}

Status checkContent(const ReviewPageContent& content) {
    for (const ReviewMesh& mesh : content.meshes) {
        // Keeps the number after the last vertex within int, which writeRuns computes when a run
        // ends there.
        if (mesh.points.size() > 0x7fffffff) return fail(mesh.name + ": too many points for the page");
        if (Status faces = checkFaces(mesh); !faces) return faces;
        if (!mesh.colours.empty() && mesh.colours.size() != mesh.points.size() * 4)
            return fail(mesh.name + ": colours must have four bytes for each point");
    }
    for (const ReviewCluster& cluster : content.clusters) {
        // Tested before the next line uses it as an index.
        if (cluster.mesh >= content.meshes.size()) return fail(cluster.name + ": its mesh is not among the page's");
        const std::size_t vertexCount = content.meshes[cluster.mesh].points.size();
        for (const ReviewJoint& joint : cluster.joints) {
            const std::string what = cluster.name + " " + joint.name + ": ";
            if (joint.node < 0) return fail(what + "its node number is negative");
            int previous = -1;
            for (const ReviewWeight& w : joint.weights) {
                if (w.vertex <= previous || static_cast<std::size_t>(w.vertex) >= vertexCount)
                    return fail(what + "vertex " + std::to_string(w.vertex) +
                                " is out of order or past the mesh's " + std::to_string(vertexCount));
                // Written so that NaN fails too: it is neither above nor below 0. Infinite weights
                // pass and are saturated later.
                if (!(w.weight > 0.0f || w.weight < 0.0f))
                    return fail(what + "the weight of vertex " + std::to_string(w.vertex) +
                                " is 0 or not a number, which the command does not show");
                previous = w.vertex;
            }
        }
        if (cluster.changes)
            if (Status changes = checkChanges(cluster, vertexCount); !changes) return changes;
    }
    return {};
}

nlohmann::json place(const DataBlock::Place& at) { return nlohmann::json::array({at[0], at[1]}); }

// The up direction as a unit vector, y up where it has none (as pictures
// take it), so that the manifest holds finite numbers only.
nlohmann::json unitUp(const Point3& up) {
    const double x = up.x, y = up.y, z = up.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    // The negated comparison also catches NaN. An up of (0, 0, 2) comes out as (0, 0, 1).
    if (!(length > 0) || !std::isfinite(length)) return nlohmann::json::array({0.0, 1.0, 0.0});
    return nlohmann::json::array({x / length, y / length, z / length});
}

// The camera, the light and the legend's room, as pictures have them.
nlohmann::json viewConventions() {
    nlohmann::json spacings = nlohmann::json::array();
    for (const LegendSpacing& s : kLegendSpacings)
        spacings.push_back({{"belowSide", s.belowSide}, {"scaled", s.scaled}, {"outerMargin", s.outerMargin},
                            {"margin", s.margin}, {"barHeight", s.barHeight}, {"labelGap", s.labelGap}});
    // The constant may have any length but 0; the page receives a unit vector.
    const double* toward = kKeyLightToward;
    const double length = std::sqrt(toward[0] * toward[0] + toward[1] * toward[1] + toward[2] * toward[2]);
    return {{"azimuth", kViewAzimuth},
            {"elevation", kViewElevation},
            {"fill", kViewFill},
            {"halfAngle", kViewHalfAngle},
            {"keyLightToward", {toward[0] / length, toward[1] / length, toward[2] / length}},
            {"ambientLight", kAmbientLight},
            {"keyLight", kKeyLight},
            {"headLight", kHeadLight},
            {"uncoloured", kUncoloredColor.r},
            {"legend", {{"unitSide", kLegendUnitSide}, {"labelDots", kLegendLabelDots}, {"spacings", spacings}}}};
}

nlohmann::json describeMesh(const ReviewMesh& mesh, DataBlock& block) {
    std::size_t triangles = 0;
    // A fan over n corners has n - 2 triangles, so sizes 4, 3 and 2 add 2, 1 and 0; the max keeps
    // faces of fewer than two corners from subtracting.
    for (std::size_t f = 0; f + 1 < mesh.faceStarts.size(); ++f)
        triangles += static_cast<std::size_t>(std::max(0, mesh.faceStarts[f + 1] - mesh.faceStarts[f] - 2));
    // The sections are written while this list is evaluated, left to right, so they lie in the
    // block in the order of the keys. Each writer closes its section before returning, so none
    // overlap.
    nlohmann::json entry = {{"name", mesh.name},
                            {"vertexCount", mesh.points.size()},
                            {"points", place(writePoints(block, mesh.points))},
                            {"faceCount", mesh.faceStarts.size() - 1},
                            {"faceRuns", place(writeFaceRuns(block, mesh.faceStarts))},
                            {"cornerCount", mesh.faceVertices.size()},
                            {"corners", place(writeCorners(block, mesh.faceVertices))},
                            {"triangleCount", triangles}};
    // An explicit null marks a mesh without colours; the key is present either way.
    entry["colours"] = nullptr;
    if (!mesh.colours.empty()) {
        // Both sections are made from this one list, which ties the k-th colour to the k-th vertex
        // of the runs.
        const std::vector<int> coloured = colouredVertices(mesh.colours);
        entry["colours"] = {{"count", coloured.size()},
                            {"runs", place(writeRuns(block, coloured.size(), [&](std::size_t i) { return coloured[i]; }))},
                            {"rgb", place(writeRgb(block, mesh.colours, coloured))}};
    }
    return entry;
}

nlohmann::json describeJoint(const ReviewJoint& joint, DataBlock& block) {
    // The runs give the vertices and the values their codes in the same order; the two sections
    // match by position only.
    const auto vertexAt = [&](std::size_t i) { return joint.weights[i].vertex; };
    return {{"name", joint.name},
            {"path", joint.path},
            {"node", joint.node},
            {"nameable", joint.nameable},
            {"count", joint.weights.size()},
            {"runs", place(writeRuns(block, joint.weights.size(), vertexAt))},
            {"values", place(writeWeightCodes(block, joint.weights))}};
}

const char* presenceName(InfluenceChange::Presence presence) {
    // Both leaves the switch by its break, so that the return at the end also serves as the
    // function's fallback.
    switch (presence) {
        case InfluenceChange::Presence::OnlyAfter: return "added";
        case InfluenceChange::Presence::OnlyBefore: return "removed";
        case InfluenceChange::Presence::Both: break;
    }
    return "both";
}

nlohmann::json describeJointChange(const InfluenceChange& joint, DataBlock& block) {
    const auto vertexAt = [&](std::size_t i) { return joint.changes[i].vertex; };
    // The three sections match by position: item k of before and of after belongs to the k-th
    // vertex of the runs. Unlike the joints' weights, these are full float32, not rounded to
    // steps.
    return {{"name", joint.joint},
            {"influence", joint.afterInfluence},
            {"presence", presenceName(joint.presence)},
            {"total", joint.totalChange},  // null when infinite
            {"count", joint.changes.size()},
            {"runs", place(writeRuns(block, joint.changes.size(), vertexAt))},
            {"before", place(writeChangeWeights(block, joint.changes, &VertexChange::before))},
            {"after", place(writeChangeWeights(block, joint.changes, &VertexChange::after))}};
}

// What the comparison found in a cluster: null when it did not compare it.
nlohmann::json describeChanges(const ReviewCluster& cluster, DataBlock& block) {
    if (!cluster.changes) return nullptr;
    nlohmann::json joints = nlohmann::json::array();
    for (const InfluenceChange& joint : cluster.changes->influences) joints.push_back(describeJointChange(joint, block));
    // Of the two vertex findings only the counts go into the manifest; the joints keep the order
    // the content has them in.
    return {{"largest", cluster.changes->largestChange()},
            {"sumChanged", cluster.changes->sumChanged.count},
            {"influenceCountChanged", cluster.changes->influenceCountChanged.count},
            {"joints", std::move(joints)}};
}

nlohmann::json describeComparison(const std::optional<ReviewComparison>& comparison) {
    if (!comparison) return nullptr;
    return {{"before", comparison->before}, {"tolerance", comparison->tolerance}};
}

// The manifest, filling block with the data it points into.
nlohmann::json describe(const ReviewPageContent& content, DataBlock& block) {
    nlohmann::json manifest = {{"format", 2},
                               {"file", content.fileName},
                               {"written", content.written},
                               {"weightSteps", kReviewWeightSteps},
                               {"up", unitUp(content.up)},
                               {"view", viewConventions()}};
    nlohmann::json meshes = nlohmann::json::array();
    // Meshes keep the content's order, because each cluster refers to its mesh by index.
    for (const ReviewMesh& mesh : content.meshes) meshes.push_back(describeMesh(mesh, block));
    manifest["meshes"] = std::move(meshes);
    nlohmann::json clusters = nlohmann::json::array();
    for (const ReviewCluster& cluster : content.clusters) {
        nlohmann::json joints = nlohmann::json::array();
        for (const ReviewJoint& joint : cluster.joints) joints.push_back(describeJoint(joint, block));
        clusters.push_back({{"name", cluster.name},
                            {"mesh", cluster.mesh},
                            {"unavailable", cluster.unavailable},
                            {"joints", std::move(joints)},
                            {"changes", describeChanges(cluster, block)},
                            {"notCompared", cluster.notCompared}});
    }
    manifest["clusters"] = std::move(clusters);
    manifest["comparison"] = describeComparison(content.comparison);
    return manifest;
}

// JSON that can sit inside a script element: no '<' can close it or open a
// comment, and text that is not UTF-8 becomes U+FFFD rather than an error.
std::string scriptSafeJson(const nlohmann::json& value) {
    // No indentation, and non-ASCII text stays UTF-8 rather than being escaped.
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
    // One pass over the input, so the ampersand of an entity just added is not escaped again.
    // Quotes are replaced too, which lets the text stand in an attribute value.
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
        // Takes digits and lower-case a to f: the pair 4f gives 4 and 15, joined to the byte 4F.
        const auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
        digest.push_back(static_cast<std::uint8_t>(nibble(hexDigest[i]) << 4 | nibble(hexDigest[i + 1])));
    }
    std::string source = "'sha256-";
    // The policy wants the digest's raw bytes in base64, not its hex text.
    appendBase64(source, digest.data(), digest.size());
    return source + "'";
}

// Nothing but the page's own script and style runs, and nothing is fetched.
std::string securityPolicy() {
    // A browser hashes the exact text of the element, so the script and style must go into the
    // page unchanged, and editing either needs a new digest or it is blocked. The last two
    // directives are spelled out because they do not fall back to default-src.
    return "default-src 'none'; script-src " + hashSource(review_page::kScriptSha256) + "; style-src " +
           hashSource(review_page::kStyleSha256) + "; base-uri 'none'; form-action 'none'";
}

}  // namespace

Result<std::string> writeReviewPage(const ReviewPageContent& content) {
    if (Status checked = checkContent(content); !checked) return checked.error();
    const DataSize expected = dataSize(content);
    // Refuses a hopeless scene before the block is allocated; passing proves nothing yet, as this
    // is only the lower bound.
    if (Status fits = checkPageSize(expected.least); !fits) return fits.error();
    DataBlock block;
    // With this much reserved, no later open has to grow the block, at the price of room that may
    // stay unused.
    block.reserve(expected.most);
    // Filling the block is a side effect of describe, so its size and bytes mean something only
    // from here on.
    const std::string manifest = scriptSafeJson(describe(content, block));
    if (Status fits = checkPageSize(block.size()); !fits) return fits.error();
    const std::string title = htmlText(content.fileName);
    const std::string policy = securityPolicy();

    const std::string_view markup = review_page::kMarkup;
    std::string page;
    // Only a hint to avoid copying a long string again and again; the text may still outgrow it.
    page.reserve(markup.size() + review_page::kStyle.size() + review_page::kScript.size() + manifest.size() +
                 base64Length(block.size()) + 2 * title.size() + policy.size());
    // The markup's slots are @@NAME@@; each is filled where it stands.
    for (std::size_t at = 0;;) {
        const std::size_t open = markup.find("@@", at);
        if (open == std::string_view::npos) {
            page.append(markup.substr(at));
            break;
        }
        const std::size_t close = markup.find("@@", open + 2);
        // A slot left open or not known fails the whole page rather than leaving the mark in its
        // text.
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
            appendBase64(page, block.bytes(), block.size());
        else
            return fail("the review page's markup has an unknown slot @@" + std::string(slot) + "@@");
        at = close + 2;
    }
    return page;
}

}  // namespace host
