// Modules that a host must refuse, or whose start fails; FAKE_<variant>
// picks which.
#include <MApiDefs.h>
#include <MFnPlugin.h>
#include <MPxCommand.h>

#include "plugin/PluginExport.h"

#if !defined(FAKE_noInitialize)
namespace {

class fakeCommand : public MPxCommand {
public:
    MStatus doIt(const MArgList&) override { return MStatus::kSuccess; }
};

void* makeFake() { return new fakeCommand; }

}  // namespace
#endif

#if defined(FAKE_newerVersion)
SKINTINT_EXPORT const char MApiVersion[] = "201100";
#elif defined(FAKE_badVersionText)
SKINTINT_EXPORT const char MApiVersion[] = "2010.0";
#elif !defined(FAKE_noVersion)
SKINTINT_EXPORT const char MApiVersion[] = HOST_API_VERSION_TEXT;
#endif

#if !defined(FAKE_noInitialize)
SKINTINT_EXPORT MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Tests", "1", "Any");
#if defined(FAKE_failingInitialize)
    // Registers, then fails: the host must take the registration back.
    plugin.registerCommand("fakeHalfDone", makeFake);
    return MStatus(MStatus::kFailure, "the fake module refuses to start");
#else
    return plugin.registerCommand("fake", makeFake);
#endif
}
#endif

SKINTINT_EXPORT MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    return plugin.deregisterCommand("fake");
}
