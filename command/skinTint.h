#pragma once
#include <MArgList.h>
#include <MPxCommand.h>
#include <MStatus.h>

// skinTint skinClusterName jointName [localMode [baseCol]]
//
// Shows one joint's skin weights on the selected mesh as vertex colours:
// red to yellow as a positive weight falls from 1 to 0, blue to magenta as a
// negative weight rises from -1 to 0, and, in local mode with baseCol given,
// grey baseCol where the joint has no weight. localMode 0 colours the whole
// mesh, 1 only the selected vertices.
//
// Keeps no state: every invocation gets a new object (made by creator and
// owned by the host), and doIt works on its own locals only.
class skinTint : public MPxCommand {
public:
    skinTint() = default;
    ~skinTint() override;

    MStatus doIt(const MArgList& args) override;

    static void* creator();
};
