#include "MStatus.h"

#include <iostream>

#include "core/Host.h"

MStatus::MStatus(MStatusCode code) : code_(code) {}
MStatus::MStatus(MStatusCode code, const MString& description) : code_(code), description_(description) {}

namespace {

const char* codeName(MStatus::MStatusCode code) {
    switch (code) {
        case MStatus::kSuccess: return "kSuccess";
        case MStatus::kFailure: return "kFailure";
        case MStatus::kInvalidParameter: return "kInvalidParameter";
        case MStatus::kNotFound: return "kNotFound";
        case MStatus::kNotImplemented: return "kNotImplemented";
    }
    return "unknown status";
}

}  // namespace

MString MStatus::errorString() const {
    if (description_.length()) return description_;
    return codeName(code_);
}

void MStatus::perror(const MString& text) const {
    std::ostream& err = host::Host::exists() ? *host::Host::current().console().err : std::cerr;
    err << text.asChar() << ": " << errorString().asChar() << " (" << codeName(code_) << ")\n";
}
