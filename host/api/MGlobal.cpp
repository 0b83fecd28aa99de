#include "MGlobal.h"

#include "MSelectionList.h"
#include "core/Host.h"

namespace {

MStatus noHost() { return MStatus(MStatus::kFailure, "no host is running"); }

}  // namespace

MStatus MGlobal::getActiveSelectionList(MSelectionList& dest) {
    if (!host::Host::exists()) return noHost();
    dest = host::Host::current().selection();
    return MStatus::kSuccess;
}

MStatus MGlobal::setActiveSelectionList(const MSelectionList& source) {
    if (!host::Host::exists()) return noHost();
    host::Host::current().selection() = source;
    return MStatus::kSuccess;
}
