// Modules that a host must refuse, or whose start fails; FAKE_<variant>
// picks which.
#include <MApiDefs.h>
#include <MFnPlugin.h>
#include <MPxCommand.h>

#include <stdexcept>

#include "plugin/PluginExport.h"

#if !defined(FAKE_noInitialize)
namespace {

class fakeCommand : public MPxCommand {
public:
    MStatus doIt(const MArgList&) override { return MStatus::kSuccess; }
};

void* makeFake() {
#if defined(FAKE_throwingCreator)
    throw std::runtime_error("the fake creator throws");
#else
    return new fakeCommand;
#endif
}

}  // namespace
#endif

#if defined(FAKE_newerVersion)
SKINTINT_EXPORT const char MApiVersion[] = "201100";
#elif defined(FAKE_badVersionText)
SKINTINT_EXPORT const char MApiVersion[] = "2010.0";
#elif defined(FAKE_emptyVersion)
SKINTINT_EXPORT const char MApiVersion[] = "";
#elif defined(FAKE_longVersion)
SKINTINT_EXPORT const char MApiVersion[] = "00000000000000201000";
#elif defined(FAKE_unterminatedVersion)
// Six digits and no NUL: the text ends where the symbol does.
SKINTINT_EXPORT const char MApiVersion[6] = {'2', '0', '1', '0', '0', '0'};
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
#elif defined(FAKE_throwingInitialize)
    // Registers, then breaks the rule that nothing is thrown into the host.
    plugin.registerCommand("fakeHalfDone", makeFake);
    throw std::runtime_error("the fake module throws");
#else
    return plugin.registerCommand("fake", makeFake);
#endif
}
#endif

#if !defined(FAKE_noUninitialize)
SKINTINT_EXPORT MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    return plugin.deregisterCommand("fake");
}
#endif
