#include "formats/json/SceneJsonReader.h"

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/FileText.h"
#include "formats/json/JsonLexer.h"
#include "scene/Scene.h"

namespace host {

namespace {

// Where a value sits in the document, such as "nodes[3].faces[0][2]". It
// holds only a pointer to its parent and its own key, so the reader makes one
// per value for free and spells it out only for an error. Contract: a place
// lives no longer than its parent.
class Place {
public:
    explicit Place(const char* root) : root_(root) {}
    Place member(const char* key) const { return Place(this, key, 0); }
    Place item(std::size_t index) const { return Place(this, nullptr, index); }

    std::string text() const {
        if (!parent_) return root_;
        if (member_) return parent_->text() + "." + member_;
        return parent_->text() + "[" + std::to_string(index_) + "]";
    }

private:
    Place(const Place* parent, const char* key, std::size_t index) : parent_(parent), member_(key), index_(index) {}

    const Place* parent_ = nullptr;
    const char* root_ = nullptr;
    const char* member_ = nullptr;
    std::size_t index_ = 0;
};

// What is wrong with a value, with its place spelled out: "nodes[0].name:
// expected a text". The reader keeps each member's first problem and tells
// them, once a node is complete, in the order the format's checks go.
using Problem = std::optional<std::string>;

Problem problemAt(const Place& where, const std::string& what) { return where.text() + ": " + what; }

// A whole number read where an index goes, before its range is known: an
// int, or kWild for one that no list can hold (negative, or past INT_MAX),
// whose text a part keeps for its error.
constexpr int kWild = -1;

std::string wholeText(const JsonNumber& number) {
    return (number.negative && number.magnitude ? "-" : "") + std::to_string(number.magnitude);
}

int indexValue(const JsonNumber& number) {
    if (number.magnitude == 0) return 0;  // -0 too
    return number.negative || number.magnitude > static_cast<std::uint64_t>(INT_MAX) ? kWild
                                                                                      : static_cast<int>(number.magnitude);
}

std::string outOfRange(const std::string& value, std::size_t limit) {
    return value + " is out of range (0 to " + std::to_string(limit) + " - 1)";
}

// A list of indices read from the file, checked against its limit once that
// is known (a face's points may come after its faces; a cluster's nodes
// after the cluster). Stops at its first problem, keeping what came before:
// the checks later run up to that problem, so the first fault in file
// order is the one told.
struct IndexColumn {
    std::vector<int> values;
    std::string firstWildText;  // the first kWild value's number
    Problem stop;               // what ended the list, if anything did
    std::size_t stopAt = 0;     // values before stop
    bool stopped() const { return stop.has_value(); }

    void add(const JsonNumber& number) {
        const int value = indexValue(number);
        if (value == kWild && firstWildText.empty()) firstWildText = wholeText(number);
        values.push_back(value);
    }
    // The value at i, as an error tells it.
    std::string text(std::size_t i) const {
        return values[i] == kWild ? firstWildText : std::to_string(values[i]);
    }
    bool inRange(std::size_t i, std::size_t limit) const {
        return values[i] != kWild && static_cast<std::size_t>(values[i]) < limit;
    }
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

// One member as read: absent, or present with its value or its first problem.
template <typename T>
struct Part {
    bool present = false;
    T value{};
    Problem problem;
    void reset() { *this = Part(); present = true; }
};

// The faces of a mesh: flat, and the corners checked later against the
// point count.
struct Faces {
    std::vector<int> starts{0};
    IndexColumn corners;
};

// The colours of a mesh: [vertex, r, g, b, a] each.
struct Colours {
    IndexColumn vertices;
    std::vector<MColor> colors;
    int stopItem = -1;  // the item of the stopping entry its problem is on; -1: the entry itself
};

// A cluster's weights: [vertex, influence, weight] each.
struct Weights {
    IndexColumn vertices;
    IndexColumn influences;
    std::vector<float> weights;
    int stopItem = -1;
};

struct NodeDraft {
    Part<std::string> name;
    Part<std::string> type;
    Part<int> parent;  // present and not null; value kWild when not an index
    Part<std::array<float, 16>> matrix;
    Part<std::vector<Point3>> points;
    Part<Faces> faces;
    Part<Colours> colors;
    Part<IndexColumn> geometry;
    Part<IndexColumn> influences;
    Part<Weights> weights;
};

// A cluster waits for the end of the file to be bound: its mesh and
// influences may come after it.
struct PendingCluster {
    std::size_t index;
    SkinCluster* cluster;
    NodeDraft draft;
};

class SceneJsonReader {
public:
    SceneJsonReader(JsonLexer& lexer, std::string sourceName) : lexer_(lexer), source_(std::move(sourceName)) {}

    // The scene, or why not. With glTF allowed, a top-level "asset" ends
    // reading at once and says so.
    Result<JsonSceneFile> read(bool allowGltf) {
        allowGltf_ = allowGltf;
        lexer_.skipByteOrderMark();
        const bool read = readTopLevel() && lexer_.atEnd();
        if (gltf_) return JsonSceneFile{nullptr, true};
        if (!read || lexer_.failed()) return fail(source_ + ": not a JSON file: " + lexer_.error());
        if (problem_) return fail(source_ + ": " + *problem_);
        scene_->setUpDirection(up_);
        return JsonSceneFile{std::move(scene_), false};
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
        const Place topLevel("the top level");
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
        const Place at("up");
        std::array<float, 3> xyz{};
        Problem problem;
        if (!readNumbers(xyz.data(), 3, at, problem)) return false;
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
        scene_ = std::make_unique<Scene>();
        made_.clear();
        clusters_.clear();
        const Place nodesAt("nodes");
        if (lexer_.peek() != JsonKind::Array) {
            if (!skip()) return false;
            report(problemAt(nodesAt, "expected a list"));
            return true;
        }
        lexer_.enterArray();
        std::size_t i = 0;
        for (bool first = true; lexer_.nextItem(first); ++i) {
            const Place at = nodesAt.item(i);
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
            if (!readNode(draft, at)) return false;
            makeNode(std::move(draft), i, at);
        }
        if (lexer_.failed()) return false;
        if (!problem_) bindClusters(nodesAt);
        return true;
    }

    bool readNode(NodeDraft& node, const Place& at) {
        lexer_.enterObject();
        std::string key;
        for (bool first = true; lexer_.nextMember(first, key);) {
            bool read = true;
            if (key == "name")
                read = readText(node.name, at.member("name"));
            else if (key == "type")
                read = readText(node.type, at.member("type"));
            else if (key == "parent")
                read = readParent(node.parent);
            else if (key == "matrix")
                read = readMatrix(node.matrix, at.member("matrix"));
            else if (key == "points")
                read = readPoints(node.points, at.member("points"));
            else if (key == "faces")
                read = readFaces(node.faces, at.member("faces"));
            else if (key == "colors")
                read = readColours(node.colors, at.member("colors"));
            else if (key == "geometry")
                read = readIndex(node.geometry, at.member("geometry"));
            else if (key == "influences")
                read = readIndexList(node.influences, at.member("influences"));
            else if (key == "weights")
                read = readWeights(node.weights, at.member("weights"));
            else
                read = skip();
            if (!read) return false;
        }
        return !lexer_.failed();
    }

    // --- values ---

    bool readText(Part<std::string>& part, const Place& at) {
        part.reset();
        if (lexer_.peek() == JsonKind::String) return lexer_.readString(part.value);
        part.problem = problemAt(at, "expected a text");
        return skip();
    }

    // A number as a float: whatever the value is, it is read; problem tells
    // what is wrong with it.
    bool readFloat(float& value, const Place& at, Problem& problem) {
        if (lexer_.peek() != JsonKind::Number) {
            if (!problem) problem = problemAt(at, "expected a number");
            return skip();
        }
        JsonNumber number;
        std::string_view text;
        if (!lexer_.readNumber(number, text)) return false;
        if (std::fabs(number.value) > FLT_MAX) {
            if (!problem) problem = problemAt(at, "number out of float range");
            return true;
        }
        value = static_cast<float>(number.value);
        return true;
    }

    // A list of exactly count numbers into values. The list's length is
    // checked before its items, as it is known only at its end.
    bool readNumbers(float* values, std::size_t count, const Place& at, Problem& problem) {
        const auto wrongShape = [&] {
            return problemAt(at, "expected a list of " + std::to_string(count) + " numbers");
        };
        if (lexer_.peek() != JsonKind::Array) {
            problem = wrongShape();
            return skip();
        }
        lexer_.enterArray();
        Problem itemProblem;
        std::size_t n = 0;
        float ignored = 0;
        for (bool first = true; lexer_.nextItem(first); ++n)
            if (!readFloat(n < count ? values[n] : ignored, at.item(n), itemProblem)) return false;
        if (lexer_.failed()) return false;
        if (n != count)
            problem = wrongShape();
        else if (itemProblem)
            problem = std::move(itemProblem);
        return true;
    }

    // A whole number, or a problem: "expected a whole number".
    enum class WholeRead { Whole, NotWhole, SyntaxError };
    WholeRead readWhole(JsonNumber& number) {
        if (lexer_.peek() != JsonKind::Number) return skip() ? WholeRead::NotWhole : WholeRead::SyntaxError;
        std::string_view text;
        if (!lexer_.readNumber(number, text)) return WholeRead::SyntaxError;
        return number.kind == JsonNumber::Kind::Whole ? WholeRead::Whole : WholeRead::NotWhole;
    }

    bool readParent(Part<int>& parent) {
        parent = Part<int>();
        if (lexer_.peek() == JsonKind::Null) return lexer_.readLiteral(JsonKind::Null);
        parent.present = true;
        JsonNumber number;
        const WholeRead read = readWhole(number);
        parent.value = read == WholeRead::Whole ? indexValue(number) : kWild;
        return read != WholeRead::SyntaxError;
    }

    bool readMatrix(Part<std::array<float, 16>>& matrix, const Place& at) {
        matrix.reset();
        return readNumbers(matrix.value.data(), 16, at, matrix.problem);
    }

    // A list value begins: part is reset and, when the value is a list, the
    // lexer is inside it. Otherwise the value is skipped and part holds the
    // problem; SyntaxError when skipping it found the file broken.
    enum class ListStart { List, NotAList, SyntaxError };
    template <typename T>
    ListStart startList(Part<T>& part, const Place& at) {
        part.reset();
        if (lexer_.peek() != JsonKind::Array) {
            part.problem = problemAt(at, "expected a list");
            return skip() ? ListStart::NotAList : ListStart::SyntaxError;
        }
        lexer_.enterArray();
        return ListStart::List;
    }

    bool readPoints(Part<std::vector<Point3>>& points, const Place& at) {
        if (const ListStart start = startList(points, at); start != ListStart::List) return start == ListStart::NotAList;
        std::size_t p = 0;
        for (bool first = true; lexer_.nextItem(first); ++p) {
            if (points.problem) {
                if (!skip()) return false;
                continue;
            }
            float xyz[3];
            if (!readNumbers(xyz, 3, at.item(p), points.problem)) return false;
            points.value.push_back({xyz[0], xyz[1], xyz[2]});
        }
        return !lexer_.failed();
    }

    bool readFaces(Part<Faces>& faces, const Place& at) {
        if (const ListStart start = startList(faces, at); start != ListStart::List) return start == ListStart::NotAList;
        Faces& read = faces.value;
        IndexColumn& corners = read.corners;
        std::size_t f = 0;
        for (bool first = true; lexer_.nextItem(first); ++f) {
            if (corners.stopped()) {
                if (!skip()) return false;
                continue;
            }
            const Place faceAt = at.item(f);
            const std::size_t faceStart = corners.values.size();
            const char* shape = "expected a list of 3 or more point indices";
            if (lexer_.peek() != JsonKind::Array) {
                if (!skip()) return false;
                corners.stop = problemAt(faceAt, shape);
                corners.stopAt = faceStart;
                continue;
            }
            lexer_.enterArray();
            std::size_t c = 0;
            std::optional<std::size_t> notWhole;  // the first corner that is no whole number
            for (bool firstCorner = true; lexer_.nextItem(firstCorner); ++c) {
                if (notWhole) {
                    if (!skip()) return false;
                    continue;
                }
                JsonNumber number;
                const WholeRead whole = readWhole(number);
                if (whole == WholeRead::SyntaxError) return false;
                if (whole == WholeRead::NotWhole)
                    notWhole = c;
                else
                    corners.add(number);
            }
            if (lexer_.failed()) return false;
            if (c < 3) {
                corners.values.resize(faceStart);
                corners.stop = problemAt(faceAt, shape);
                corners.stopAt = faceStart;
            } else if (notWhole) {
                corners.stop = problemAt(faceAt.item(*notWhole), "expected a whole number");
                corners.stopAt = corners.values.size();
            } else {
                if (corners.values.size() > static_cast<std::size_t>(INT_MAX)) {
                    corners.stop = problemAt(at, "more face corners than a mesh can hold");
                    corners.stopAt = faceStart;
                    continue;
                }
                read.starts.push_back(static_cast<int>(corners.values.size()));
            }
        }
        return !lexer_.failed();
    }

    // One [vertex, ...] entry of a colour or weight list: the items it
    // holds and the first problem among them, checked for its length first.
    // Reads each item with read(k), which returns false on a syntax error.
    template <typename ReadItem>
    bool readEntry(std::size_t length, const Place& entryAt, const char* shape, Problem& problem, int& problemItem,
                   bool& wrongShape, ReadItem read) {
        wrongShape = false;
        if (lexer_.peek() != JsonKind::Array) {
            wrongShape = true;
            problem = problemAt(entryAt, shape);
            return skip();
        }
        lexer_.enterArray();
        std::size_t k = 0;
        Problem itemProblem;
        int itemAt = -1;
        for (bool first = true; lexer_.nextItem(first); ++k) {
            if (k >= length || itemProblem) {
                if (!skip()) return false;
                continue;
            }
            if (!read(k, itemProblem)) return false;
            if (itemProblem) itemAt = static_cast<int>(k);
        }
        if (lexer_.failed()) return false;
        if (k != length) {
            wrongShape = true;
            problem = problemAt(entryAt, shape);
        } else if (itemProblem) {
            problem = std::move(itemProblem);
            problemItem = itemAt;
        }
        return true;
    }

    // An index item of an entry: its value goes to column unless it is not
    // a whole number.
    bool readIndexItem(IndexColumn& column, const Place& at, Problem& problem) {
        JsonNumber number;
        const WholeRead whole = readWhole(number);
        if (whole == WholeRead::SyntaxError) return false;
        if (whole == WholeRead::NotWhole)
            problem = problemAt(at, "expected a whole number");
        else
            column.add(number);
        return true;
    }

    // A list of entries of length items, [vertex, ...], the vertex read into
    // read.vertices and item k by readItem(k, entryAt, problem). At the first
    // problem the list stops: read.vertices carries it, read.stopItem says on
    // which item (-1: the entry's shape), and trim(before, kept) takes back
    // what the entry added but for its first kept items, which the checks up
    // to the problem still see. add() takes an entry read whole.
    template <typename Entries, typename ReadItem, typename Trim, typename Add>
    bool readEntries(Part<Entries>& part, const Place& at, std::size_t length, const char* shape, ReadItem&& readItem,
                     Trim&& trim, Add&& add) {
        if (const ListStart start = startList(part, at); start != ListStart::List) return start == ListStart::NotAList;
        Entries& read = part.value;
        std::size_t e = 0;
        for (bool first = true; lexer_.nextItem(first); ++e) {
            if (read.vertices.stopped()) {
                if (!skip()) return false;
                continue;
            }
            const Place entryAt = at.item(e);
            const std::size_t before = read.vertices.values.size();
            Problem problem;
            int problemItem = -1;
            bool wrongShape = false;
            const bool entryRead = readEntry(length, entryAt, shape, problem, problemItem, wrongShape,
                                             [&](std::size_t k, Problem& itemProblem) {
                                                 return readItem(k, entryAt, itemProblem);
                                             });
            if (!entryRead) return false;
            if (problem) {
                trim(before, wrongShape ? 0 : static_cast<std::size_t>(problemItem));
                read.vertices.stop = std::move(problem);
                read.vertices.stopAt = before;
                read.stopItem = wrongShape ? -1 : problemItem;
                continue;
            }
            add();
        }
        return !lexer_.failed();
    }

    bool readColours(Part<Colours>& colours, const Place& at) {
        Colours& read = colours.value;
        float rgba[4] = {0, 0, 0, 0};
        return readEntries(
            colours, at, 5, "expected [vertex, r, g, b, a]",
            [&](std::size_t k, const Place& entryAt, Problem& problem) {
                if (k == 0) return readIndexItem(read.vertices, entryAt.item(0), problem);
                return readFloat(rgba[k - 1], entryAt.item(k), problem);
            },
            // The entry's vertex stays only when the problem is on a later item.
            [&](std::size_t before, std::size_t kept) {
                if (kept == 0) read.vertices.values.resize(before);
            },
            [&] { read.colors.emplace_back(rgba[0], rgba[1], rgba[2], rgba[3]); });
    }

    bool readIndex(Part<IndexColumn>& index, const Place& at) {
        index.reset();
        JsonNumber number;
        const WholeRead whole = readWhole(number);
        if (whole == WholeRead::SyntaxError) return false;
        if (whole == WholeRead::NotWhole)
            index.problem = problemAt(at, "expected a whole number");
        else
            index.value.add(number);
        return true;
    }

    bool readIndexList(Part<IndexColumn>& list, const Place& at) {
        if (const ListStart start = startList(list, at); start != ListStart::List) return start == ListStart::NotAList;
        IndexColumn& column = list.value;
        std::size_t k = 0;
        for (bool first = true; lexer_.nextItem(first); ++k) {
            if (column.stopped()) {
                if (!skip()) return false;
                continue;
            }
            Problem problem;
            if (!readIndexItem(column, at.item(k), problem)) return false;
            if (problem) {
                column.stop = std::move(problem);
                column.stopAt = column.values.size();
            }
        }
        return !lexer_.failed();
    }

    bool readWeights(Part<Weights>& weights, const Place& at) {
        Weights& read = weights.value;
        float weight = 0;
        return readEntries(
            weights, at, 3, "expected [vertex, influenceIndex, weight]",
            [&](std::size_t k, const Place& entryAt, Problem& problem) {
                if (k == 0) return readIndexItem(read.vertices, entryAt.item(0), problem);
                if (k == 1) return readIndexItem(read.influences, entryAt.item(1), problem);
                return readFloat(weight, entryAt.item(2), problem);
            },
            [&](std::size_t before, std::size_t kept) {
                read.vertices.values.resize(before + (kept > 0 ? 1 : 0));
                read.influences.values.resize(before + (kept > 1 ? 1 : 0));
            },
            [&] { read.weights.push_back(weight); });
    }

    // --- building ---

    void makeNode(NodeDraft node, std::size_t i, const Place& at) {
        if (!node.name.present) return report(problemAt(at, "\"name\" is missing"));
        if (node.name.problem) return report(node.name.problem);
        if (!node.type.present) return report(problemAt(at, "\"type\" is missing"));
        if (node.type.problem) return report(node.type.problem);
        const std::string& type = node.type.value;
        const Kind kind = kindOf(type);

        DagNode* parent = nullptr;
        if (node.parent.present) {
            const Place parentAt = at.member("parent");
            if (!isDagKind(kind)) return report(problemAt(parentAt, "a " + type + " node has no parent"));
            const int index = node.parent.value;
            if (index == kWild || static_cast<std::size_t>(index) >= i)
                return report(problemAt(parentAt, "must be the index of an earlier DAG node"));
            parent = made_[static_cast<std::size_t>(index)]->asDag();
            if (!parent) return report(problemAt(parentAt, "node " + std::to_string(index) + " is not a DAG node"));
        }

        Node* made = nullptr;
        switch (kind) {
            case Kind::Transform: made = &scene_->addTransform(node.name.value, parent); break;
            case Kind::Joint: made = &scene_->addJoint(node.name.value, parent); break;
            case Kind::Plain: made = &scene_->addNode(node.name.value, type); break;
            case Kind::SkinCluster: made = &scene_->addSkinCluster(node.name.value, nullptr, {}, SkinWeights()); break;
            case Kind::Mesh: {
                auto mesh = makeMesh(node, at);
                if (!mesh) return report(mesh.error().message);
                made = &scene_->addMesh(node.name.value, parent, std::move(mesh.value()));
                break;
            }
        }
        made_.push_back(made);
        if (node.matrix.present) {
            const Place matrixAt = at.member("matrix");
            if (!isDagKind(kind)) return report(problemAt(matrixAt, "a " + type + " node has no matrix"));
            if (node.matrix.problem) return report(node.matrix.problem);
            Matrix4 matrix;
            matrix.m = node.matrix.value;
            made->asDag()->setLocalMatrix(matrix);
        }
        if (kind == Kind::SkinCluster) clusters_.push_back({i, made->asSkinCluster(), std::move(node)});
    }

    // The first index of column that is out of range before its stop, as a
    // problem at place(i).
    template <typename PlaceOf>
    static Problem firstOutOfRange(const IndexColumn& column, std::size_t count, std::size_t limit, PlaceOf place) {
        for (std::size_t i = 0; i < count; ++i)
            if (!column.inRange(i, limit)) return place(i, outOfRange(column.text(i), limit));
        return std::nullopt;
    }

    Result<Mesh> makeMesh(NodeDraft& node, const Place& at) {
        if (!node.points.present) return fail(*problemAt(at, "\"points\" is missing"));
        if (node.points.problem) return fail(*node.points.problem);
        const Place facesAt = at.member("faces");
        if (!node.faces.present) return fail(*problemAt(at, "\"faces\" is missing"));
        if (node.faces.problem) return fail(*node.faces.problem);
        Faces& faces = node.faces.value;
        if (faces.starts.size() == 1 && !faces.corners.stopped())
            return fail(*problemAt(facesAt, "a mesh needs at least one face"));
        std::vector<Point3>& points = node.points.value;
        if (points.size() > static_cast<std::size_t>(INT_MAX))
            return fail(*problemAt(at.member("points"), "more points than a mesh can hold"));

        const IndexColumn& corners = faces.corners;
        const std::size_t checked = corners.stopped() ? corners.stopAt : corners.values.size();
        std::size_t face = 0;
        const Problem outside = firstOutOfRange(corners, checked, points.size(), [&](std::size_t c, std::string what) {
            // A corner past the last whole face is in the face that stopped.
            while (face + 1 < faces.starts.size() && static_cast<std::size_t>(faces.starts[face + 1]) <= c) ++face;
            return problemAt(facesAt.item(face).item(c - static_cast<std::size_t>(faces.starts[face])), what);
        });
        if (outside) return fail(*outside);
        if (corners.stopped()) return fail(*corners.stop);

        auto mesh = Mesh::fromFlatFaces(std::move(points), std::move(faces.starts), std::move(faces.corners.values));
        if (!mesh) return fail(*problemAt(facesAt, mesh.error().message));
        if (node.colors.present) {
            if (Problem problem = applyColours(node.colors, mesh.value(), at.member("colors")))
                return fail(*problem);
        }
        return mesh;
    }

    static Problem applyColours(Part<Colours>& part, Mesh& mesh, const Place& at) {
        if (part.problem) return part.problem;
        const Colours& colours = part.value;
        const IndexColumn& vertices = colours.vertices;
        const auto vertexCount = static_cast<std::size_t>(mesh.vertexCount());
        std::vector<bool> seen(vertexCount);
        // Entries before the stop are whole; the stopping entry's vertex is
        // there when its problem is on a colour channel.
        for (std::size_t e = 0; e < vertices.values.size(); ++e) {
            const Place entryAt = at.item(e);
            if (!vertices.inRange(e, vertexCount)) return problemAt(entryAt.item(0), outOfRange(vertices.text(e), vertexCount));
            const int vertex = vertices.values[e];
            if (seen[static_cast<std::size_t>(vertex)])
                return problemAt(entryAt, "vertex " + std::to_string(vertex) + " has a colour already");
            seen[static_cast<std::size_t>(vertex)] = true;
        }
        if (vertices.stopped()) return vertices.stop;
        for (std::size_t e = 0; e < vertices.values.size(); ++e) mesh.setColor(vertices.values[e], colours.colors[e]);
        return std::nullopt;
    }

    void bindClusters(const Place& nodesAt) {
        for (PendingCluster& pending : clusters_) {
            if (Problem problem = bindCluster(pending, nodesAt.item(pending.index))) return report(problem);
        }
    }

    Problem bindCluster(PendingCluster& pending, const Place& at) {
        NodeDraft& node = pending.draft;
        const std::size_t nodeCount = made_.size();
        const Place geometryAt = at.member("geometry");
        if (!node.geometry.present) return problemAt(at, "\"geometry\" is missing");
        if (node.geometry.problem) return node.geometry.problem;
        if (!node.geometry.value.inRange(0, nodeCount))
            return problemAt(geometryAt, outOfRange(node.geometry.value.text(0), nodeCount));
        const int geometryIndex = node.geometry.value.values[0];
        MeshShape* geometry = made_[static_cast<std::size_t>(geometryIndex)]->asMesh();
        if (!geometry) return problemAt(geometryAt, "node " + std::to_string(geometryIndex) + " is not a mesh");

        const Place influencesAt = at.member("influences");
        if (!node.influences.present) return problemAt(at, "\"influences\" is missing");
        if (node.influences.problem) return node.influences.problem;
        const IndexColumn& listed = node.influences.value;
        std::vector<DagNode*> influences;
        for (std::size_t k = 0; k < listed.values.size(); ++k) {
            if (!listed.inRange(k, nodeCount))
                return problemAt(influencesAt.item(k), outOfRange(listed.text(k), nodeCount));
            DagNode* influence = made_[static_cast<std::size_t>(listed.values[k])]->asDag();
            if (!influence)
                return problemAt(influencesAt.item(k), "node " + std::to_string(listed.values[k]) + " is not a DAG node");
            influences.push_back(influence);
        }
        if (listed.stopped()) return listed.stop;

        const Place weightsAt = at.member("weights");
        std::vector<int> vertices;
        std::vector<std::uint32_t> influenceColumn;
        std::vector<float> weightColumn;
        if (node.weights.present) {
            if (node.weights.problem) return node.weights.problem;
            Weights& weights = node.weights.value;
            const auto vertexCount = static_cast<std::size_t>(geometry->mesh().vertexCount());
            for (std::size_t e = 0; e < weights.vertices.values.size(); ++e) {
                const Place entryAt = weightsAt.item(e);
                if (!weights.vertices.inRange(e, vertexCount))
                    return problemAt(entryAt.item(0), outOfRange(weights.vertices.text(e), vertexCount));
                if (e < weights.influences.values.size() && !weights.influences.inRange(e, influences.size()))
                    return problemAt(entryAt.item(1), outOfRange(weights.influences.text(e), influences.size()));
            }
            if (weights.vertices.stopped()) return weights.vertices.stop;
            vertices = std::move(weights.vertices.values);
            influenceColumn.assign(weights.influences.values.begin(), weights.influences.values.end());
            std::vector<int>().swap(weights.influences.values);
            weightColumn = std::move(weights.weights);
        }
        auto bound = SkinWeights::fromColumns(geometry->mesh().vertexCount(), static_cast<int>(influences.size()),
                                              std::move(vertices), std::move(influenceColumn), std::move(weightColumn));
        if (!bound) return problemAt(weightsAt, bound.error().message);
        pending.cluster->bind(geometry, std::move(influences), std::move(bound.value()));
        return std::nullopt;
    }

    JsonLexer& lexer_;
    std::string source_;
    bool allowGltf_ = false;
    bool gltf_ = false;
    Problem problem_;
    std::unique_ptr<Scene> scene_ = std::make_unique<Scene>();
    std::vector<Node*> made_;  // by file index
    std::vector<PendingCluster> clusters_;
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
