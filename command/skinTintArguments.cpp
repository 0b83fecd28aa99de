#include <cfloat>

#include "command/skinTintMessages.h"
#include "command/skinTintStages.h"

MStatus readArguments(const MArgList& args, skinTintArguments& arguments, MStatus& stat) {
    arguments.skinClusterName = args.asString(0, &stat);
    if (stat != MStatus::kSuccess) return failWith(skinTintMessages::missingSkinCluster);

    arguments.jointName = args.asString(1, &stat);
    if (stat != MStatus::kSuccess) return failWith(skinTintMessages::missingJoint);

    if (args.length() > 2) {
        arguments.localMode = args.asInt(2, &stat);
        if (stat != MStatus::kSuccess || (arguments.localMode != 0 && arguments.localMode != 1))
            return failWith(skinTintMessages::badMode);
    }

    if (args.length() > 3) {
        const double baseCol = args.asDouble(3, &stat);
        // Checked before narrowing: a double beyond float range has no float
        // value, and NaN is no grey level.
        if (stat != MStatus::kSuccess || !(baseCol >= 0.0) || baseCol > FLT_MAX)
            return failWith(skinTintMessages::badBaseCol);
        arguments.baseCol = static_cast<float>(baseCol);
    }
    return stat;
}
