// Opening files for reading on POSIX systems: stat before open, so that a
// FIFO or a device is refused without opening it; O_NONBLOCK, so that
// nothing waits even when a FIFO is swapped in between; fstat of what was
// opened, which is what counts.
#include "base/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "base/Descriptor.h"
#include "base/Text.h"

namespace host {

class OpenFileMaker {
public:
    static OpenFile make(int descriptor, std::uint64_t size) { return OpenFile(descriptor, size); }
};

OpenFile::OpenFile(OpenFile&& other) noexcept : handle_(other.handle_), size_(other.size_) { other.handle_ = -1; }

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        size_ = other.size_;
        other.handle_ = -1;
    }
    return *this;
}

OpenFile::~OpenFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

namespace {

// count bytes into `into` by readSome(at, ask, done), a read or a pread of
// up to ask bytes (some systems refuse single reads of 2 GB or more), until
// the end of the file; how many it read.
template <typename ReadSome>
Result<std::size_t> readFully(void* into, std::size_t count, ReadSome&& readSome) {
    auto* at = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = readSome(at + done, std::min<std::size_t>(count - done, 1u << 30), done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

Result<std::size_t> OpenFile::read(void* into, std::size_t count) {
    return readFully(into, count, [&](char* at, std::size_t ask, std::size_t) {
        return ::read(static_cast<int>(handle_), at, ask);
    });
}

Result<std::size_t> OpenFile::readAt(std::uint64_t offset, void* into, std::size_t count) {
    return readFully(into, count, [&](char* at, std::size_t ask, std::size_t done) -> ssize_t {
        if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;  // past any file
        return ::pread(static_cast<int>(handle_), at, ask, static_cast<off_t>(offset + done));
    });
}

namespace {

Error notRegular(const std::string& shown, mode_t mode) {
    if (S_ISDIR(mode)) return fail(ErrorKind::NotRegularFile, shown + " is a folder, not a file");
    const char* kind = S_ISFIFO(mode) ? "a FIFO" : S_ISCHR(mode) || S_ISBLK(mode) ? "a device" : S_ISSOCK(mode) ? "a socket" : "something";
    return fail(ErrorKind::NotRegularFile, shown + " is " + kind + ", not a regular file");
}

// The last system call's failure to open `shown`.
Error cannotOpen(std::string_view shown) {
    const int code = errno;
    const ErrorKind kind = code == ENOENT || code == ENOTDIR ? ErrorKind::NotFound : ErrorKind::Other;
    return fail(kind, "cannot open " + std::string(shown) + ": " + std::strerror(code));
}

Error leadsOut(const std::string& shown) { return fail(ErrorKind::LeadsOut, shown + " leads out of the scene's folder"); }

// A path resolved to one without links that has one now.
Error changedWhileOpening(const std::string& shown) { return fail(shown + " changed while it was being opened"); }

// The regular file `name` in the folder dirfd (or the current one), opened
// without waiting; `shown` is how errors name it. Without followLinks,
// name is one that was resolved: a link there now was swapped in.
Result<OpenFile> openChecked(int dirfd, const char* name, const std::string& shown, bool followLinks) {
    struct stat before {};
    if (::fstatat(dirfd, name, &before, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return cannotOpen(shown);
    if (S_ISLNK(before.st_mode)) return changedWhileOpening(shown);
    if (!S_ISREG(before.st_mode)) return notRegular(shown, before.st_mode);
    Descriptor fd(::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
    if (fd.get() < 0) return cannotOpen(shown);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return cannotOpen(shown);
    if (!S_ISREG(opened.st_mode)) return notRegular(shown, opened.st_mode);
    return OpenFileMaker::make(fd.release(), static_cast<std::uint64_t>(opened.st_size));
}

std::unique_ptr<char, void (*)(void*)> resolved(const char* path) {
    return {::realpath(path, nullptr), std::free};
}

// The '/'-separated parts of a relative path, without empty ones and ".".
std::vector<std::string> pathParts(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = end + 1;
    }
    return parts;
}

}  // namespace

Result<OpenFile> openRegularFile(const std::string& path) {
    return openChecked(AT_FDCWD, path.c_str(), "'" + path + "'", true);
}

Result<OpenFile> openFileInside(const std::string& folder, const std::string& reference) {
    const std::string shown = quote(reference);
    if (reference.empty()) return fail("an empty file name");
    if (reference.find('\0') != std::string::npos) return fail(shown + " holds a NUL character");
    if (reference.front() == '/')
        return fail(ErrorKind::LeadsOut, shown + " is an absolute path; only files in the scene's folder are read");
    int depth = 0;
    for (const std::string& part : pathParts(reference))
        if ((depth += part == ".." ? -1 : 1) < 0) return leadsOut(shown);

    const auto realFolder = resolved(folder.empty() ? "." : folder.c_str());
    if (!realFolder) return cannotOpen("the scene's folder");
    std::string inside = realFolder.get();
    if (inside.back() != '/') inside += '/';
    // Where the reference leads once every link on the way is followed:
    // it must stay inside the folder.
    const auto realTarget = resolved((inside + reference).c_str());
    if (!realTarget) {
        if (errno == ENOENT || errno == ENOTDIR)
            return fail(ErrorKind::NotFound, "there is no " + shown + " in the scene's folder");
        return cannotOpen(shown);
    }
    const std::string target = realTarget.get();
    if (target.size() <= inside.size() || target.compare(0, inside.size(), inside) != 0) return leadsOut(shown);

    // Open that resolved path one folder at a time, following no link: a
    // link swapped in since the check stops the walk.
    Descriptor at(::open(inside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) return cannotOpen("the scene's folder");
    const std::vector<std::string> parts = pathParts(target.substr(inside.size()));
    for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
        const int next = ::openat(at.get(), parts[p].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return changedWhileOpening(shown);
        at.reset(next);
    }
    return openChecked(at.get(), parts.back().c_str(), shown, false);
}

}  // namespace host
