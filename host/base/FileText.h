#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "base/CoreApi.h"
#include "base/FileAccess.h"
#include "base/Result.h"

namespace host {

// The whole content of a regular file (a FIFO, a device or a folder is
// refused at once, see base/FileAccess.h); the error names the file and
// the reason.
HOSTCORE_API Result<std::string> readFileText(const std::string& path);
// Up to size bytes from the start of a regular file (fewer when it is
// shorter).
HOSTCORE_API Result<std::string> readFileHead(const std::string& path, std::size_t size);

// Saves content as the file at path, whole or not at all. It goes to a
// temporary file of its own in the same folder (created exclusively, mode
// 0600; unnamed where the system allows, so that a kill leaves nothing
// behind), written fully and synced, given the old file's mode and owner
// (the usual mode for the umask when there was none), renamed over the
// target, and the folder is synced. The old file survives every failure (a
// full disk, a read-only folder, a kill), and the temporary file is
// removed. Refused: a target that is a symbolic link (no link is followed:
// save to the file it points to), a folder or a device;
// and a target that another program made or changed while this save was
// being written (a second save of the same file at the same time): the
// other's file stays and the error says so. Ctrl-C (cancellation()) before
// the new file takes the old one's place cancels the save:
// ErrorKind::Cancelled, "writing 'PATH'".
HOSTCORE_API Status writeFileText(const std::string& path, const std::string& content);

class TextOutput;

// The same, for text made piece by piece: write gets an output that goes,
// through a buffer, to the temporary file, which takes the target's place
// only when write succeeds and everything reached the disk. write may be
// called a second time, from the start, where the system cannot give an
// unnamed temporary file a name.
using FileContent = std::function<Status(TextOutput&)>;
HOSTCORE_API Status writeFileWith(const std::string& path, const FileContent& write);

// A file read piece by piece, for readers that stream a large file rather
// than hold it whole. Errors name the file and the reason.
class HOSTCORE_API FileReader {
public:
    // A regular file only, as readFileText.
    static Result<FileReader> open(const std::string& path);

    // Up to room bytes into buffer; 0 at the end of the file.
    Result<std::size_t> read(char* buffer, std::size_t room);
    // The file's size when it was opened, for progress.
    std::uint64_t size() const { return file_.size(); }
    // Up to count bytes from offset, for a reader that comes back for parts
    // of the file once it has read it through (see OpenFile::readAt).
    Result<std::size_t> readAt(std::uint64_t offset, void* into, std::size_t count);

private:
    FileReader(OpenFile file, std::string path);
    OpenFile file_;
    std::string path_;
    std::uint64_t done_ = 0;
};

}  // namespace host
