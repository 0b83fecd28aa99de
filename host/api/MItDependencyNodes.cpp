#include "MItDependencyNodes.h"

#include "api/ObjectAccess.h"
#include "core/Host.h"

namespace {

std::size_t sceneSize() { return host::Host::exists() ? host::Host::current().scene().size() : 0; }

}  // namespace

MItDependencyNodes::MItDependencyNodes(MFn::Type filter, MStatus* ReturnStatus)
    : filter_(filter), size_(sceneSize()) {
    skipFiltered();
    host::setStatus(ReturnStatus, host::Host::exists() ? MStatus(MStatus::kSuccess)
                                                       : MStatus(MStatus::kFailure, "no host is running"));
}

void MItDependencyNodes::skipFiltered() {
    if (filter_ == MFn::kInvalid) return;
    const host::Scene& scene = host::Host::current().scene();
    while (position_ < size_ && scene.node(position_).apiType() != filter_) ++position_;
}

MObject MItDependencyNodes::item(MStatus* ReturnStatus) const {
    if (position_ >= size_) {
        host::setStatus(ReturnStatus, MStatus(MStatus::kFailure, "the iterator is done"));
        return MObject::kNullObj;
    }
    host::setStatus(ReturnStatus, MStatus::kSuccess);
    return host::ObjectAccess::nodeObject(host::Host::current().scene().node(position_));
}

MStatus MItDependencyNodes::reset() {
    position_ = 0;
    skipFiltered();
    return MStatus::kSuccess;
}
