#include "MStatus.h"

#include <iostream>
#include <mutex>
#include <unordered_set>

#include "api/HostLookup.h"
#include "base/Console.h"

namespace {

// One copy of each distinct description, never freed: statuses point at
// them from anywhere, up to the end of the process. Descriptions carry names
// that come from files and users, so the table is bounded: a long text is
// cut, and once the table is full a new text is not kept and the status
// falls back to its code's name.
constexpr std::size_t kMaxDescriptionLength = 1024;
constexpr std::size_t kMaxKeptDescriptions = 4096;

const std::string* keptDescription(const std::string& text) {
    static auto* guard = new std::mutex;
    static auto* texts = new std::unordered_set<std::string>;  // nodes: addresses stay put
    const std::string kept = text.size() > kMaxDescriptionLength ? text.substr(0, kMaxDescriptionLength) + "..." : text;
    const std::lock_guard<std::mutex> lock(*guard);
    if (auto found = texts->find(kept); found != texts->end()) return &*found;
    if (texts->size() >= kMaxKeptDescriptions) return nullptr;
    return &*texts->insert(kept).first;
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
    host::HostState* running = host::runningHost();
    std::ostream& err = running ? *running->console().err : std::cerr;
    host::printVisible(err, text.asStdString() + ": " + errorString().asStdString() + " (" + codeName(code_) + ")\n");
}
