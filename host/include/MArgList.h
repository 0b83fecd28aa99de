#pragma once
#include <vector>

#include "MApiDefs.h"
#include "MStatus.h"
#include "MString.h"

// The positional arguments of one command invocation, as the user typed them.
// Reads of a missing item, or of an item that does not convert, fail with
// kInvalidParameter and return 0 or the empty text.
class HOST_API MArgList {
public:
    MArgList() = default;

    unsigned int length(MStatus* ReturnStatus = nullptr) const;
    MString asString(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    // A whole decimal number in int range: an optional sign and digits only.
    int asInt(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    // A finite decimal number (sign, digits, optional fraction and exponent);
    // hexadecimal, "nan", "inf" and values beyond double range are refused.
    double asDouble(unsigned int index, MStatus* ReturnStatus = nullptr) const;

    MArgList& addArg(const MString& item);

private:
    std::vector<MString> items_;
};
