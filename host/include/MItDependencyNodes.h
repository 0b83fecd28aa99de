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

    // isDone and next are inline: a search calls them once per node.
    bool isDone(MStatus* ReturnStatus = nullptr) const {
        if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
        return position_ >= size_;
    }
    MObject item(MStatus* ReturnStatus = nullptr) const;  // null object once done
    MStatus next() {
        if (position_ < size_) ++position_;
        if (filter_ != MFn::kInvalid) skipFiltered();
        return MStatus::kSuccess;
    }
    MStatus reset();

private:
    void skipFiltered();

    MFn::Type filter_;
    std::size_t position_ = 0;
    std::size_t size_ = 0;  // the scene's node count when the iterator was made
};
