#include "MArgList.h"

#include "base/NumberText.h"
#include "api/ObjectAccess.h"

using host::setStatus;

namespace {

MStatus missing(unsigned int index) {
    return MStatus(MStatus::kInvalidParameter, "argument " + std::to_string(index + 1) + " is missing");
}

MStatus notA(unsigned int index, const char* what) {
    return MStatus(MStatus::kInvalidParameter, "argument " + std::to_string(index + 1) + " is not " + what);
}

}  // namespace

unsigned int MArgList::length(MStatus* ReturnStatus) const {
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(items_.size());
}

MString MArgList::asString(unsigned int index, MStatus* ReturnStatus) const {
    if (index >= items_.size()) {
        setStatus(ReturnStatus, missing(index));
        return MString();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return items_[index];
}

int MArgList::asInt(unsigned int index, MStatus* ReturnStatus) const {
    if (index >= items_.size()) {
        setStatus(ReturnStatus, missing(index));
        return 0;
    }
    const auto value = host::parseInt(items_[index].asStdString());
    setStatus(ReturnStatus, value ? MStatus(MStatus::kSuccess) : notA(index, "a whole number"));
    return value.value_or(0);
}

double MArgList::asDouble(unsigned int index, MStatus* ReturnStatus) const {
    if (index >= items_.size()) {
        setStatus(ReturnStatus, missing(index));
        return 0.0;
    }
    const auto value = host::parseFiniteDouble(items_[index].asStdString());
    setStatus(ReturnStatus, value ? MStatus(MStatus::kSuccess) : notA(index, "a finite number"));
    return value.value_or(0.0);
}

MArgList& MArgList::addArg(const MString& item) {
    // A command line has a few words: room for them at the first.
    if (items_.empty()) items_.reserve(8);
    items_.push_back(item);
    return *this;
}
