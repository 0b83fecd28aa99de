#pragma once
#include <cstddef>
#include <string>

namespace host {

class Scene;

// Where an answer's bytes go: a string, or the worker's standard output.
class TransferSink {
public:
    virtual ~TransferSink() = default;
    // Bytes that may change once this returns.
    virtual void write(const void* data, std::size_t size) = 0;
    // Bytes that stay as they are while the sink is in use (the scene's
    // arrays), which a sink may pass on without copying them.
    virtual void writeLasting(const void* data, std::size_t size) { write(data, size); }
};

// The records of the import worker's answer (formats/transfer/SceneTransferFormat.h),
// each complete, header and payload.
std::string transferProgressRecord(float fraction);
// message is cut to transfer::kMaxTextBytes (an empty one says so).
std::string transferFailureRecord(const std::string& message);

// Every node of the scene in its order, its notes and its up direction:
// the answer's last record. The scene's arrays (points, faces, weights) go
// to the sink as they are, without a copy of the whole record. Contract:
// no name is longer than transfer::kMaxNameBytes (a reader's are far shorter).
void writeSceneRecord(const Scene& scene, TransferSink& sink);
std::string transferSceneRecord(const Scene& scene);

}  // namespace host
