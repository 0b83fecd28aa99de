// Saving a file whole or not at all on Windows (see FileText.h): a
// temporary file created exclusively under a fresh name beside the target,
// flushed, then put in the target's place by ReplaceFileW (which keeps the
// old file's attributes and security) or, for a new file, by MoveFileExW
// without replacing, so a file that appeared meanwhile is not overwritten.
#include "base/FileText.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <cwctype>
#include <random>
#include <system_error>

#include "base/Cancellation.h"
#include "base/Text.h"
#include "base/TextOutput.h"

namespace host {

namespace {

struct Handle {
    HANDLE value;
    ~Handle() {
        if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
};

std::string systemMessage(DWORD code) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::strerror(ENOENT);
    if (code == ERROR_ACCESS_DENIED) return std::strerror(EACCES);
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return std::strerror(ENOSPC);
    return std::string(trimmed(std::system_category().message(static_cast<int>(code))));
}

// What a save sees at its target: whether a file is there, which one, and
// in which state.
struct TargetState {
    bool exists = false;
    BY_HANDLE_FILE_INFORMATION info{};
};

bool sameFile(const TargetState& a, const TargetState& b) {
    if (a.exists != b.exists) return false;
    const auto& x = a.info;
    const auto& y = b.info;
    return !a.exists || (x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
                         x.nFileIndexLow == y.nFileIndexLow && x.nFileSizeHigh == y.nFileSizeHigh &&
                         x.nFileSizeLow == y.nFileSizeLow &&
                         x.ftLastWriteTime.dwLowDateTime == y.ftLastWriteTime.dwLowDateTime &&
                         x.ftLastWriteTime.dwHighDateTime == y.ftLastWriteTime.dwHighDateTime);
}

std::wstring randomSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 generator(std::random_device{}() ^ GetCurrentProcessId() ^ counter++);
    static const wchar_t* hex = L"0123456789abcdef";
    std::wstring text(12, L'0');
    std::uint64_t bits = (static_cast<std::uint64_t>(generator()) << 32) | generator();
    for (wchar_t& c : text) {
        c = hex[bits & 15];
        bits >>= 4;
    }
    return text;
}

// Into a file handle, whole; the first error is kept and ends the writing.
class HandleOutput : public TextOutput {
public:
    explicit HandleOutput(HANDLE file) : file_(file) {}
    ~HandleOutput() override { flush(); }
    DWORD error() const { return error_; }

private:
    void drain(const char* data, std::size_t size) override {
        if (cancellation().requested()) return;  // the save is cancelled: nothing more need be written
        for (std::size_t done = 0; done < size && error_ == ERROR_SUCCESS;) {
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
            DWORD wrote = 0;
            if (!WriteFile(file_, data + done, ask, &wrote, nullptr)) error_ = GetLastError();
            done += wrote;
        }
    }
    HANDLE file_;
    DWORD error_ = ERROR_SUCCESS;
};

// A turn at saving one file, among the host's saves of it in every process:
// a named mutex of the file's full path, held for as long as the object
// lives. A save that waits more than a few seconds gives up.
class SaveTurn {
public:
    explicit SaveTurn(const std::wstring& target) {
        wchar_t full[32768];
        const DWORD length = GetFullPathNameW(target.c_str(), 32768, full, nullptr);
        std::wstring name = length > 0 && length < 32768 ? std::wstring(full, length) : target;
        for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));  // the C runtime's: no USER32
        name = L"Local\\skinTint-save-" + std::to_wstring(std::hash<std::wstring>()(name));
        mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
        if (!mutex_) return;
        const DWORD waited = WaitForSingleObject(mutex_, 5000);
        taken_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~SaveTurn() {
        if (taken_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    SaveTurn(const SaveTurn&) = delete;
    SaveTurn& operator=(const SaveTurn&) = delete;
    bool taken() const { return taken_; }

private:
    HANDLE mutex_ = nullptr;
    bool taken_ = false;
};

class Save {
public:
    explicit Save(const std::string& path) : path_(path) {}
    ~Save() {
        if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
    }

    Status run(const FileContent& write) {
        try {
            target_ = std::filesystem::u8path(path_);
        } catch (const std::exception&) {
            return failure("it is not a valid UTF-8 file name");
        }
        if (!target_.has_filename() || target_.filename() == L"." || target_.filename() == L"..")
            return failure("it does not name a file");
        auto before = state();
        if (!before) return before.error();
        const Status written = writeTemporary(write);
        // Ctrl-C while it was written: the old file stays as it was.
        if (cancellation().requested()) return cancelledError("writing " + quote(path_));
        if (!written) return written;
        return replaceTarget(before.value());
    }

private:
    Error failure(const std::string& why) const { return fail("cannot write '" + path_ + "': " + why); }
    Error systemFailure() const { return failure(systemMessage(GetLastError())); }
    Error lostRace() const {
        return failure("another program changed it while this save was being written; its version was kept");
    }

    Result<TargetState> state() const {
        TargetState seen;
        // The link itself, not what it points to.
        Handle file{CreateFileW(target_.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
        if (file.value == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND) return seen;
            return failure(systemMessage(code));
        }
        if (!GetFileInformationByHandle(file.value, &seen.info)) return systemFailure();
        seen.exists = true;
        if (seen.info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return failure("it is a symbolic link (save to the file it points to)");
        if (seen.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return failure("it is a folder");
        if (GetFileType(file.value) != FILE_TYPE_DISK) return failure("it is not a regular file");
        return seen;
    }

    Status writeTemporary(const FileContent& write) {
        const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(L".");
        const std::wstring stem = target_.filename().wstring().substr(0, 200);
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
            const std::wstring candidate = (folder / (L"." + stem + L"." + randomSuffix() + L".partial")).wstring();
            file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                temporary_ = candidate;
            } else if (GetLastError() != ERROR_FILE_EXISTS) {
                return systemFailure();
            }
        }
        if (file == INVALID_HANDLE_VALUE) return failure("found no free name for a temporary file");
        Handle written{file};
        {
            HandleOutput out(file);
            if (Status made = write(out); !made) return failure(made.error().message);
            out.flush();
            if (out.error() != ERROR_SUCCESS) return failure(systemMessage(out.error()));
        }
        if (!FlushFileBuffers(file)) return systemFailure();
        return {};
    }

    Status replaceTarget(const TargetState& before) {
        const std::wstring target = target_.wstring();
        if (!before.exists) {
            // Fails when a file of that name appeared meanwhile.
            if (MoveFileExW(temporary_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
                temporary_.clear();
                return {};
            }
            const DWORD code = GetLastError();
            if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return lostRace();
            return failure(systemMessage(code));
        }
        // Saves of the same file take turns, so that only the first to come
        // replaces it and the others find it replaced. (A program that does
        // not take the turn can still slip in between the check and the
        // replacement.)
        SaveTurn turn(target);
        if (!turn.taken()) return failure("another program keeps saving it");
        auto now = state();
        if (!now) return now.error();
        if (!sameFile(now.value(), before)) return lostRace();
        if (ReplaceFileW(target.c_str(), temporary_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
            MoveFileExW(temporary_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            temporary_.clear();
            return {};
        }
        return systemFailure();
    }

    std::string path_;
    std::filesystem::path target_;
    std::wstring temporary_;  // the temporary file, once made
};

}  // namespace

Status writeFileWith(const std::string& path, const FileContent& write) { return Save(path).run(write); }

}  // namespace host
