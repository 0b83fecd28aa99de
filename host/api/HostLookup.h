#pragma once
#include "MStatus.h"
#include "state/HostState.h"

namespace host {

// The running host's state, for an API call. Every API entry that needs the
// host reaches it here: without a running host this gives null and, when
// status is given, sets it to kFailure ("no host is running").
HostState* runningHost(MStatus* status = nullptr);

// The running host's scene, or null without a running host: what the API
// keeps for later (array blocks, vertex lists) is kept for one scene.
const Scene* runningScene();

}  // namespace host
