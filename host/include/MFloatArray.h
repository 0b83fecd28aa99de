#pragma once
#include "MInlineArray.h"

class MFloatArray : public MInlineArray<float, 8> {
public:
    using MInlineArray::MInlineArray;
};
