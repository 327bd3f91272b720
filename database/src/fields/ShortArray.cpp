#include "database/fields/ShortArray.h"

#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"

namespace {
constexpr uint32_t kMaxBytes = 0xFFF7;
}

void ShortArray::Append(uint16_t field) {
    const uint32_t bytes = (uint32_t(count) + 1) * sizeof(uint16_t);
    if (bytes > kMaxBytes) ThrowError(kErrArray64K);
    auto* grown = static_cast<uint16_t*>(realloc(items, bytes));
    if (!grown) ThrowError(kErrNoMemory);
    items = grown;
    items[count++] = field;
}

void ShortArray::Assign(const ShortArray& other) {
    if (&other == this) return;
    Free();
    area = other.area;
    carried = other.carried;
    if (!other.count) return;
    items = static_cast<uint16_t*>(malloc(other.count * sizeof(uint16_t)));
    if (!items) ThrowError(kErrNoMemory);
    memcpy(items, other.items, other.count * sizeof(uint16_t));
    count = other.count;
}

void ShortArray::CheckFields(DataBase& database) {
    if (area == kAnyArea || !database.Structure()) return;
    DefFields* fields = database.Structure()->FindByNumber(area);
    uint16_t kept = 0;
    for (uint16_t i = 0; i < count; i++)
        if (fields && fields->FindByNumber(items[i])) items[kept++] = items[i];
    count = kept;
}

void ShortArray::Free() {
    free(items);
    items = nullptr;
    count = 0;
}
