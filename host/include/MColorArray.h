#pragma once
#include "MColor.h"
#include "MInlineArray.h"

class MColorArray : public MInlineArray<MColor, 4> {
public:
    using MInlineArray::MInlineArray;
};
