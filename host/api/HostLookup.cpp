#include "api/HostLookup.h"

namespace host {

HostState* runningHost(MStatus* status) {
    HostState* state = HostState::current();
    if (!state && status) *status = MStatus(MStatus::kFailure, "no host is running");
    return state;
}

const Scene* runningScene() {
    HostState* state = HostState::current();
    return state ? &state->scene() : nullptr;
}

}  // namespace host
