#include "worker/FolderFileSystem.h"

#include <assimp/DefaultIOStream.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace host {

namespace {

namespace fs = std::filesystem;

// Assimp's own stream over a file we opened.
class OpenedStream : public Assimp::DefaultIOStream {
public:
    OpenedStream(FILE* file, const std::string& name) : DefaultIOStream(file, name) {}
};

bool isWithin(const fs::path& target, const fs::path& folder) {
    auto f = folder.begin();
    auto t = target.begin();
    for (; f != folder.end(); ++f, ++t)
        if (t == target.end() || *t != *f) return false;
    return t != target.end();
}

}  // namespace

FolderFileSystem::FolderFileSystem(const std::string& scenePath, ReferenceOpened onReferenceOpened)
    : scenePath_(scenePath), onReferenceOpened_(std::move(onReferenceOpened)) {
    std::error_code code;
    sceneTarget_ = fs::weakly_canonical(fs::absolute(scenePath, code), code);
    // The folder the path names, not the one a link to the scene leads to:
    // the scene's references are written relative to where it is found.
    folder_ = fs::weakly_canonical(fs::absolute(scenePath, code).parent_path(), code);
}

FolderFileSystem::Access FolderFileSystem::check(const std::string& path, fs::path& target) const {
    std::error_code code;
    target = fs::canonical(fs::absolute(path, code), code);
    if (code) return Access::Missing;  // Assimp decides what a missing file means
    if (target != sceneTarget_ && !isWithin(target, folder_)) {
        if (refusal_.empty()) refusal_ = "it refers to '" + path + "', which is outside the folder of the file";
        return Access::Refused;
    }
    if (!fs::is_regular_file(target, code)) {
        if (refusal_.empty())
            refusal_ = target == sceneTarget_ ? "it is not a regular file"
                                              : "it refers to '" + path + "', which is not a regular file";
        return Access::Refused;
    }
    return Access::Allowed;
}

bool FolderFileSystem::Exists(const char* path) const {
    fs::path target;
    return path && check(path, target) == Access::Allowed;
}

Assimp::IOStream* FolderFileSystem::Open(const char* path, const char* mode) {
    if (!path || !mode || std::strpbrk(mode, "wa+")) return nullptr;
    fs::path target;
    if (check(path, target) != Access::Allowed) return nullptr;
    // Checked again on what was opened: the file may have changed since.
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        if (refusal_.empty()) refusal_ = "it refers to '" + std::string(path) + "', which is not a regular file";
        return nullptr;
    }
    if (target != sceneTarget_ && onReferenceOpened_ && referencesOpened_.emplace(opened.st_dev, opened.st_ino).second)
        onReferenceOpened_(static_cast<std::uint64_t>(opened.st_size));
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return new OpenedStream(file, path);
}

void FolderFileSystem::Close(Assimp::IOStream* stream) { delete stream; }

}  // namespace host
