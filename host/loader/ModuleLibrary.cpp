#include "loader/ModuleLibrary.h"

// Ownership only; opening, looking up and closing are per platform
// (ModuleLibraryPosix.cpp, ModuleLibraryWindows.cpp).
namespace host {

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = nullptr;
}

ModuleLibrary& ModuleLibrary::operator=(ModuleLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = nullptr;
    }
    return *this;
}

ModuleLibrary::~ModuleLibrary() { close(); }

}  // namespace host
