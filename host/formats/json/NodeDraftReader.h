#pragma once
#include "formats/json/JsonValueReader.h"
#include "formats/json/NodeDraft.h"

namespace host::jsonscene {

// Reads one node object of the file into its draft, member by member as
// the lexer brings them, in any order (a member given twice: the last
// counts). Each member keeps its own first problem; none is checked against
// another here. Contract: the lexer outlives the reader.
class NodeDraftReader {
public:
    explicit NodeDraftReader(JsonLexer& lexer) : values_(lexer) {}

    // Contract: the lexer is at an object. False only on a syntax error.
    bool readNode(NodeDraft& node, const JsonPlace& at);

private:
    JsonLexer& lexer() { return values_.lexer(); }
    bool skip() { return values_.skip(); }

    bool readParent(Part<int>& parent);
    bool readMatrix(Part<std::array<float, 16>>& matrix, const JsonPlace& at);
    bool readPoints(Part<std::vector<Point3>>& points, const JsonPlace& at);
    bool readFaces(Part<Faces>& faces, const JsonPlace& at);
    bool readColours(Part<Colours>& colours, const JsonPlace& at);
    bool readIndex(Part<IndexColumn>& index, const JsonPlace& at);
    bool readIndexList(Part<IndexColumn>& list, const JsonPlace& at);
    bool readWeights(Part<Weights>& weights, const JsonPlace& at);

    template <typename ReadItem>
    bool readEntry(std::size_t length, const JsonPlace& entryAt, const char* shape, Problem& problem,
                   bool& wrongShape, std::size_t& problemItem, ReadItem read);
    template <typename Entries, typename ReadItem, typename Trim, typename Add>
    bool readEntries(Part<Entries>& part, const JsonPlace& at, std::size_t length, const char* shape,
                     ReadItem&& readItem, Trim&& trim, Add&& add);

    JsonValueReader values_;
};

}  // namespace host::jsonscene
