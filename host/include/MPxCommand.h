#pragma once
#include "MApiDefs.h"
#include "MArgList.h"
#include "MStatus.h"
#include "MString.h"

// Base of every plug-in command. The host makes one object per invocation
// through the creator that the plug-in registered, calls doIt once, and then
// destroys the object through the virtual destructor (the host owns it).
class HOST_API MPxCommand {
public:
    MPxCommand();
    virtual ~MPxCommand();

    virtual MStatus doIt(const MArgList& args) = 0;
    virtual MStatus undoIt();   // kFailure: nothing to undo
    virtual MStatus redoIt();   // kFailure: nothing to redo
    virtual bool isUndoable() const;  // false
    virtual bool hasSyntax() const;   // false: arguments arrive positional

    // Shows a message in the host's error display ("Error: <message>").
    static void displayError(const MString& message);
    // Sets the result text of the command being run; the host shows it after
    // doIt returns. Without a running command the text is dropped.
    static void setResult(const MString& result);
};
