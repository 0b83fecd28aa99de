#pragma once
// Files as the host's readers open them. Every file a user opens may have
// been made by an attacker, and so may the files it names: only regular
// files are opened (a FIFO, a device or a folder is refused before anything
// could wait on it), and a file that another file refers to opens only from
// inside that file's own folder tree. Paths are UTF-8 on every system.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/CoreApi.h"
#include "base/Result.h"

namespace host {

// A regular file open for reading; closed when the object goes.
class HOSTCORE_API OpenFile {
public:
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    // The size the file had when it was opened.
    std::uint64_t size() const { return size_; }
    // Reads up to count bytes from where the last read stopped, fewer only
    // at the end of the file; how many it read.
    Result<std::size_t> read(void* into, std::size_t count);
    // Reads up to count bytes from offset, fewer only at the end of the
    // file; how many it read. For readers that take a file's parts in the
    // order they need them: where read() goes on afterwards is unspecified.
    Result<std::size_t> readAt(std::uint64_t offset, void* into, std::size_t count);

private:
    friend class OpenFileMaker;
    OpenFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}

    std::intptr_t handle_;  // a descriptor, or a Windows HANDLE
    std::uint64_t size_;
};

// A regular file the user names. Errors: "cannot open 'PATH': reason"
// (ErrorKind::NotFound when there is no such file), "'PATH' is a folder,
// not a file" and "'PATH' is a FIFO, not a regular file" (or a device...;
// both NotRegularFile).
HOSTCORE_API Result<OpenFile> openRegularFile(const std::string& path);

// The regular file that a file in `folder` refers to as `reference`, a
// relative path ('/'-separated). Refused: an absolute path, a path whose
// ".." leaves the folder, and a path that leads out of it through a
// symbolic link; the file opened is the one whose resolved path was checked
// (a link swapped in meanwhile is not followed). An empty folder is the
// current one. Errors quote the reference alone and say nothing of any file
// outside the folder: "'REFERENCE' leads out of the scene's folder"
// (ErrorKind::LeadsOut, as is a refused absolute path), "there is no
// 'REFERENCE' in the scene's folder" (NotFound), and those of
// openRegularFile.
HOSTCORE_API Result<OpenFile> openFileInside(const std::string& folder, const std::string& reference);

}  // namespace host
