#pragma once
#include <string>

#include "MApiDefs.h"

namespace host {

// The shortest text that reads back as exactly the same float.
HOST_API std::string floatText(float value);

}  // namespace host
