#include "MPxCommand.h"

#include <iostream>

#include "api/HostLookup.h"
#include "base/Console.h"

MPxCommand::MPxCommand() = default;
MPxCommand::~MPxCommand() = default;

MStatus MPxCommand::undoIt() { return MStatus(MStatus::kFailure, "this command cannot be undone"); }
MStatus MPxCommand::redoIt() { return MStatus(MStatus::kFailure, "this command cannot be redone"); }
bool MPxCommand::isUndoable() const { return false; }
bool MPxCommand::hasSyntax() const { return false; }

void MPxCommand::displayError(const MString& message) {
    host::HostState* running = host::runningHost();
    if (!running) {
        host::printError(std::cerr, message.asStdString());
        return;
    }
    host::printError(*running->console().err, message.asStdString());
    if (auto* context = running->runningCommand()) context->errorShown = true;
}

void MPxCommand::setResult(const MString& result) {
    host::HostState* running = host::runningHost();
    if (!running) return;
    if (auto* context = running->runningCommand()) context->result = result.asStdString();
}
