#pragma once
#include <string>

#include "base/Result.h"

namespace host {

// What a build without the asset formats (SKINTINT_WITH_ASSETS off: no
// glTF, and no Assimp or libpng) answers when asked for one of them.
inline Error unavailableInThisBuild(const std::string& what) {
    return fail(what + ": this skinhost was built without glTF, Assimp and PNG support (SKINTINT_WITH_ASSETS off)");
}

}  // namespace host
