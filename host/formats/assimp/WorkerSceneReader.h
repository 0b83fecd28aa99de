#pragma once
#include <memory>
#include <string>

#include "base/ImportLimits.h"
#include "base/Progress.h"
#include "base/Result.h"

namespace host {

class Scene;

// How a run of the import worker ended.
struct WorkerRun {
    enum class End {
        Answered,       // a scene, or the worker's own error on the file
        Malformed,      // an answer that is not one
        Crashed,        // ended by a signal
        TimedOut,       // past the wall-clock limit
        ProcessorTime,  // past the processor-time limit
        OutOfMemory,    // an allocation past the memory limit
        Failed,         // ended with another exit status and no answer
        NotStarted,
        Cancelled,      // ended on Ctrl-C (base/Cancellation)
    };
    End end = End::NotStarted;
    Result<std::unique_ptr<Scene>> scene = fail("");  // the scene, or the error that names the file
    std::string errorOutput;  // the end of what the worker wrote to standard error
};

// Reads a file in one of Assimp's formats in the import worker, a child
// process (skinhost-import, beside the program unless limits name another)
// given the path and bounded by limits, and checks its answer as strictly
// as any file. A crash, a signal, the time or memory running out or an
// answer that is not one becomes one error that names the file and says
// what happened. The worker's progress goes to progress, and is told
// again about every 50 ms while the worker says nothing; Ctrl-C
// (cancellation()) ends the worker, and the read is cancelled.
WorkerRun runImportWorker(const std::string& path, const ImportLimits& limits, const ProgressFunction& progress);

// The scene alone.
Result<std::unique_ptr<Scene>> readSceneInWorker(const std::string& path, const ImportLimits& limits,
                                                 const ProgressFunction& progress);

// skinhost-import beside the running program.
std::string defaultImportWorkerPath();

}  // namespace host
