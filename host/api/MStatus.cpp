#include "MStatus.h"

#include <iostream>
#include <mutex>
#include <unordered_set>

#include "core/Host.h"

namespace {

// One copy of each distinct description, never freed: statuses point at
// them from anywhere, up to the end of the process. Failure texts are few,
// so the table stays small.
const std::string* keptDescription(const std::string& text) {
    static auto* guard = new std::mutex;
    static auto* texts = new std::unordered_set<std::string>;  // nodes: addresses stay put
    const std::lock_guard<std::mutex> lock(*guard);
    return &*texts->insert(text).first;
}

}  // namespace

MStatus::MStatus(MStatusCode code, const MString& description)
    : code_(code), description_(description.length() ? keptDescription(description.asStdString()) : nullptr) {}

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
    if (description_) return MString(*description_);
    return codeName(code_);
}

void MStatus::perror(const MString& text) const {
    std::ostream& err = host::Host::exists() ? *host::Host::current().console().err : std::cerr;
    err << text.asChar() << ": " << errorString().asChar() << " (" << codeName(code_) << ")\n";
}
