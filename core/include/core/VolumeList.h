// A sorted list of unique values, wide enough to hold a pointer: the volumes
// a document set or a database refers to, ordered by value.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

class VolumeList : public Core<uintptr_t> {
public:
    // Requires: key points to a uintptr_t.
    int Compare(const void* key, const uintptr_t& element) const override {
        uintptr_t k = *static_cast<const uintptr_t*>(key);
        return k < element ? -1 : (k > element ? 1 : 0);
    }
};
