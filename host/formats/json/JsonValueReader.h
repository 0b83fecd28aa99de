#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/FloatText.h"
#include "formats/json/IndexColumn.h"
#include "formats/json/JsonLexer.h"
#include "formats/json/JsonPlace.h"
#include "formats/json/NodeDraft.h"

namespace host::jsonscene {

// The scene format's values read from the lexer as they come: a text, a
// float, a list of a given count of floats, a whole number, an index. Each
// returns false only on a syntax error, which ends reading; a value of the
// wrong kind is skipped and becomes a problem, as a syntax error later in
// the file comes first. Inline: the readers of millions of numbers call it.
// Contract: the lexer outlives the reader.
class JsonValueReader {
public:
    explicit JsonValueReader(JsonLexer& lexer) : lexer_(lexer) {}

    JsonLexer& lexer() { return lexer_; }
    bool skip() { return lexer_.skipValue(); }

    bool readText(Part<std::string>& part, const JsonPlace& at) {
        part.reset();
        if (lexer_.peek() == JsonKind::String) return lexer_.readString(part.value);
        part.problem = problemAt(at, "expected a text");
        return skip();
    }

    // A number as the float its text rounds to (nearestFiniteFloat):
    // whatever the value is, it is read; problem, unless it holds one
    // already, tells what is wrong with it.
    bool readFloat(float& value, const JsonPlace& at, Problem& problem) {
        if (lexer_.peek() != JsonKind::Number) {
            if (!problem) problem = problemAt(at, "expected a number");
            return skip();
        }
        JsonNumber number;
        std::string_view text;
        if (!lexer_.readNumber(number, text)) return false;
        const std::optional<float> nearest = nearestFiniteFloat(number.value, text);
        if (!nearest) {
            if (!problem) problem = problemAt(at, "number out of float range");
            return true;
        }
        value = *nearest;
        return true;
    }

    // A list of exactly count numbers into values. The list's length is
    // checked before its items, as it is known only at its end.
    bool readNumbers(float* values, std::size_t count, const JsonPlace& at, Problem& problem) {
        if (lexer_.peek() != JsonKind::Array) {
            problem = notNumbers(count, at);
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
            problem = notNumbers(count, at);
        else if (itemProblem)
            problem = std::move(itemProblem);
        return true;
    }

    // A whole number, or why not ("expected a whole number" to the caller).
    enum class WholeRead { Whole, NotWhole, SyntaxError };
    WholeRead readWhole(JsonNumber& number) {
        if (lexer_.peek() != JsonKind::Number) return skip() ? WholeRead::NotWhole : WholeRead::SyntaxError;
        std::string_view text;
        if (!lexer_.readNumber(number, text)) return WholeRead::SyntaxError;
        return number.kind == JsonNumber::Kind::Whole ? WholeRead::Whole : WholeRead::NotWhole;
    }

    // An index: its value goes to column unless it is not a whole number.
    bool readIndexItem(IndexColumn& column, const JsonPlace& at, Problem& problem) {
        JsonNumber number;
        const WholeRead whole = readWhole(number);
        if (whole == WholeRead::SyntaxError) return false;
        if (whole == WholeRead::NotWhole)
            problem = problemAt(at, "expected a whole number");
        else
            column.add(number);
        return true;
    }

    // A list value begins: part is reset and, when the value is a list, the
    // lexer is inside it. Otherwise the value is skipped and part holds the
    // problem; SyntaxError when skipping it found the file broken.
    enum class ListStart { List, NotAList, SyntaxError };
    template <typename T>
    ListStart startList(Part<T>& part, const JsonPlace& at) {
        part.reset();
        if (lexer_.peek() != JsonKind::Array) {
            part.problem = problemAt(at, "expected a list");
            return skip() ? ListStart::NotAList : ListStart::SyntaxError;
        }
        lexer_.enterArray();
        return ListStart::List;
    }

private:
    static Problem notNumbers(std::size_t count, const JsonPlace& at) {
        return problemAt(at, "expected a list of " + std::to_string(count) + " numbers");
    }

    JsonLexer& lexer_;
};

}  // namespace host::jsonscene
