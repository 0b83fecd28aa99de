#include "base/Cancellation.h"

namespace host {

namespace {

// Constant-initialised: ready before any constructor or handler runs.
Cancellation processCancellation;

}  // namespace

Cancellation& cancellation() { return processCancellation; }

}  // namespace host
