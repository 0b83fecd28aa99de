#pragma once
#include "MDagPath.h"
#include "MInlineArray.h"

class MDagPathArray : public MInlineArray<MDagPath, 4> {
public:
    using MInlineArray::MInlineArray;
};
