// What the Application object's files share.
#pragma once

#include <cstdint>

#include "script/Val.h"

namespace app_values {

// Ids of the handed-out classes' own members start above it.
constexpr uint32_t kMemberBase = 0xFFFF0000u;

// Hands over a new object (one reference, may be null) as a value.
inline void TakeObject(Val& out, ValObj* obj) {
    out.SetObject(obj);
    if (obj) obj->Release();
}

}  // namespace app_values
