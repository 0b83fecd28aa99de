#include "command/skinTint.h"

#include <MColorArray.h>

#include "command/skinTintStages.h"

skinTint::~skinTint() = default;

void* skinTint::creator() { return new skinTint; }

MStatus skinTint::doIt(const MArgList& args) {
    MFloatArray weightList;
    MIntArray vertList;
    skinTintArguments arguments;
    MStatus stat;

    if (!readArguments(args, arguments, stat)) return MStatus::kFailure;

    skinTintTarget target;
    if (!lookUpInfluence(arguments, target)) return MStatus::kFailure;

    if (!colourVertices(arguments, target, weightList, vertList)) return MStatus::kFailure;
    return stat;
}
