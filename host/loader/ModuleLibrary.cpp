#include "loader/ModuleLibrary.h"

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#else
#include <dlfcn.h>
#include <link.h>

#include <algorithm>

#include "loader/ElfFileCheck.h"
#endif

namespace host {

#if defined(_WIN32)

namespace {

std::string lastWindowsError() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

Result<ModuleLibrary> ModuleLibrary::open(const std::string& path) {
    const std::wstring widePath = std::filesystem::u8path(path).wstring();
    HMODULE handle = LoadLibraryW(widePath.c_str());
    if (!handle) return fail("cannot open plug-in '" + path + "': " + lastWindowsError());
    return ModuleLibrary(reinterpret_cast<void*>(handle), path);
}

Result<void*> ModuleLibrary::symbol(const char* name) const {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (!address) return fail("plug-in '" + path_ + "' does not export '" + name + "'");
    return reinterpret_cast<void*>(address);
}

Result<std::string_view> ModuleLibrary::dataSymbol(const char* name, std::size_t limit) const {
    auto address = symbol(name);
    if (!address) return address.error();
    return std::string_view(static_cast<const char*>(address.value()), limit);
}

void ModuleLibrary::close() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

#else

Result<ModuleLibrary> ModuleLibrary::open(const std::string& path) {
    // A plain file name would make dlopen search the library path: a module
    // is always opened by the path the user gave.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    if (Status whole = checkElfFileIsWhole(openPath); !whole)
        return fail("cannot open plug-in '" + path + "': " + whole.error().message);
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return fail("cannot open plug-in '" + path + "': " + (reason ? reason : "unknown error"));
    }
    return ModuleLibrary(handle, path);
}

Result<void*> ModuleLibrary::symbol(const char* name) const {
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) return fail("plug-in '" + path_ + "' does not export '" + name + "'");
    return address;
}

Result<std::string_view> ModuleLibrary::dataSymbol(const char* name, std::size_t limit) const {
    auto address = symbol(name);
    if (!address) return address.error();
    Dl_info info;
    void* entryAddress = nullptr;
    const bool found = dladdr1(address.value(), &info, &entryAddress, RTLD_DL_SYMENT) && entryAddress;
    const auto* entry = static_cast<const ElfW(Sym)*>(entryAddress);
    const std::size_t size = found ? std::min<std::size_t>(entry->st_size, limit) : 0;
    return std::string_view(static_cast<const char*>(address.value()), size);
}

void ModuleLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

#endif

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
