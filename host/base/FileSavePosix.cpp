// Saving a file whole or not at all on POSIX systems (see FileText.h).
// Everything happens relative to the target's folder, opened once, so the
// temporary file, the check and the rename all meet the same folder.
#include "base/FileText.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/Cancellation.h"
#include "base/Descriptor.h"
#include "base/Text.h"
#include "base/TextOutput.h"

namespace host {

namespace {

// What a save sees at its target: whether a file is there, and which one
// in which state. The same file, unchanged, has the same device, inode,
// size and modification time.
struct TargetState {
    bool exists = false;
    struct stat info {};
};

bool sameFile(const TargetState& a, const TargetState& b) {
    if (a.exists != b.exists) return false;
    return !a.exists || (a.info.st_dev == b.info.st_dev && a.info.st_ino == b.info.st_ino &&
                         a.info.st_size == b.info.st_size && a.info.st_mtim.tv_sec == b.info.st_mtim.tv_sec &&
                         a.info.st_mtim.tv_nsec == b.info.st_mtim.tv_nsec);
}

// 0666 less the umask, read once: umask() can only be read by setting it,
// and another thread creating a file meanwhile gets the stricter 077.
mode_t newFileMode() {
    static const mode_t mask = [] {
        const mode_t old = ::umask(077);
        ::umask(old);
        return old;
    }();
    return 0666 & ~mask;
}

std::string randomSuffix() {
    thread_local std::mt19937_64 generator(std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32));
    static const char* hex = "0123456789abcdef";
    std::uint64_t bits = generator();
    std::string text(12, '0');
    for (char& c : text) {
        c = hex[bits & 15];
        bits >>= 4;
    }
    return text;
}

// Into a descriptor, whole: short writes go on, an interrupted one is
// retried; the first error is kept and ends the writing.
class DescriptorOutput : public TextOutput {
public:
    explicit DescriptorOutput(int fd) : fd_(fd) {}
    ~DescriptorOutput() override { flush(); }
    int error() const { return error_; }

private:
    void drain(const char* data, std::size_t size) override {
        if (cancellation().requested()) return;  // the save is cancelled: nothing more need be written
        for (std::size_t done = 0; done < size && error_ == 0;) {
            const ssize_t wrote = ::write(fd_, data + done, size - done);
            if (wrote < 0) {
                if (errno != EINTR) error_ = errno;
                continue;
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
    int fd_;
    int error_ = 0;
};

class Save {
public:
    explicit Save(const std::string& path) : path_(path) {}
    ~Save() { removeTemporary(); }

    Status run(const FileContent& write) {
        const std::filesystem::path target(path_);
        name_ = target.filename().string();
        if (name_.empty() || name_ == "." || name_ == "..") return failure("it does not name a file");
        const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
        folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder_.get() < 0) return systemFailure();

        auto before = stateAt(name_);
        if (!before) return before.error();
        const Status written = writeTemporary(write, before.value(), true);
        // Ctrl-C while it was written: the old file stays as it was.
        if (cancellation().requested()) return cancelledError("writing " + quote(path_));
        if (!written) return written;
        if (Status replaced = replaceTarget(before.value()); !replaced) return replaced;
        // The rename is durable once the folder is; a folder that cannot be
        // synced (some file systems) still holds the new file.
        (void)::fsync(folder_.get());
        return {};
    }

private:
    Error failure(const std::string& why) const { return fail("cannot write '" + path_ + "': " + why); }
    Error systemFailure() const { return failure(std::strerror(errno)); }
    Error lostRace() const {
        return failure("another program changed it while this save was being written; its version was kept");
    }

    Result<TargetState> stateAt(const std::string& name) const {
        TargetState state;
        if (::fstatat(folder_.get(), name.c_str(), &state.info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return state;
            return systemFailure();
        }
        state.exists = true;
        if (S_ISLNK(state.info.st_mode)) return failure("it is a symbolic link (save to the file it points to)");
        if (S_ISDIR(state.info.st_mode)) return failure("it is a folder");
        if (!S_ISREG(state.info.st_mode)) return failure("it is not a regular file");
        return state;
    }

    // A name no file has yet, hidden, beside the target.
    std::string freshName() const { return "." + name_.substr(0, 200) + "." + randomSuffix() + ".partial"; }

    Status createNamed() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = freshName();
            const int fd = ::openat(folder_.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                file_.reset(fd);
                temporary_ = candidate;
                return {};
            }
            if (errno != EEXIST) return systemFailure();
        }
        return failure("found no free name for a temporary file");
    }

    // An unnamed file gets its name only once it is whole, so a kill before
    // that leaves nothing behind.
    bool createUnnamed() {
#if defined(O_TMPFILE)
        file_.reset(::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        return file_.get() >= 0;
#else
        return false;
#endif
    }

    // false when the system cannot give an unnamed file a name.
    Result<bool> nameUnnamed() {
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = freshName();
            if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary_ = candidate;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return failure("found no free name for a temporary file");
    }

    Status writeTemporary(const FileContent& write, const TargetState& before, bool unnamedIfPossible) {
        const bool unnamed = unnamedIfPossible && createUnnamed();
        if (!unnamed)
            if (Status created = createNamed(); !created) return created;
        {
            DescriptorOutput out(file_.get());
            if (Status made = write(out); !made) return failure(made.error().message);
            out.flush();
            if (out.error() != 0) {
                errno = out.error();
                return systemFailure();
            }
        }
        // The old file's owner where this user may give it (chown clears
        // set-id bits, so it goes first), and its mode.
        if (before.exists && (before.info.st_uid != ::geteuid() || before.info.st_gid != ::getegid()) &&
            ::fchown(file_.get(), before.info.st_uid, before.info.st_gid) != 0) {
            // not permitted: the file is this user's
        }
        if (::fchmod(file_.get(), before.exists ? before.info.st_mode & 07777 : newFileMode()) != 0) return systemFailure();
        if (::fsync(file_.get()) != 0) return systemFailure();
        if (unnamed) {
            auto named = nameUnnamed();
            if (!named) return named.error();
            if (!named.value()) {  // no /proc: write it again, under a name from the start
                file_.reset();
                return writeTemporary(write, before, false);
            }
        }
        // Some file systems report a failed write only when it closes.
        if (::close(file_.release()) != 0) return systemFailure();
        return {};
    }

    Status replaceTarget(const TargetState& before) {
        const int folder = folder_.get();
        if (!before.exists) {
#if defined(RENAME_NOREPLACE)
            // A new file only if none appeared meanwhile, atomically.
            if (::renameat2(folder, temporary_.c_str(), folder, name_.c_str(), RENAME_NOREPLACE) == 0) {
                temporary_.clear();
                return {};
            }
            if (errno == EEXIST) return lostRace();
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return systemFailure();
#endif
            return checkAndRename(before);
        }
        // Saves of the same file take turns on a lock of the file they
        // found, so that only the first to come replaces it; the others
        // find it replaced. (A program that does not lock can still slip
        // in between the check and the rename.)
        Descriptor old(::openat(folder, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (old.get() < 0) {
            if (errno == ENOENT || errno == ELOOP) return lostRace();
            // A file this user may replace but not read: no lock to take.
            if (errno == EACCES) return checkAndRename(before);
            return systemFailure();
        }
        // Another save holds the lock only to check and rename; a program
        // that holds it longer is waited for a few seconds, not for ever.
        for (int attempt = 0; ::flock(old.get(), LOCK_EX | LOCK_NB) != 0; ++attempt) {
            if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locks here: check without
            if (attempt == 500) return failure("another program keeps it locked");
            ::usleep(10000);
        }
        TargetState locked;
        locked.exists = ::fstat(old.get(), &locked.info) == 0;
        if (!sameFile(locked, before)) return lostRace();
        return checkAndRename(before);
    }

    // No atomic check: the nearest to the rename it can be.
    Status checkAndRename(const TargetState& before) {
        auto now = stateAt(name_);
        if (!now) return now.error();
        if (!sameFile(now.value(), before)) return lostRace();
        if (::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) return systemFailure();
        temporary_.clear();
        return {};
    }

    void removeTemporary() {
        if (!temporary_.empty()) (void)::unlinkat(folder_.get(), temporary_.c_str(), 0);
        temporary_.clear();
    }

    std::string path_;
    std::string name_;
    Descriptor folder_;
    Descriptor file_;
    std::string temporary_;  // the temporary file's name in the folder, once it has one
};

}  // namespace

Status writeFileWith(const std::string& path, const FileContent& write) { return Save(path).run(write); }

}  // namespace host
