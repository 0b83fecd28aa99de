#include <dlfcn.h>

#include "loader/ModuleLibrary.h"

namespace host {

Result<ModuleLibrary> ModuleLibrary::open(const std::string& path) {
    // A plain file name would make dlopen search the library path: a module
    // is always opened by the path the user gave.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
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

void ModuleLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace host
