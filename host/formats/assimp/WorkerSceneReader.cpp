#include "formats/assimp/WorkerSceneReader.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/AddressSanitizer.h"
#include "base/Cancellation.h"
#include "base/ChildProcess.h"
#include "base/FloatText.h"
#include "base/NumberText.h"
#include "base/ProgramFolder.h"
#include "formats/transfer/SceneTransferFormat.h"
#include "formats/transfer/SceneTransferReader.h"
#include "scene/Scene.h"

namespace host {

namespace {

// The address space the worker starts with: a fixed limit, or what the
// scene file alone earns; the worker adds what each file it refers to
// earns as it opens it (worker/MemoryBudget), up to memoryCeilingFor().
std::uint64_t startingMemoryFor(const std::string& path, const ImportLimits& limits) {
    if (limits.memoryBytes > 0) return limits.memoryBytes;
    std::error_code code;
    const std::uint64_t size = std::filesystem::file_size(path, code);
    return ImportLimits::memoryFor(code ? 0 : size);
}

std::uint64_t memoryCeilingFor(const ImportLimits& limits) {
    return limits.memoryBytes > 0 ? limits.memoryBytes : ImportLimits::kMostMemoryBytes;
}

// The limit a worker that ran out of memory met, as its last words say:
// it may have raised the one it started with, or found a lower ceiling.
std::uint64_t memoryLimitMet(const std::string& errorTail, std::uint64_t started) {
    const std::size_t note = errorTail.rfind(transfer::kOutOfMemoryNote);
    if (note == std::string::npos) return started;
    const std::size_t start = note + sizeof transfer::kOutOfMemoryNote - 1;
    const std::size_t end = errorTail.find('\n', start);
    return parseDigits(std::string_view(errorTail).substr(start, end == std::string::npos ? end : end - start))
        .value_or(started);
}

// "4 GB", "6.5 GB", "512 MB" (of 2^30 and 2^20 bytes).
std::string memoryText(std::uint64_t bytes) {
    const bool gigabytes = bytes >= (std::uint64_t{1} << 30);
    const double amount = static_cast<double>(bytes) / static_cast<double>(std::uint64_t{1} << (gigabytes ? 30 : 20));
    return floatText(static_cast<float>(std::round(amount * 10) / 10)) + (gigabytes ? " GB" : " MB");
}

// The worker is built as the host is. With AddressSanitizer, which reserves
// terabytes of address space at its start, it cannot run under an
// address-space limit: its allocator keeps it within the memory limit
// instead, ending it with a report, and every report ends in abort(), so
// that a fault is a signal here as elsewhere. The freed memory it holds
// back to catch a use after free (its quarantine, at its default size)
// counts in the resident set, not in what the reader takes: the set may
// hold that much more.
std::vector<std::string> workerEnvironment(std::uint64_t memoryBytes) {
    if constexpr (!kAddressSanitized) return {};
    constexpr std::uint64_t kQuarantineMegabytes = 256;
    const std::uint64_t megabytes = std::max<std::uint64_t>(memoryBytes >> 20, 1);
    const auto inherited = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(name) + "=" + (value ? value : "") + ":";
    };
    return {inherited("ASAN_OPTIONS") + "abort_on_error=1:allocator_may_return_null=0:quarantine_size_mb=" +
                std::to_string(kQuarantineMegabytes) + ":hard_rss_limit_mb=" +
                std::to_string(megabytes + kQuarantineMegabytes) + ":max_allocation_size_mb=" + std::to_string(megabytes),
            inherited("UBSAN_OPTIONS") + "abort_on_error=1"};
}

// Whether the worker ended past the memory limit: an allocation failed
// (the address-space limit), or, in a sanitized worker, its allocator
// reported so on the way out.
bool ranOutOfMemory(const ChildRun& run) {
    if (run.end == ChildRun::End::Exited && run.code == transfer::kExitOutOfMemory) return true;
    if constexpr (!kAddressSanitized) return false;
    for (const char* report : {"SUMMARY: AddressSanitizer: allocation-size-too-big", "SUMMARY: AddressSanitizer: out-of-memory",
                               "AddressSanitizer: hard rss limit exhausted"})
        if (run.errorTail.find(report) != std::string::npos) return true;
    return false;
}

// The worker's standard output as the answer's source, read as the decoder
// needs it, with one byte of look-ahead to tell its end.
class WorkerOutput : public TransferSource {
public:
    WorkerOutput(ChildProcess& child, std::uint64_t maxBytes) : child_(child), left_(maxBytes) {}

    bool read(void* target, std::size_t size) override {
        if (size == 0) return true;
        auto* into = static_cast<unsigned char*>(target);
        if (peeked_) {
            *into++ = peek_;
            peeked_ = false;
            --size;
        }
        if (!child_.readOutput(into, size)) return false;
        left_ -= std::min<std::uint64_t>(left_, size);
        return true;
    }
    bool atEnd() override {
        if (peeked_) return false;
        peeked_ = child_.readSomeOutput(&peek_, 1) == 1;
        if (peeked_) left_ -= std::min<std::uint64_t>(left_, 1);
        return !peeked_;
    }
    std::uint64_t mostLeft() const override { return left_ + (peeked_ ? 1 : 0); }

private:
    ChildProcess& child_;
    std::uint64_t left_;
    unsigned char peek_ = 0;
    bool peeked_ = false;
};

}  // namespace

std::string defaultImportWorkerPath() { return (programFolder() / SKINTINT_IMPORT_WORKER_FILE).u8string(); }

WorkerRun runImportWorker(const std::string& path, const ImportLimits& limits, const ProgressFunction& progress) {
    WorkerRun outcome;
    const std::string quoted = "'" + path + "'";
    const std::uint64_t memory = startingMemoryFor(path, limits);
    const std::uint64_t ceiling = memoryCeilingFor(limits);
    const double seconds = std::clamp(limits.timeoutSeconds, 0.001, 1e6);

    ChildRequest request;
    request.program = limits.workerPath.empty() ? defaultImportWorkerPath() : limits.workerPath;
    request.arguments = {path};
    request.environment = workerEnvironment(memory);
    request.addressSpaceBytes = kAddressSanitized ? 0 : memory;
    request.addressSpaceCeilingBytes = kAddressSanitized ? 0 : ceiling;
    // A second past the timeout: a reader that spins meets the timeout first,
    // this only when the host's clock cannot see it (the host stopped).
    request.cpuSeconds = static_cast<unsigned>(std::ceil(seconds)) + 1;
    request.timeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    // The worker cannot hold a larger answer than its memory.
    request.maxOutputBytes = static_cast<std::size_t>(std::min<std::uint64_t>(ceiling, SIZE_MAX));
    // While the reader works on without a word (a reader that reports
    // rarely, or hangs), the progress it last reported is told again, so
    // that a display of it shows that the read goes on; and Ctrl-C ends it.
    double reached = 0;
    const ProgressFunction followed = [&](double fraction) {
        reached = fraction;
        if (progress) progress(fraction);
    };
    request.whileWaiting = [&] {
        if (progress) progress(reached);
        return !cancellation().requested();
    };

    auto child = ChildProcess::start(request);
    if (!child) {
        outcome.scene = fail("the reader could not start for " + quoted + ": " + child.error().message);
        return outcome;
    }
    // The answer is read as it comes, straight into the scene's arrays.
    WorkerOutput output(*child.value(), request.maxOutputBytes);
    auto answer = readTransferAnswer(output, followed);
    const ChildRun run = answer ? child.value()->wait() : child.value()->stop();
    outcome.errorOutput = run.errorTail;

    // How the worker ended comes first: an answer cut off by a crash is the crash.
    const std::string limit = floatText(static_cast<float>(seconds)) + " s";
    const auto end = [&](WorkerRun::End how, std::string message) {
        outcome.end = how;
        outcome.scene = fail(std::move(message));
        return std::move(outcome);
    };
    if (run.end == ChildRun::End::Cancelled) {
        outcome.end = WorkerRun::End::Cancelled;
        outcome.scene = cancelledError("reading " + quoted);
        return outcome;
    }
    if (run.end == ChildRun::End::TimedOut)
        return end(WorkerRun::End::TimedOut, "the reader took longer than " + limit + " on " + quoted);
    if (ranOutOfMemory(run))
        return end(WorkerRun::End::OutOfMemory, "the reader needed more than " +
                                                    memoryText(memoryLimitMet(run.errorTail, memory)) + " of memory on " + quoted);
    if (run.end == ChildRun::End::TooMuchOutput)
        return end(WorkerRun::End::Malformed,
                   "the reader gave a malformed answer on " + quoted + ": more than " + memoryText(ceiling));
    if (run.end == ChildRun::End::Signalled && run.code == SIGXCPU)
        return end(WorkerRun::End::ProcessorTime, "the reader used more than " + std::to_string(request.cpuSeconds) +
                                                      " s of processor time on " + quoted);
    if (run.end == ChildRun::End::Signalled)
        return end(WorkerRun::End::Crashed, "the reader crashed on " + quoted + " (signal " + std::to_string(run.code) + ")");
    if (run.end == ChildRun::End::Exited && run.code != 0)
        return end(WorkerRun::End::Failed, "the reader failed on " + quoted + " (exit status " + std::to_string(run.code) + ")");
    if (!answer)
        return end(WorkerRun::End::Malformed, "the reader gave a malformed answer on " + quoted + ": " + answer.error().message);
    outcome.end = WorkerRun::End::Answered;
    if (answer->scene)
        outcome.scene = std::move(answer->scene);
    else
        outcome.scene = fail(std::move(answer->failure));
    return outcome;
}

Result<std::unique_ptr<Scene>> readSceneInWorker(const std::string& path, const ImportLimits& limits,
                                                 const ProgressFunction& progress) {
    return std::move(runImportWorker(path, limits, progress).scene);
}

}  // namespace host
