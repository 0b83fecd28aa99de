#pragma once
#include <cstddef>

#include "MApiDefs.h"
#include "MFn.h"
#include "MObject.h"
#include "MStatus.h"

// Visits every node of the scene once, in creation order, or only those of
// one type. The scene must not change while an iterator is in use.
class HOST_API MItDependencyNodes {
public:
    explicit MItDependencyNodes(MFn::Type filter = MFn::kInvalid, MStatus* ReturnStatus = nullptr);

    bool isDone(MStatus* ReturnStatus = nullptr) const;
    MObject item(MStatus* ReturnStatus = nullptr) const;  // null object once done
    MStatus next();
    MStatus reset();

private:
    void skipFiltered();

    MFn::Type filter_;
    std::size_t position_ = 0;
};
