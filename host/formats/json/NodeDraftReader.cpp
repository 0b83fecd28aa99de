/*
 * Reads one node object from the lexer into a draft, member by member, in whatever order the file
 * has them. Two kinds of failure are kept apart: a syntax error makes a method return false and
 * ends the reading, while a value of the wrong kind is noted in its part and reading goes on.
 * Lists stop collecting at their first problem but are still read to their end, so that a syntax
 * error further on is found. Where a list stopped is recorded too, because the later range checks
 * cover the values before that point and must be told first.
 */
#include "formats/json/NodeDraftReader.h"

#include <climits>
#include <optional>

namespace host::jsonscene {

// A member given twice is read twice, and the later one replaces the earlier, since each part is
// cleared before it is filled. Unknown members are skipped but still checked as JSON.
bool NodeDraftReader::readNode(NodeDraft& node, const JsonPlace& at) {
    lexer().enterObject();
    std::string key;
    for (bool first = true; lexer().nextMember(first, key);) {
        bool read = true;
        if (key == "name")
            read = values_.readText(node.name, at.member("name"));
        else if (key == "type")
            read = values_.readText(node.type, at.member("type"));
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
    // nextMember returns false both at the closing bracket and on a syntax error; only failed()
    // tells them apart. The list loops below end the same way.
    return !lexer().failed();
}

// A null parent counts as absent, also when an earlier "parent" had a value. Any other value that
// is not a whole number is present as kWild, so no problem text is noted here.
bool NodeDraftReader::readParent(Part<int>& parent) {
    parent = Part<int>();
    if (lexer().peek() == JsonKind::Null) return lexer().readLiteral(JsonKind::Null);
    parent.present = true;
    JsonNumber number;
    const JsonValueReader::WholeRead read = values_.readWhole(number);
    parent.value = read == JsonValueReader::WholeRead::Whole ? indexValue(number) : kWild;
    return read != JsonValueReader::WholeRead::SyntaxError;
}

bool NodeDraftReader::readMatrix(Part<std::array<float, 16>>& matrix, const JsonPlace& at) {
    matrix.reset();
    return values_.readNumbers(matrix.value.data(), 16, at, matrix.problem);
}

bool NodeDraftReader::readPoints(Part<std::vector<Point3>>& points, const JsonPlace& at) {
    using ListStart = JsonValueReader::ListStart;
    if (const ListStart start = values_.startList(points, at); start != ListStart::List)
        return start == ListStart::NotAList;
    std::size_t p = 0;
    for (bool first = true; lexer().nextItem(first); ++p) {
        // After the first bad point the rest are only skipped; p still counts them.
        if (points.problem) {
            if (!skip()) return false;
            continue;
        }
        float xyz[3];
        if (!values_.readNumbers(xyz, 3, at.item(p), points.problem)) return false;
        points.value.push_back({xyz[0], xyz[1], xyz[2]});
    }
    return !lexer().failed();
}

// Stores the faces flat: [[0,1,2],[2,1,3,4]] gives the corners 0,1,2,2,1,3,4 and the starts 0,3,7.
// A start is added only for a face read whole, so the last one is the end of the last whole face.
bool NodeDraftReader::readFaces(Part<Faces>& faces, const JsonPlace& at) {
    using ListStart = JsonValueReader::ListStart;
    using WholeRead = JsonValueReader::WholeRead;
    if (const ListStart start = values_.startList(faces, at); start != ListStart::List)
        return start == ListStart::NotAList;
    Faces& read = faces.value;
    IndexColumn& corners = read.corners;
    std::size_t f = 0;
    for (bool first = true; lexer().nextItem(first); ++f) {
        if (corners.stopped()) {
            if (!skip()) return false;
            continue;
        }
        const JsonPlace faceAt = at.item(f);
        // Where this face's corners begin, so that they can be taken back or left out of the
        // checks if the face turns out bad.
        const std::size_t faceStart = corners.values.size();
        const char* shape = "expected a list of 3 or more point indices";
        if (lexer().peek() != JsonKind::Array) {
            if (!skip()) return false;
            corners.stop = problemAt(faceAt, shape);
            corners.stopAt = faceStart;
            continue;
        }
        lexer().enterArray();
        std::size_t c = 0;
        std::optional<std::size_t> notWhole;  // the first corner that is no whole number
        for (bool firstCorner = true; lexer().nextItem(firstCorner); ++c) {
            // The remaining corners are skipped but counted, as the length is judged before the
            // items: [0,"a"] is told as too short, not for its second corner.
            if (notWhole) {
                if (!skip()) return false;
                continue;
            }
            JsonNumber number;
            const WholeRead whole = values_.readWhole(number);
            if (whole == WholeRead::SyntaxError) return false;
            if (whole == WholeRead::NotWhole)
                notWhole = c;
            else
                corners.add(number);
        }
        if (lexer().failed()) return false;
        // A face of the wrong length leaves no corners behind, so none of them can be told as out
        // of range ahead of the shape.
        if (c < 3) {
            corners.values.resize(faceStart);
            corners.stop = problemAt(faceAt, shape);
            corners.stopAt = faceStart;
        } else if (notWhole) {
            // The corners before the bad one stay and count as checked. In [9,"a",2] on a mesh of
            // four points, the 9 is told as out of range before the "a".
            corners.stop = problemAt(faceAt.item(*notWhole), "expected a whole number");
            corners.stopAt = corners.values.size();
        } else {
            // starts holds int, so the total has to fit one before it is cast below. stopAt leaves
            // this face's corners out of the range check.
            if (corners.values.size() > static_cast<std::size_t>(INT_MAX)) {
                corners.stop = problemAt(at, "more face corners than a mesh can hold");
                corners.stopAt = faceStart;
                continue;
            }
            read.starts.push_back(static_cast<int>(corners.values.size()));
        }
    }
    return !lexer().failed();
}

// One [vertex, ...] entry of a colour or weight list: the items it holds
// and the first problem among them, checked for its length first
// (wrongShape) and then item by item (problemItem: the item with the
// problem). Reads each item with read(k, problem), which returns false on a
// syntax error.
template <typename ReadItem>
bool NodeDraftReader::readEntry(std::size_t length, const JsonPlace& entryAt, const char* shape, Problem& problem,
                                bool& wrongShape, std::size_t& problemItem, ReadItem read) {
    wrongShape = false;
    if (lexer().peek() != JsonKind::Array) {
        wrongShape = true;
        problem = problemAt(entryAt, shape);
        return skip();
    }
    lexer().enterArray();
    std::size_t k = 0;
    Problem itemProblem;
    std::size_t itemAt = 0;
    for (bool first = true; lexer().nextItem(first); ++k) {
        // Surplus items, and those after a problem, are skipped but counted, so that k ends as the
        // entry's real length.
        if (k >= length || itemProblem) {
            if (!skip()) return false;
            continue;
        }
        if (!read(k, itemProblem)) return false;
        if (itemProblem) itemAt = k;
    }
    if (lexer().failed()) return false;
    // A wrong length outranks an item's problem. With length 5, [4,"x"] is told for its shape,
    // while [4,"x",0,0,1] is told for item 1 and sets problemItem to 1.
    if (k != length) {
        wrongShape = true;
        problem = problemAt(entryAt, shape);
    } else if (itemProblem) {
        problem = std::move(itemProblem);
        problemItem = itemAt;
    }
    return true;
}

// A list of entries of length items, [vertex, ...], the vertex read into
// read.vertices and item k by readItem(k, entryAt, problem). At the first
// problem the list stops: read.vertices carries it, and trim(before, kept)
// takes back what the entry added but for its first kept items, which the
// checks up to the problem still see. add() takes an entry read whole.
template <typename Entries, typename ReadItem, typename Trim, typename Add>
bool NodeDraftReader::readEntries(Part<Entries>& part, const JsonPlace& at, std::size_t length, const char* shape,
                                  ReadItem&& readItem, Trim&& trim, Add&& add) {
    using ListStart = JsonValueReader::ListStart;
    if (const ListStart start = values_.startList(part, at); start != ListStart::List)
        return start == ListStart::NotAList;
    Entries& read = part.value;
    std::size_t e = 0;
    for (bool first = true; lexer().nextItem(first); ++e) {
        if (read.vertices.stopped()) {
            if (!skip()) return false;
            continue;
        }
        const JsonPlace entryAt = at.item(e);
        // Equals the number of entries read whole, as each adds one vertex and the list stops at
        // the first that fails.
        const std::size_t before = read.vertices.values.size();
        Problem problem;
        bool wrongShape = false;
        std::size_t problemItem = 0;
        const bool entryRead = readEntry(length, entryAt, shape, problem, wrongShape, problemItem,
                                         [&](std::size_t k, Problem& itemProblem) {
                                             return readItem(k, entryAt, itemProblem);
                                         });
        if (!entryRead) return false;
        if (problem) {
            // Items before problemItem were read well and may stay; an entry of the wrong shape
            // keeps none.
            trim(before, wrongShape ? 0 : problemItem);
            read.vertices.stop = std::move(problem);
            // Counts whole entries only, even when trim has left the stopping entry's vertex in
            // place after them.
            read.vertices.stopAt = before;
            continue;
        }
        add();
    }
    return !lexer().failed();
}

bool NodeDraftReader::readColours(Part<Colours>& colours, const JsonPlace& at) {
    // Taken before readEntries resets the part. The reference stays good because reset assigns
    // into the same object.
    Colours& read = colours.value;
    // Shared by all entries: item k goes to rgba[k - 1], and add runs only after all four were
    // read anew.
    float rgba[4] = {0, 0, 0, 0};
    return readEntries(
        colours, at, 5, "expected [vertex, r, g, b, a]",
        [&](std::size_t k, const JsonPlace& entryAt, Problem& problem) {
            if (k == 0) return values_.readIndexItem(read.vertices, entryAt.item(0), problem);
            return values_.readFloat(rgba[k - 1], entryAt.item(k), problem);
        },
        // The entry's vertex stays only when the problem is on a later item.
        [&](std::size_t before, std::size_t kept) {
            if (kept == 0) read.vertices.values.resize(before);
        },
        [&] { read.colors.emplace_back(rgba[0], rgba[1], rgba[2], rgba[3]); });
}

// A lone index goes into a column as well, which holds nothing when the value is not a whole
// number; the problem is then on the part, not in the column's stop.
bool NodeDraftReader::readIndex(Part<IndexColumn>& index, const JsonPlace& at) {
    index.reset();
    return values_.readIndexItem(index.value, at, index.problem);
}

bool NodeDraftReader::readIndexList(Part<IndexColumn>& list, const JsonPlace& at) {
    using ListStart = JsonValueReader::ListStart;
    if (const ListStart start = values_.startList(list, at); start != ListStart::List)
        return start == ListStart::NotAList;
    IndexColumn& column = list.value;
    std::size_t k = 0;
    for (bool first = true; lexer().nextItem(first); ++k) {
        if (column.stopped()) {
            if (!skip()) return false;
            continue;
        }
        Problem problem;
        if (!values_.readIndexItem(column, at.item(k), problem)) return false;
        if (problem) {
            // Unlike a bad value for the whole member, a bad item is noted in the column: 5, 6,
            // "x" keeps two values and stops at 2.
            column.stop = std::move(problem);
            column.stopAt = column.values.size();
        }
    }
    return !lexer().failed();
}

bool NodeDraftReader::readWeights(Part<Weights>& weights, const JsonPlace& at) {
    Weights& read = weights.value;
    // Holds the weight between reading item 2 and add, which puts it in the list only if the whole
    // entry was good.
    float weight = 0;
    return readEntries(
        weights, at, 3, "expected [vertex, influenceIndex, weight]",
        [&](std::size_t k, const JsonPlace& entryAt, Problem& problem) {
            if (k == 0) return values_.readIndexItem(read.vertices, entryAt.item(0), problem);
            if (k == 1) return values_.readIndexItem(read.influences, entryAt.item(1), problem);
            return values_.readFloat(weight, entryAt.item(2), problem);
        },
        [&](std::size_t before, std::size_t kept) {
            // Both columns only ever shrink here. With two whole entries before, a bad weight
            // (kept 2) leaves 3 vertices and 3 influences, a bad influence (kept 1) leaves 3 and
            // 2, and a wrong shape leaves 2 and 2.
            read.vertices.values.resize(before + (kept > 0 ? 1 : 0));
            read.influences.values.resize(before + (kept > 1 ? 1 : 0));
        },
        [&] { read.weights.push_back(weight); });
}

}  // namespace host::jsonscene
