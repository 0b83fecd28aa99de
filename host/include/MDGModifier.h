#pragma once
#include <memory>

#include "MApiDefs.h"
#include "MStatus.h"

// Collects scene changes to apply together (doIt) and to take back (undoIt).
// Calls that take an optional modifier apply at once when given none.
class HOST_API MDGModifier {
public:
    MDGModifier();
    ~MDGModifier();
    MDGModifier(const MDGModifier&) = delete;
    MDGModifier& operator=(const MDGModifier&) = delete;

    MStatus doIt();
    MStatus undoIt();

private:
    friend class host::ObjectAccess;
    struct Queue;
    std::unique_ptr<Queue> queue_;
};
