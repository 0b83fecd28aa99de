#pragma once
#include "MApiDefs.h"
#include "MObject.h"
#include "MStatus.h"
#include "MString.h"

class MSyntax;

// Returns a new command object (an MPxCommand) that the host then owns.
using MCreatorFunction = void* (*)();
// Syntax objects are not supported by this host: pass nullptr.
using MCreateSyntaxFunction = MSyntax (*)();

// The function set a plug-in uses, on the plug-in object the host passed to
// initializePlugin or uninitializePlugin, to declare itself and to add or
// remove its commands. Constructing one records the identity it is given
// (vendor, version, required API version) with the host.
class HOST_API MFnPlugin {
public:
    MFnPlugin(MObject& object, const char* vendor = "Unknown", const char* version = "Unknown",
              const char* requiredApiVersion = "Any", MStatus* ReturnStatus = nullptr);

    // Fails when the object is not a loaded plug-in, the name is empty or
    // already taken by any command, or a syntax creator is given.
    MStatus registerCommand(const MString& commandName, MCreatorFunction creatorFunction,
                            MCreateSyntaxFunction createSyntaxFunction = nullptr);
    // Fails when this plug-in has no command of that name, or the host holds
    // the command and refuses to let it go.
    MStatus deregisterCommand(const MString& commandName);

    MString vendor() const;
    MString version() const;
    MString apiVersion() const;
    MString name() const;

private:
    MObject object_;
};
