// ShortArray, the sort fields of a document list: the area and the field numbers in order, checked against the
// database and stored with the list.
#include "database/fields/ShortArray.h"

#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"

namespace {
// Allows 32763 fields of 2 bytes: 65526 bytes fit, 65528 do not. The 16-bit count therefore cannot
// overflow.
constexpr uint32_t kMaxBytes = 0xFFF7;
}

void ShortArray::Append(uint16_t field) {
    const uint32_t bytes = (uint32_t(count) + 1) * sizeof(uint16_t);
    if (bytes > kMaxBytes) ThrowError(kErrArray64K);
    // The result is kept apart from items, because a failed realloc leaves the old block valid and
    // still owned by the list.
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
    Set(other.count, other.items);
}

void ShortArray::Set(uint16_t n, const uint16_t* fields) {
    if (fields == items && n == count) return;
    if (uint32_t(n) * sizeof(uint16_t) > kMaxBytes) ThrowError(kErrArray64K);
    // The copy is made before Free, as the source may lie inside the present items. Without memory
    // the list ends up empty.
    uint16_t* copy = nullptr;
    if (n) {
        copy = static_cast<uint16_t*>(malloc(n * sizeof(uint16_t)));
        if (!copy) {
            Free();
            ThrowError(kErrNoMemory);
        }
        memcpy(copy, fields, n * sizeof(uint16_t));
    }
    Free();
    items = copy;
    count = n;
}

void ShortArray::CheckFields(DataBase& database) {
    if (area == kAnyArea || !database.Structure()) return;
    DefFields* fields = database.Structure()->FindByNumber(area);
    if (!fields) {
        // With the area gone from the structure its field numbers cannot be looked up, so the list
        // becomes an empty one for any area.
        area = kAnyArea;
        count = 0;
        return;
    }
    // Kept numbers slide down in place and stay in order: 5, 9, 12 without a field 9 becomes 5, 12
    // with count 2.
    uint16_t kept = 0;
    for (uint16_t i = 0; i < count; i++)
        if (fields->FindByNumber(items[i])) items[kept++] = items[i];
    count = kept;
}

void ShortArray::Compact() {
    uint16_t kept = 0;
    for (uint16_t i = 0; i < count; i++)
        if (items[i] != kByWeight) items[kept++] = items[i];
    count = kept;
}

void ShortArray::Free() {
    free(items);
    items = nullptr;
    count = 0;
}

void ShortArray::TailOf(const ShortArray& other) {
    if (&other == this) {
        if (count) {
            // Source and target overlap, hence memmove. With a single item it moves 0 bytes and
            // the list becomes empty.
            memmove(items, items + 1, (count - 1) * sizeof(uint16_t));
            --count;
        }
        return;
    }
    area = other.area;
    carried = other.carried;
    if (other.count) {
        Set(uint16_t(other.count - 1), other.items + 1);
    } else {
        Free();
    }
}

void ShortArray::Write(Stream& stream) const {
    WriteU16(stream, area);
    WriteU16(stream, count);
    WriteU16(stream, carried);
    for (uint16_t i = 0; i < count; i++) WriteU16(stream, items[i]);
}

void ShortArray::Read(Stream& stream) {
    Free();
    area = ReadU16(stream);
    const uint16_t n = ReadU16(stream);
    carried = ReadU16(stream);
    // Append checks the size at each step, so a stored count above 32763 ends in kErrArray64K if
    // the reads get that far.
    for (uint16_t i = 0; i < n; i++) Append(ReadU16(stream));
}

// Two empty lists are equal whatever their carried values. Comparing the counts first keeps memcmp
// inside both arrays.
bool ShortArray::operator==(const ShortArray& other) const {
    if (count != other.count) return false;
    if (count && carried != other.carried) return false;
    return count == 0 || memcmp(items, other.items, count * sizeof(uint16_t)) == 0;
}
