#include "database/fields/WhereCond.h"

#include <cstring>

WhereCond::WhereCond(const WhereCond& other) : UnsortCore() {
    Grow(other.Count());
    if (other.Count()) memcpy(data, other.Data(), other.Count() * sizeof(WhereCondEntry));
}

void WhereCond::Append(const WhereCondEntry& entry) {
    const uint32_t at = Count();
    Grow(1);
    data[at] = entry;
}
