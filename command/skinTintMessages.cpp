#include "command/skinTintMessages.h"

#include <MPxCommand.h>

MStatus failWith(const MString& message) {
    MPxCommand::displayError(message);
    return MStatus::kFailure;
}
