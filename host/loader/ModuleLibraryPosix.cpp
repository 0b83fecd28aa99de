#include <dlfcn.h>
#include <link.h>

#include <algorithm>

#include "loader/ElfFileCheck.h"
#include "loader/ModuleLibrary.h"

namespace host {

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

}  // namespace host
