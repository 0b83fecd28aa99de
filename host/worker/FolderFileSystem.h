#pragma once
#include <assimp/IOSystem.hpp>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace host {

// Assimp's way to files: the scene file itself, and any file it refers to
// (an OBJ's .mtl, a skeleton's animation) only when that is a regular file
// inside the scene file's folder tree, reached through no link leading out
// of it. Anything else (a reference out of the folder by '..', an absolute
// path or a link, a folder, a FIFO, a device) is not opened; the first such
// reference is kept, so that the read as a whole can be refused naming it.
// Read-only: Assimp writes nothing when it imports.
class FolderFileSystem : public Assimp::IOSystem {
public:
    // Told the size of each file the scene refers to, once per file, when
    // it is first opened and before Assimp reads it.
    using ReferenceOpened = std::function<void(std::uint64_t bytes)>;

    explicit FolderFileSystem(const std::string& scenePath, ReferenceOpened onReferenceOpened = {});

    bool Exists(const char* path) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode) override;
    void Close(Assimp::IOStream* stream) override;

    // The first reference refused, as an error naming it; empty when none was.
    const std::string& refusal() const { return refusal_; }

private:
    enum class Access { Allowed, Missing, Refused };
    // Where a path leads and whether it may be read there.
    Access check(const std::string& path, std::filesystem::path& target) const;

    std::string scenePath_;
    std::filesystem::path sceneTarget_;  // the scene file, links resolved
    std::filesystem::path folder_;       // its folder, links resolved
    mutable std::string refusal_;
    ReferenceOpened onReferenceOpened_;
    std::set<std::pair<dev_t, ino_t>> referencesOpened_;
};

}  // namespace host
