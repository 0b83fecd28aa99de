#include "python/CompanionFiles.h"

#include <dlfcn.h>

#include <filesystem>

namespace host {

namespace {

// The folder of the shared object holding this code (the extension module,
// wherever Python found it); empty when the system does not say.
std::filesystem::path extensionFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&extensionFolder), &info) == 0 || !info.dli_fname) return {};
    std::error_code code;
    const auto path = std::filesystem::canonical(info.dli_fname, code);
    return code ? std::filesystem::path() : path.parent_path();
}

}  // namespace

std::string companionFile(const std::string& name) {
    const std::filesystem::path folder = extensionFolder();
    std::error_code code;
    if (!folder.empty() && std::filesystem::is_regular_file(folder / name, code)) return (folder / name).string();
    return (std::filesystem::path(SKINTINT_BUILD_BIN_FOLDER) / name).string();
}

}  // namespace host
