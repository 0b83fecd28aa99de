// The module's boundary with the host's plug-in loader.
#include <MApiDefs.h>
#include <MFnPlugin.h>
#include <MObject.h>
#include <MStatus.h>

#include "command/skinTint.h"
#include "plugin/PluginExport.h"

#if defined(_WIN32)
#include <windows.h>
#endif

// The host reads this before anything else, to refuse a module built for a
// newer API than its own.
SKINTINT_EXPORT const char MApiVersion[] = HOST_API_VERSION_TEXT;

SKINTINT_EXPORT MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Qorvel", "2010", "Any");
    MStatus stat;
    stat = plugin.registerCommand("skinTint", skinTint::creator, nullptr);
    if (!stat) stat.perror("registerCommand");
    return stat;
}

SKINTINT_EXPORT MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");
    MStatus stat;
    stat = plugin.deregisterCommand("skinTint");
    if (!stat) stat.perror("deregisterCommand");
    return stat;
}

#if defined(_WIN32)
namespace {
HINSTANCE moduleInstance = nullptr;  // kept for the host's conventions; nothing reads it
}

// The operating system's load notification; deliberately not exported.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    moduleInstance = instance;
    return 1;
}
#endif
