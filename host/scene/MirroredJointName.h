#pragma once
#include <string>
#include <string_view>

#include "base/CoreApi.h"

namespace host {

// The name of a joint's counterpart on the other side of a symmetric rig,
// by the first of these marks the name holds, kept in its case:
//   "_L" / "_R" at the end or before a character that is not a letter
//     ("arm_L", "hand_l_01");
//   "l_" / "r_" at the start ("l_arm", "R_hand");
//   "Left" / "Right" as a word of its own or of a camel-cased name
//     ("LeftArm", "arm_left", "mixamorig:RightHand"; not "Cleft").
// A name with none of them is a joint on the plane: its own counterpart.
HOSTCORE_API std::string mirroredJointName(std::string_view name);

}  // namespace host
