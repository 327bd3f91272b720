// What the resource functions need of the module table; not part of the API.
#pragma once

#include "platform/moduleformat.h"
#include "platform/types.h"

namespace platform::detail {

// Answers false for an unknown handle; otherwise directory becomes the
// module's resources (null when it has none). A null handle is the program.
bool ResourcesOfModule(HMODULE module, const TavrixResourceDirectory*& directory);

}  // namespace platform::detail
