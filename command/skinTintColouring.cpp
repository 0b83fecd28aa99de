#include <MColor.h>
#include <MColorArray.h>
#include <MDGModifier.h>
#include <MItGeometry.h>
#include <MPxCommand.h>

#include "command/skinTintMessages.h"
#include "command/skinTintStages.h"

namespace {

// Lists the vertices to show with their weights: every vertex with a weight,
// and in local mode with a grey given, the zero-weight ones too.
MStatus sampleWeights(const skinTintArguments& arguments, skinTintTarget& target, MFloatArray& weightList,
                      MIntArray& vertList) {
    // Global mode visits the whole mesh whatever is selected.
    if (arguments.localMode == 0) target.component = MObject::kNullObj;
    const bool keepZeroWeights = arguments.localMode != 0 && arguments.baseCol > -1.0f;

    MItGeometry kGeometryIt(target.node, target.component);
    weightList.reserve(static_cast<unsigned int>(kGeometryIt.count()));
    vertList.reserve(static_cast<unsigned int>(kGeometryIt.count()));
    for (; !kGeometryIt.isDone(); kGeometryIt.next()) {
        MObject kComponent = kGeometryIt.component();
        MFloatArray kWeightArray;
        const MStatus weightStatus = target.skinCluster.getWeights(
            target.node, kComponent, static_cast<unsigned int>(target.jointIndex), kWeightArray);
        // A cluster that does not deform this mesh gives no weight to read.
        if (!weightStatus || kWeightArray.length() == 0)
            return failWith(MString(skinTintMessages::notDeformed) + arguments.skinClusterName + " (" +
                            target.meshFn.fullPathName() + ")");
        const float w = kWeightArray[0];
        if (w > 0.0f || w < 0.0f || keepZeroWeights) {
            weightList.append(w);
            vertList.append(kGeometryIt.index());
        }
    }
    return MStatus::kSuccess;
}

MColorArray rampColours(const MFloatArray& weightList, float baseCol) {
    MColorArray clrArray;
    clrArray.reserve(weightList.length());
    for (unsigned int j = 0; j < weightList.length(); ++j) {
        const float w = weightList[j];
        if (w > 0.0f) {
            const MColor red(1.0f, 1.0f - w, 0.0f, 1.0f);
            clrArray.append(red);
        } else if (w < 0.0f) {
            const MColor blue(1.0f + w, 0.0f, 1.0f, 1.0f);
            clrArray.append(blue);
        } else {
            const MColor grey(baseCol, baseCol, baseCol, 1.0f);
            clrArray.append(grey);
        }
    }
    return clrArray;
}

}  // namespace

MStatus colourVertices(const skinTintArguments& arguments, skinTintTarget& target, MFloatArray& weightList,
                       MIntArray& vertList) {
    const MStatus sampled = sampleWeights(arguments, target, weightList, vertList);
    if (!sampled) return sampled;

    const MColorArray clrArray = rampColours(weightList, arguments.baseCol);
    // No modifier: the colours are set at once, in one call for all vertices.
    target.meshFn.setVertexColors(clrArray, vertList, nullptr);
    MPxCommand::setResult(skinTintMessages::executed);
    return MStatus::kSuccess;
}
