// Opening files for reading on Windows: disk files only (no pipes,
// consoles or devices), and a reference inside a folder checked on the
// final path of the file actually opened, so a link or junction swapped in
// meanwhile cannot lead out.
#include "base/FileAccess.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/Text.h"

namespace host {

class OpenFileMaker {
public:
    static OpenFile make(HANDLE handle, std::uint64_t size) {
        return OpenFile(reinterpret_cast<std::intptr_t>(handle), size);
    }
    static HANDLE handle(const OpenFile& file) { return reinterpret_cast<HANDLE>(file.handle_); }
};

namespace {

const std::intptr_t kNoHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

void closeHandle(std::intptr_t handle) {
    if (handle != kNoHandle) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool isNotFound(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// A system error as the POSIX build words the common ones.
std::string describe(DWORD code) {
    if (isNotFound(code)) return std::strerror(ENOENT);
    if (code == ERROR_ACCESS_DENIED) return std::strerror(EACCES);
    return std::string(trimmed(std::system_category().message(static_cast<int>(code))));
}

// The last system call's failure to open `shown`.
Error cannotOpen(std::string_view shown) {
    const DWORD code = GetLastError();
    return fail(isNotFound(code) ? ErrorKind::NotFound : ErrorKind::Other,
                "cannot open " + std::string(shown) + ": " + describe(code));
}

// `what` says what the file is instead.
Error notRegular(const std::string& shown, const char* what) {
    return fail(ErrorKind::NotRegularFile, shown + " is " + what);
}

Error leadsOut(const std::string& shown) { return fail(ErrorKind::LeadsOut, shown + " leads out of the scene's folder"); }

// A handle closed when it goes out of scope.
struct Handle {
    HANDLE value;
    ~Handle() {
        if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
};

Result<std::filesystem::path> widePath(const std::string& utf8, const std::string& shown) {
    try {
        return std::filesystem::u8path(utf8);
    } catch (const std::exception&) {
        return fail(shown + " is not a valid UTF-8 file name");
    }
}

Result<OpenFile> openChecked(const std::filesystem::path& path, const std::string& shown) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return cannotOpen(shown);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return notRegular(shown, "a folder, not a file");
    Handle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.value == INVALID_HANDLE_VALUE) return cannotOpen(shown);
    if (GetFileType(file.value) != FILE_TYPE_DISK) return notRegular(shown, "a device, not a regular file");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.value, &info)) return cannotOpen(shown);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return notRegular(shown, "a folder, not a file");
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return OpenFileMaker::make(std::exchange(file.value, INVALID_HANDLE_VALUE), size);
}

// The path Windows gives the open file, every link and junction resolved.
std::wstring finalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

}  // namespace

OpenFile::OpenFile(OpenFile&& other) noexcept : handle_(other.handle_), size_(other.size_) { other.handle_ = kNoHandle; }

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        closeHandle(handle_);
        handle_ = std::exchange(other.handle_, kNoHandle);
        size_ = other.size_;
    }
    return *this;
}

OpenFile::~OpenFile() { closeHandle(handle_); }

namespace {

// count bytes into `into` by readSome(at, ask, done, got), a ReadFile of
// up to ask bytes, until the end of the file; how many it read.
template <typename ReadSome>
Result<std::size_t> readFully(void* into, std::size_t count, ReadSome&& readSome) {
    auto* at = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < count) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!readSome(at + done, ask, done, got)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return fail(describe(GetLastError()));
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace

Result<std::size_t> OpenFile::read(void* into, std::size_t count) {
    return readFully(into, count, [&](char* at, DWORD ask, std::size_t, DWORD& got) {
        return ReadFile(reinterpret_cast<HANDLE>(handle_), at, ask, &got, nullptr);
    });
}

Result<std::size_t> OpenFile::readAt(std::uint64_t offset, void* into, std::size_t count) {
    return readFully(into, count, [&](char* at, DWORD ask, std::size_t done, DWORD& got) {
        const std::uint64_t from = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(from);
        where.OffsetHigh = static_cast<DWORD>(from >> 32);
        return ReadFile(reinterpret_cast<HANDLE>(handle_), at, ask, &got, &where);
    });
}

Result<OpenFile> openRegularFile(const std::string& path) {
    const std::string shown = "'" + path + "'";
    auto wide = widePath(path, shown);
    if (!wide) return wide.error();
    return openChecked(wide.value(), shown);
}

Result<OpenFile> openFileInside(const std::string& folder, const std::string& reference) {
    const std::string shown = quote(reference);
    if (reference.empty()) return fail("an empty file name");
    if (reference.find('\0') != std::string::npos) return fail(shown + " holds a NUL character");
    auto relative = widePath(reference, shown);
    if (!relative) return relative.error();
    if (relative->has_root_name() || relative->has_root_directory())
        return fail(ErrorKind::LeadsOut, shown + " is an absolute path; only files in the scene's folder are read");
    // A colon names a drive or a stream of another file.
    if (reference.find(':') != std::string::npos)
        return fail(ErrorKind::LeadsOut, shown + " is not a file name in the scene's folder");
    int depth = 0;
    for (const auto& part : relative.value()) {
        if (part.empty() || part == ".") continue;
        if ((depth += part == ".." ? -1 : 1) < 0) return leadsOut(shown);
    }

    auto base = widePath(folder.empty() ? "." : folder, "the scene's folder");
    if (!base) return base.error();
    Handle folderHandle{CreateFileW(base->c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (folderHandle.value == INVALID_HANDLE_VALUE) return cannotOpen("the scene's folder");
    const std::wstring inside = finalPath(folderHandle.value);
    if (inside.empty()) return cannotOpen("the scene's folder");

    auto file = openChecked(base.value() / relative.value(), shown);
    if (!file) {
        if (file.error().kind == ErrorKind::NotFound)
            return fail(ErrorKind::NotFound, "there is no " + shown + " in the scene's folder");
        return file;
    }
    // What was opened, wherever links led: inside the folder, or refused.
    const std::wstring opened = finalPath(OpenFileMaker::handle(file.value()));
    const bool within = opened.size() > inside.size() + 1 && opened[inside.size()] == L'\\' &&
                        CompareStringOrdinal(opened.c_str(), static_cast<int>(inside.size()), inside.c_str(),
                                             static_cast<int>(inside.size()), TRUE) == CSTR_EQUAL;
    if (!within) return leadsOut(shown);
    return file;
}

}  // namespace host
