// skinhost-import: the import worker. Reads the one scene file it is given
// with Assimp and writes the scene, or why there is none, to standard
// output (formats/transfer/SceneTransferFormat.h), for the host that started it under
// limits of memory and time (formats/assimp/WorkerSceneReader). Whatever Assimp
// does to this process, the host loses no more than the one import.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "formats/transfer/SceneTransferFormat.h"
#include "formats/transfer/SceneTransferWriter.h"
#include "scene/Scene.h"
#include "worker/AssimpReader.h"
#include "worker/MemoryBudget.h"

namespace {

// An allocation past the address-space limit: the host's memory limit,
// told apart from a crash by the exit status, with the limit met (this
// process may have raised the one it started with) as the last line on
// standard error. Nothing here may allocate.
[[noreturn]] void outOfMemory() {
    char line[sizeof host::transfer::kOutOfMemoryNote + 24];
    std::size_t length = sizeof host::transfer::kOutOfMemoryNote - 1;
    std::memcpy(line, host::transfer::kOutOfMemoryNote, length);
    rlimit space{};
    unsigned long long limit = ::getrlimit(RLIMIT_AS, &space) == 0 ? space.rlim_cur : 0;
    char digits[20];
    std::size_t count = 0;
    do digits[count++] = static_cast<char>('0' + limit % 10);
    while ((limit /= 10) > 0);
    while (count > 0) line[length++] = digits[--count];
    line[length++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, length);
    ::_exit(host::transfer::kExitOutOfMemory);
}

// Standard output. The scene's arrays go into the pipe without a copy
// (vmsplice): the pipe holds on to their pages, which nothing changes
// before this process ends.
class OutputSink : public host::TransferSink {
public:
    void write(const void* data, std::size_t size) override { send(data, size, false); }
    void writeLasting(const void* data, std::size_t size) override { send(data, size, true); }
    void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
    bool ok = true;

private:
    void send(const void* data, std::size_t size, bool lasting) {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0 && ok) {
            ssize_t wrote = -1;
            if (lasting && spliceable_) {
                iovec piece{const_cast<char*>(bytes), size};
                wrote = ::vmsplice(STDOUT_FILENO, &piece, 1, 0);
                if (wrote < 0 && errno != EINTR) {
                    spliceable_ = false;  // not a pipe: written as it is
                    continue;
                }
            } else {
                wrote = ::write(STDOUT_FILENO, bytes, size);
            }
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                ok = false;
                return;
            }
            bytes += wrote;
            size -= static_cast<std::size_t>(wrote);
        }
    }

    bool spliceable_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    std::set_new_handler(outOfMemory);
    if (argc != 2) {
        std::fputs("usage: skinhost-import SCENE-FILE (started by skinhost, which reads what it writes)\n", stderr);
        return host::transfer::kExitUsage;
    }
    const std::string path = argv[1];
    OutputSink output;
    double reported = -1;
    auto progress = [&](double fraction) {
        if (fraction < reported + 0.01) return;
        reported = fraction;
        output.write(host::transferProgressRecord(static_cast<float>(fraction)));
    };
    struct stat sceneFile {};
    host::MemoryBudget memory(::stat(path.c_str(), &sceneFile) == 0 ? static_cast<std::uint64_t>(sceneFile.st_size) : 0);
    auto scene = host::readAssimpScene(path, progress, host::AssimpMemory::KeptToTheEnd,
                                       [&](std::uint64_t bytes) { memory.addReferencedFile(bytes); });
    if (scene)
        host::writeSceneRecord(*scene.value(), output);
    else
        output.write(host::transferFailureRecord(scene.error().message));
    // Ends at once: what the process holds goes with it, and Assimp's leaks
    // on a file it gave up on need no report. The answer ends first: the
    // host need not wait while the system takes this process's memory back.
    const int status = output.ok && ::close(STDOUT_FILENO) == 0 ? 0 : host::transfer::kExitCannotWrite;
    ::_exit(status);
}
