#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/Progress.h"
#include "base/Result.h"

namespace host {

class Scene;

// Where an answer's bytes come from: a buffer, or the worker's pipe as
// they come.
class TransferSource {
public:
    virtual ~TransferSource() = default;
    // Exactly size bytes into target; false when the answer ends first or
    // cannot be read further.
    virtual bool read(void* target, std::size_t size) = 0;
    // Whether the answer has ended (no byte follows), once it is read.
    virtual bool atEnd() = 0;
    // At most how many more bytes may come.
    virtual std::uint64_t mostLeft() const = 0;
};

// What an import worker answered (formats/transfer/SceneTransferFormat.h): the scene
// it read, or its reason for reading none.
struct TransferAnswer {
    std::unique_ptr<Scene> scene;  // null when failure is set
    std::string failure;           // the worker's error, naming the file; control bytes made '?'
};

// Reads a worker's whole answer as strictly as a hostile file: every count
// is checked against the bytes its record still holds before anything is
// allocated (and what is allocated fills only as the bytes come), every
// index, name and number is checked, and the scene is built through the
// scene's own checks (Mesh::fromFlatFaces, SkinWeights::fromRows). The
// progress records it holds go to progress as they come. An error says
// what is wrong with the answer; the scene comes whole or not at all.
Result<TransferAnswer> readTransferAnswer(TransferSource& source, const ProgressFunction& progress = {});
Result<TransferAnswer> readTransferAnswer(std::string_view answer, const ProgressFunction& progress = {});

}  // namespace host
