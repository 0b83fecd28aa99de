#include "io/SceneJson.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "core/FloatText.h"
#include "io/FileText.h"
#include "scene/Scene.h"

namespace host {

using nlohmann::json;

namespace {

// The one place where the JSON library's exceptions become our errors.
Result<json> parseJson(const std::string& text, const std::string& sourceName) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        std::string reason = e.what();
        if (const auto bracket = reason.find("] "); reason.front() == '[' && bracket != std::string::npos)
            reason.erase(0, bracket + 2);
        return fail(sourceName + ": not a JSON file: " + reason);
    }
}

// Reads typed values out of the document; each error says where.
class Reader {
public:
    explicit Reader(std::string sourceName) : source_(std::move(sourceName)) {}

    Error at(const std::string& where, const std::string& what) const {
        return fail(source_ + ": " + where + ": " + what);
    }

    Result<const json*> member(const json& object, const char* key, const std::string& where) const {
        auto it = object.find(key);
        if (it == object.end()) return at(where, std::string("\"") + key + "\" is missing");
        return &*it;
    }
    Result<const json*> array(const json& value, const std::string& where) const {
        if (!value.is_array()) return at(where, "expected a list");
        return &value;
    }
    Result<std::string> text(const json& value, const std::string& where) const {
        if (!value.is_string()) return at(where, "expected a text");
        return value.get<std::string>();
    }
    // A list index: a whole number from 0 to limit - 1.
    Result<int> index(const json& value, std::size_t limit, const std::string& where) const {
        if (!value.is_number_integer()) return at(where, "expected a whole number");
        const bool negative = value.is_number_unsigned() ? false : value.get<std::int64_t>() < 0;
        const std::uint64_t number = negative ? 0 : value.get<std::uint64_t>();
        if (negative || number >= limit)
            return at(where, value.dump() + " is out of range (0 to " + std::to_string(limit) + " - 1)");
        return static_cast<int>(number);
    }
    Result<float> number(const json& value, const std::string& where) const {
        if (!value.is_number()) return at(where, "expected a number");
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::fabs(number) > FLT_MAX) return at(where, "number out of float range");
        return static_cast<float>(number);
    }
    // A list of exactly count numbers.
    Result<std::vector<float>> numbers(const json& value, std::size_t count, const std::string& where) const {
        if (!value.is_array() || value.size() != count)
            return at(where, "expected a list of " + std::to_string(count) + " numbers");
        std::vector<float> result;
        for (std::size_t i = 0; i < count; ++i) {
            auto n = number(value[i], where + "[" + std::to_string(i) + "]");
            if (!n) return n.error();
            result.push_back(n.value());
        }
        return result;
    }

private:
    std::string source_;
};

enum class Kind { Plain, Transform, Joint, Mesh, SkinCluster };

Kind kindOf(const std::string& type) {
    if (type == "transform") return Kind::Transform;
    if (type == "joint") return Kind::Joint;
    if (type == "mesh") return Kind::Mesh;
    if (type == "skinCluster") return Kind::SkinCluster;
    return Kind::Plain;
}

bool isDagKind(Kind kind) { return kind == Kind::Transform || kind == Kind::Joint || kind == Kind::Mesh; }

class SceneBuilder {
public:
    SceneBuilder(const json& nodes, Reader& reader) : nodes_(nodes), reader_(reader) {}

    Result<std::unique_ptr<Scene>> build() {
        kinds_.reserve(nodes_.size());
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            Status made = makeNode(i);
            if (!made) return made.error();
        }
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (kinds_[i] != Kind::SkinCluster) continue;
            Status bound = bindCluster(i);
            if (!bound) return bound.error();
        }
        return std::move(scene_);
    }

private:
    static std::string where(std::size_t i) { return "nodes[" + std::to_string(i) + "]"; }

    Status makeNode(std::size_t i) {
        const json& node = nodes_[i];
        if (!node.is_object()) return reader_.at(where(i), "expected an object");
        auto nameValue = reader_.member(node, "name", where(i));
        if (!nameValue) return nameValue.error();
        auto name = reader_.text(*nameValue.value(), where(i) + ".name");
        if (!name) return name.error();
        auto typeValue = reader_.member(node, "type", where(i));
        if (!typeValue) return typeValue.error();
        auto type = reader_.text(*typeValue.value(), where(i) + ".type");
        if (!type) return type.error();
        const Kind kind = kindOf(type.value());
        kinds_.push_back(kind);

        DagNode* parent = nullptr;
        if (auto it = node.find("parent"); it != node.end() && !it->is_null()) {
            if (!isDagKind(kind)) return reader_.at(where(i) + ".parent", "a " + type.value() + " node has no parent");
            auto index = reader_.index(*it, i, where(i) + ".parent");
            if (!index) return reader_.at(where(i) + ".parent", "must be the index of an earlier DAG node");
            parent = made_[static_cast<std::size_t>(index.value())]->asDag();
            if (!parent) return reader_.at(where(i) + ".parent", "node " + std::to_string(index.value()) + " is not a DAG node");
        }

        switch (kind) {
            case Kind::Transform: made_.push_back(&scene_->addTransform(name.value(), parent)); break;
            case Kind::Joint: made_.push_back(&scene_->addJoint(name.value(), parent)); break;
            case Kind::SkinCluster:
                made_.push_back(&scene_->addSkinCluster(name.value(), nullptr, {}, SkinWeights()));
                break;
            case Kind::Plain: made_.push_back(&scene_->addNode(name.value(), type.value())); break;
            case Kind::Mesh: {
                auto mesh = readMesh(node, where(i));
                if (!mesh) return mesh.error();
                made_.push_back(&scene_->addMesh(name.value(), parent, std::move(mesh.value())));
                break;
            }
        }
        if (auto it = node.find("matrix"); it != node.end()) {
            if (!isDagKind(kind)) return reader_.at(where(i) + ".matrix", "a " + type.value() + " node has no matrix");
            auto values = reader_.numbers(*it, 16, where(i) + ".matrix");
            if (!values) return values.error();
            Matrix4 matrix;
            std::copy(values->begin(), values->end(), matrix.m.begin());
            made_.back()->asDag()->setLocalMatrix(matrix);
        }
        return {};
    }

    Result<Mesh> readMesh(const json& node, const std::string& at) {
        auto pointsValue = reader_.member(node, "points", at);
        if (!pointsValue) return pointsValue.error();
        auto pointList = reader_.array(*pointsValue.value(), at + ".points");
        if (!pointList) return pointList.error();
        std::vector<Point3> points;
        points.reserve(pointList.value()->size());
        for (std::size_t p = 0; p < pointList.value()->size(); ++p) {
            auto xyz = reader_.numbers((*pointList.value())[p], 3, at + ".points[" + std::to_string(p) + "]");
            if (!xyz) return xyz.error();
            points.push_back({xyz.value()[0], xyz.value()[1], xyz.value()[2]});
        }

        auto facesValue = reader_.member(node, "faces", at);
        if (!facesValue) return facesValue.error();
        auto faceList = reader_.array(*facesValue.value(), at + ".faces");
        if (!faceList) return faceList.error();
        if (faceList.value()->empty()) return reader_.at(at + ".faces", "a mesh needs at least one face");
        std::vector<std::vector<int>> faces;
        faces.reserve(faceList.value()->size());
        for (std::size_t f = 0; f < faceList.value()->size(); ++f) {
            const std::string faceAt = at + ".faces[" + std::to_string(f) + "]";
            const json& face = (*faceList.value())[f];
            if (!face.is_array() || face.size() < 3) return reader_.at(faceAt, "expected a list of 3 or more point indices");
            std::vector<int> corners;
            for (std::size_t c = 0; c < face.size(); ++c) {
                auto corner = reader_.index(face[c], points.size(), faceAt + "[" + std::to_string(c) + "]");
                if (!corner) return corner.error();
                corners.push_back(corner.value());
            }
            faces.push_back(std::move(corners));
        }

        Mesh mesh(std::move(points), std::move(faces));
        if (auto it = node.find("colors"); it != node.end()) {
            Status coloured = readColors(*it, mesh, at + ".colors");
            if (!coloured) return coloured.error();
        }
        return mesh;
    }

    Status readColors(const json& value, Mesh& mesh, const std::string& at) {
        auto list = reader_.array(value, at);
        if (!list) return list.error();
        std::set<int> seen;
        for (std::size_t c = 0; c < list.value()->size(); ++c) {
            const std::string entryAt = at + "[" + std::to_string(c) + "]";
            const json& entry = (*list.value())[c];
            if (!entry.is_array() || entry.size() != 5) return reader_.at(entryAt, "expected [vertex, r, g, b, a]");
            auto vertex = reader_.index(entry[0], static_cast<std::size_t>(mesh.vertexCount()), entryAt + "[0]");
            if (!vertex) return vertex.error();
            if (!seen.insert(vertex.value()).second)
                return reader_.at(entryAt, "vertex " + std::to_string(vertex.value()) + " has a colour already");
            float rgba[4];
            for (int k = 0; k < 4; ++k) {
                auto channel = reader_.number(entry[static_cast<std::size_t>(k) + 1], entryAt + "[" + std::to_string(k + 1) + "]");
                if (!channel) return channel.error();
                rgba[k] = channel.value();
            }
            mesh.setColor(vertex.value(), MColor(rgba[0], rgba[1], rgba[2], rgba[3]));
        }
        return {};
    }

    Status bindCluster(std::size_t i) {
        const json& node = nodes_[i];
        const std::string at = where(i);
        auto geometryValue = reader_.member(node, "geometry", at);
        if (!geometryValue) return geometryValue.error();
        auto geometryIndex = reader_.index(*geometryValue.value(), made_.size(), at + ".geometry");
        if (!geometryIndex) return geometryIndex.error();
        MeshShape* geometry = made_[static_cast<std::size_t>(geometryIndex.value())]->asMesh();
        if (!geometry) return reader_.at(at + ".geometry", "node " + std::to_string(geometryIndex.value()) + " is not a mesh");

        auto influencesValue = reader_.member(node, "influences", at);
        if (!influencesValue) return influencesValue.error();
        auto influenceList = reader_.array(*influencesValue.value(), at + ".influences");
        if (!influenceList) return influenceList.error();
        std::vector<DagNode*> influences;
        for (std::size_t k = 0; k < influenceList.value()->size(); ++k) {
            const std::string influenceAt = at + ".influences[" + std::to_string(k) + "]";
            auto index = reader_.index((*influenceList.value())[k], made_.size(), influenceAt);
            if (!index) return index.error();
            DagNode* influence = made_[static_cast<std::size_t>(index.value())]->asDag();
            if (!influence) return reader_.at(influenceAt, "node " + std::to_string(index.value()) + " is not a DAG node");
            influences.push_back(influence);
        }

        std::vector<WeightEntry> entries;
        if (auto it = node.find("weights"); it != node.end()) {
            auto weightList = reader_.array(*it, at + ".weights");
            if (!weightList) return weightList.error();
            entries.reserve(weightList.value()->size());
            const auto vertexCount = static_cast<std::size_t>(geometry->mesh().vertexCount());
            for (std::size_t w = 0; w < weightList.value()->size(); ++w) {
                const std::string entryAt = at + ".weights[" + std::to_string(w) + "]";
                const json& entry = (*weightList.value())[w];
                if (!entry.is_array() || entry.size() != 3)
                    return reader_.at(entryAt, "expected [vertex, influenceIndex, weight]");
                auto vertex = reader_.index(entry[0], vertexCount, entryAt + "[0]");
                if (!vertex) return vertex.error();
                auto influence = reader_.index(entry[1], influences.size(), entryAt + "[1]");
                if (!influence) return influence.error();
                auto weight = reader_.number(entry[2], entryAt + "[2]");
                if (!weight) return weight.error();
                entries.push_back({vertex.value(), influence.value(), weight.value()});
            }
        }
        auto weights = SkinWeights::fromEntries(geometry->mesh().vertexCount(), static_cast<int>(influences.size()),
                                                std::move(entries));
        if (!weights) return reader_.at(at + ".weights", weights.error().message);
        made_[i]->asSkinCluster()->bind(geometry, std::move(influences), std::move(weights.value()));
        return {};
    }

    const json& nodes_;
    Reader& reader_;
    std::unique_ptr<Scene> scene_ = std::make_unique<Scene>();
    std::vector<Node*> made_;  // by file index
    std::vector<Kind> kinds_;
};

// Floats are written as the shortest decimal that reads back as the same
// float, not as the double nearest to it (0.2, not 0.20000000298023224).
json floatValue(float value) { return std::strtod(floatText(value).c_str(), nullptr); }

json meshJson(const Mesh& mesh) {
    json points = json::array();
    for (const Point3& p : mesh.points()) points.push_back({floatValue(p.x), floatValue(p.y), floatValue(p.z)});
    json faces = json::array();
    for (int f = 0; f < mesh.faceCount(); ++f) {
        json face = json::array();
        for (int c = 0; c < mesh.faceSize(f); ++c) face.push_back(mesh.faceVertices()[static_cast<std::size_t>(mesh.faceStart(f) + c)]);
        faces.push_back(std::move(face));
    }
    json colors = json::array();
    for (int v = 0; v < mesh.vertexCount(); ++v) {
        if (!mesh.hasColor(v)) continue;
        const MColor& c = mesh.color(v);
        colors.push_back({v, floatValue(c.r), floatValue(c.g), floatValue(c.b), floatValue(c.a)});
    }
    return {{"points", std::move(points)}, {"faces", std::move(faces)}, {"colors", std::move(colors)}};
}

}  // namespace

Result<std::unique_ptr<Scene>> readSceneJson(const std::string& text, const std::string& sourceName) {
    auto document = parseJson(text, sourceName);
    if (!document) return document.error();
    Reader reader(sourceName);
    const json& root = document.value();
    if (!root.is_object()) return reader.at("the top level", "expected an object with \"nodes\"");
    auto nodesValue = reader.member(root, "nodes", "the top level");
    if (!nodesValue) return nodesValue.error();
    auto nodes = reader.array(*nodesValue.value(), "nodes");
    if (!nodes) return nodes.error();
    return SceneBuilder(*nodes.value(), reader).build();
}

Result<std::unique_ptr<Scene>> loadSceneJson(const std::string& path) {
    auto text = readFileText(path);
    if (!text) return text.error();
    return readSceneJson(text.value(), path);
}

std::string writeSceneJson(const Scene& scene) {
    std::unordered_map<const Node*, std::size_t> indexOf;
    for (std::size_t i = 0; i < scene.size(); ++i) indexOf[&scene.node(i)] = i;

    json nodes = json::array();
    for (const auto& node : scene.nodes()) {
        json entry = {{"name", node->name()}, {"type", node->typeName()}};
        if (const DagNode* dag = node->asDag(); dag && dag->parent()) entry["parent"] = indexOf.at(dag->parent());
        if (const DagNode* dag = node->asDag(); dag && !dag->localMatrix().isIdentity()) {
            json matrix = json::array();
            for (float v : dag->localMatrix().m) matrix.push_back(floatValue(v));
            entry["matrix"] = std::move(matrix);
        }
        if (const MeshShape* shape = node->asMesh()) entry.update(meshJson(shape->mesh()));
        if (const SkinCluster* cluster = node->asSkinCluster(); cluster && cluster->geometry()) {
            entry["geometry"] = indexOf.at(cluster->geometry());
            json influences = json::array();
            for (const DagNode* influence : cluster->influences()) influences.push_back(indexOf.at(influence));
            entry["influences"] = std::move(influences);
            json weights = json::array();
            for (const WeightEntry& w : cluster->weights().entries())
                weights.push_back({w.vertex, w.influence, floatValue(w.weight)});
            entry["weights"] = std::move(weights);
        }
        nodes.push_back(std::move(entry));
    }
    // Names come from files and users: replace bytes that are not UTF-8
    // rather than fail the save.
    return json{{"nodes", std::move(nodes)}}.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
}

Status saveSceneJson(const Scene& scene, const std::string& path) { return writeFileText(path, writeSceneJson(scene)); }

}  // namespace host
