#pragma once
// How Ctrl-C reaches the work it stops. A request to cancel is a flag that
// anything may set, a signal handler included (skinhost's, app/Interrupt),
// and that long work polls where it reports progress or waits: a read of a
// scene, a run of the import worker, a save. Work that finds it set stops,
// leaves what it worked on as it was and hands back cancelledError(). The
// flag stays set until the one who started the operation clears it, so
// that everything below that operation stops too.
#include <atomic>
#include <string>

#include "base/CoreApi.h"
#include "base/Result.h"

namespace host {

class Cancellation {
public:
    // From any thread, and from a signal handler: a lock-free store.
    void request() noexcept { requested_.store(true); }
    bool requested() const noexcept { return requested_.load(); }
    void clear() noexcept { requested_.store(false); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");
    std::atomic<bool> requested_{false};
};

// The process's own, which the host's long work polls. Only a program that
// installs a handler for Ctrl-C (skinhost) or asks otherwise sets it: a
// library user that does neither (the Python module) never sees it set.
// Initialised before any code runs, so a signal handler may use it at once.
HOSTCORE_API Cancellation& cancellation();

// What cancelled work hands back: what it was doing, as "reading 'arm.fbx'",
// printed as "Cancelled: reading 'arm.fbx'" (printFailure, base/Console.h).
inline Error cancelledError(std::string doing) { return fail(ErrorKind::Cancelled, std::move(doing)); }

}  // namespace host
