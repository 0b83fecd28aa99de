#include "formats/json/SceneJsonReader.h"

#include <array>
#include <cmath>

#include "base/FileText.h"
#include "formats/json/JsonLexer.h"
#include "formats/json/JsonValueReader.h"
#include "formats/json/NodeDraftReader.h"
#include "formats/json/SceneJsonBuilder.h"
#include "scene/Scene.h"

namespace host {

namespace {

using jsonscene::JsonPlace;
using jsonscene::NodeDraft;
using jsonscene::Problem;
using jsonscene::problemAt;

// The document: its top-level members, the up direction and the node list,
// each node read into a draft and built at once (so that a file is never
// held whole), the skin clusters bound at the end.
class SceneJsonReader {
public:
    SceneJsonReader(JsonLexer& lexer, std::string sourceName)
        : lexer_(lexer), values_(lexer), nodes_(lexer), source_(std::move(sourceName)) {}

    // The scene, or why not. With glTF allowed, a top-level "asset" ends
    // reading at once and says so.
    Result<JsonSceneFile> read(bool allowGltf) {
        allowGltf_ = allowGltf;
        lexer_.skipByteOrderMark();
        const bool read = readTopLevel() && lexer_.atEnd();
        if (gltf_) return JsonSceneFile{nullptr, true};
        if (!read || lexer_.failed()) return fail(source_ + ": not a JSON file: " + lexer_.error());
        if (problem_) return fail(source_ + ": " + *problem_);
        std::unique_ptr<Scene> scene = builder_->takeScene();
        scene->setUpDirection(up_);
        return JsonSceneFile{std::move(scene), false};
    }

private:
    // Keeps the first problem of the file; later ones are not told.
    void report(Problem problem) {
        if (!problem_) problem_ = std::move(problem);
    }
    bool skip() { return lexer_.skipValue(); }

    // Each reader below returns false only on a syntax error, which ends
    // reading; a problem with the content is kept and reading goes on, as
    // a syntax error later in the file comes first.
    bool readTopLevel() {
        const JsonPlace topLevel("the top level");
        if (lexer_.peek() != JsonKind::Object) {
            if (!skip()) return false;
            report(problemAt(topLevel, "expected an object with \"nodes\""));
            return true;
        }
        lexer_.enterObject();
        bool sawNodes = false;
        std::string key;
        for (bool first = true; lexer_.nextMember(first, key);) {
            if (allowGltf_ && key == kGltfTopLevelKey) {
                gltf_ = true;
                return false;
            }
            if (key == "nodes") {
                sawNodes = true;
                if (!readNodes()) return false;
            } else if (key == "up") {
                if (!readUp()) return false;
            } else if (!skip()) {
                return false;
            }
        }
        if (lexer_.failed()) return false;
        if (!sawNodes) report(problemAt(topLevel, "\"nodes\" is missing"));
        return true;
    }

    bool readUp() {
        const JsonPlace at("up");
        std::array<float, 3> xyz{};
        Problem problem;
        if (!values_.readNumbers(xyz.data(), 3, at, problem)) return false;
        if (problem) return report(problem), true;
        const double length = std::sqrt(double(xyz[0]) * xyz[0] + double(xyz[1]) * xyz[1] + double(xyz[2]) * xyz[2]);
        if (!(length > 0) || !std::isfinite(length))
            return report(problemAt(at, "the up direction must not be zero")), true;
        up_ = {static_cast<float>(xyz[0] / length), static_cast<float>(xyz[1] / length),
               static_cast<float>(xyz[2] / length)};
        return true;
    }

    bool readNodes() {
        // A second "nodes" replaces the first, as later members do in JSON.
        builder_ = std::make_unique<jsonscene::SceneJsonBuilder>();
        const JsonPlace nodesAt("nodes");
        if (lexer_.peek() != JsonKind::Array) {
            if (!skip()) return false;
            report(problemAt(nodesAt, "expected a list"));
            return true;
        }
        lexer_.enterArray();
        std::size_t i = 0;
        for (bool first = true; lexer_.nextItem(first); ++i) {
            const JsonPlace at = nodesAt.item(i);
            if (problem_) {  // the file is refused: check its syntax only
                if (!skip()) return false;
                continue;
            }
            if (lexer_.peek() != JsonKind::Object) {
                if (!skip()) return false;
                report(problemAt(at, "expected an object"));
                continue;
            }
            NodeDraft draft;
            if (!nodes_.readNode(draft, at)) return false;
            report(builder_->addNode(std::move(draft), i, at));
        }
        if (lexer_.failed()) return false;
        if (!problem_) report(builder_->bindClusters(nodesAt));
        return true;
    }

    JsonLexer& lexer_;
    jsonscene::JsonValueReader values_;
    jsonscene::NodeDraftReader nodes_;
    std::string source_;
    bool allowGltf_ = false;
    bool gltf_ = false;
    Problem problem_;
    std::unique_ptr<jsonscene::SceneJsonBuilder> builder_ = std::make_unique<jsonscene::SceneJsonBuilder>();
    Point3 up_{0, 1, 0};
};

Result<std::unique_ptr<Scene>> sceneOnly(Result<JsonSceneFile> read) {
    if (!read) return read.error();
    return std::move(read.value().scene);
}

}  // namespace

Result<std::unique_ptr<Scene>> readSceneJson(const std::string& text, const std::string& sourceName) {
    JsonLexer lexer(text);
    return sceneOnly(SceneJsonReader(lexer, sourceName).read(false));
}

Result<std::unique_ptr<Scene>> loadSceneJson(const std::string& path, const ProgressFunction& progress) {
    auto file = FileReader::open(path);
    if (!file) return file.error();
    JsonLexer lexer(file.value(), progress);
    return sceneOnly(SceneJsonReader(lexer, path).read(false));
}

Result<JsonSceneFile> loadJsonSceneFile(const std::string& path, const ProgressFunction& progress) {
    auto file = FileReader::open(path);
    if (!file) return file.error();
    JsonLexer lexer(file.value(), progress);
    return SceneJsonReader(lexer, path).read(true);
}

}  // namespace host
