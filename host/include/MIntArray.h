#pragma once
#include "MInlineArray.h"

class MIntArray : public MInlineArray<int, 8> {
public:
    using MInlineArray::MInlineArray;
};
