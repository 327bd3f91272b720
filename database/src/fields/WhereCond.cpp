// WhereCond: the keys of the chosen search objects, kept so a search's scope is found again after a restart.
#include "database/fields/WhereCond.h"

#include <cstring>

WhereCond::WhereCond(const WhereCond& other) : UnsortCore() {
    Grow(other.Count());
    if (other.Count()) memcpy(data, other.Data(), other.Count() * sizeof(condSel));
}

void WhereCond::Append(const condSel& entry) {
    const uint32_t at = Count();
    Grow(1);
    data[at] = entry;
}
