/*
 * Words the out-of-range error and keeps a wild index's number as text, since values holds just
 * kWild for it.
 */
#include "formats/json/IndexColumn.h"

namespace host::jsonscene {

std::string outOfRange(const std::string& value, std::size_t limit) {
    return value + " is out of range (0 to " + std::to_string(limit) + " - 1)";
}

void IndexColumn::keepWildText(const JsonNumber& number) {
    firstWildText = (number.negative && number.magnitude ? "-" : "") + std::to_string(number.magnitude);
}

}  // namespace host::jsonscene
