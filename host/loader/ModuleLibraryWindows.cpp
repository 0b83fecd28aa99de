#include <windows.h>

#include <filesystem>
#include <system_error>

#include "loader/ModuleLibrary.h"

namespace host {

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int wideLength = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, converted.data(), length, nullptr, nullptr);
    return converted;
}

// The system's sentence for an error code. Some name the file as "%1"; the
// caller names it already, so it reads "the file" there.
std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) return "system error " + std::to_string(code);
    std::wstring message(buffer, length);
    LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    for (auto at = message.find(L"%1"); at != std::wstring::npos; at = message.find(L"%1"))
        message.replace(at, 2, L"the file");
    return utf8(message);
}

}  // namespace

Result<ModuleLibrary> ModuleLibrary::open(const std::string& path) {
    // A plain file name would make LoadLibrary search the system's folders:
    // a module is always opened by the path the user gave. An absolute path
    // also lets the module's own folder be searched first for the libraries
    // it needs.
    std::error_code code;
    std::filesystem::path fullPath = std::filesystem::absolute(std::filesystem::u8path(path), code);
    if (code) return fail("cannot open plug-in '" + path + "': " + code.message());
    fullPath.make_preferred();

    // The host reports a failure itself; no error box may wait for a click.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE handle = LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = handle ? ERROR_SUCCESS : GetLastError();
    SetThreadErrorMode(previousMode, nullptr);

    if (!handle) return fail("cannot open plug-in '" + path + "': " + systemMessage(error));
    return ModuleLibrary(reinterpret_cast<void*>(handle), path);
}

Result<void*> ModuleLibrary::symbol(const char* name) const {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (!address) return fail("plug-in '" + path_ + "' does not export '" + name + "'");
    return reinterpret_cast<void*>(address);
}

void ModuleLibrary::close() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

}  // namespace host
