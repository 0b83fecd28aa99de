#include "MPxCommand.h"

#include <iostream>

#include "core/Host.h"

MPxCommand::MPxCommand() = default;
MPxCommand::~MPxCommand() = default;

MStatus MPxCommand::undoIt() { return MStatus(MStatus::kFailure, "this command cannot be undone"); }
MStatus MPxCommand::redoIt() { return MStatus(MStatus::kFailure, "this command cannot be redone"); }
bool MPxCommand::isUndoable() const { return false; }
bool MPxCommand::hasSyntax() const { return false; }

void MPxCommand::displayError(const MString& message) {
    if (!host::Host::exists()) {
        std::cerr << "Error: " << message.asChar() << '\n';
        return;
    }
    host::Host& running = host::Host::current();
    *running.console().err << "Error: " << message.asChar() << '\n';
    if (auto* context = running.runningCommand()) context->errorShown = true;
}

void MPxCommand::setResult(const MString& result) {
    if (!host::Host::exists()) return;
    if (auto* context = host::Host::current().runningCommand()) context->result = result.asStdString();
}
