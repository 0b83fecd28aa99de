#pragma once
#include "MApiDefs.h"
#include "MStatus.h"

class MSelectionList;

// Access to host-wide state.
class HOST_API MGlobal {
public:
    // Copies the host's active selection into dest, in selection order.
    static MStatus getActiveSelectionList(MSelectionList& dest);
    static MStatus setActiveSelectionList(const MSelectionList& source);
};
