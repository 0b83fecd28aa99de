#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/NumberText.h"
#include "formats/json/JsonPlace.h"

namespace host::jsonscene {

// A whole number read where an index goes, before its range is known: an
// int, or kWild for one that no list can hold (negative, or past INT_MAX),
// whose text a column keeps for its error.
constexpr int kWild = -1;

inline int indexValue(const JsonNumber& number) {
    if (number.magnitude == 0) return 0;  // -0 too
    return number.negative || number.magnitude > static_cast<std::uint64_t>(INT_MAX) ? kWild
                                                                                      : static_cast<int>(number.magnitude);
}

// "7 is out of range (0 to 3 - 1)": value is the index as the file wrote it.
std::string outOfRange(const std::string& value, std::size_t limit);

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
        if (value == kWild && firstWildText.empty()) keepWildText(number);
        values.push_back(value);
    }
    // The value at i, as an error tells it.
    std::string text(std::size_t i) const {
        return values[i] == kWild ? firstWildText : std::to_string(values[i]);
    }
    bool inRange(std::size_t i, std::size_t limit) const {
        return values[i] != kWild && static_cast<std::size_t>(values[i]) < limit;
    }
    // The first index before count that is out of range, as a problem at
    // place(i, what).
    template <typename PlaceOf>
    Problem firstOutOfRange(std::size_t count, std::size_t limit, PlaceOf place) const {
        for (std::size_t i = 0; i < count; ++i)
            if (!inRange(i, limit)) return place(i, outOfRange(text(i), limit));
        return std::nullopt;
    }

private:
    void keepWildText(const JsonNumber& number);
};

}  // namespace host::jsonscene
