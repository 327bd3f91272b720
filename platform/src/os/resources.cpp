// Resource lookup in a module's sorted directory (moduleformat.h).

#include "platform/resources.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gdi/Icons.h"
#include "os/ModuleTable.h"
#include "platform/bitmaps.h"

namespace {

// An id or name argument: MAKEINTRESOURCEA(n), "#n", or a name (upper-cased).
struct Key {
    // False for a malformed "#" number or an empty name; Find then reports an error without
    // searching for it.
    bool valid = true;
    uint16_t id = 0;
    std::string name;  // empty for an integer id
};

Key KeyOf(const char* arg) {
    Key key;
    // Must come before arg is read as text: an integer id is a small number in a pointer's place,
    // not an address.
    if (IS_INTRESOURCE(arg)) {
        key.id = uint16_t(reinterpret_cast<uintptr_t>(arg));
        return key;
    }
    if (arg[0] == '#') {
        unsigned long n = 0;
        const char* p = arg + 1;
        // Stopping once n passes 0xFFFF keeps the number from overflowing on a long run of digits.
        // "#65536" is then refused by its size, "#12a" by the character left over, and "#" because
        // no digit was read.
        for (; *p >= '0' && *p <= '9' && n <= 0xFFFF; ++p) n = n * 10 + unsigned(*p - '0');
        key.valid = p != arg + 1 && !*p && n <= 0xFFFF;
        key.id = uint16_t(n);
        return key;
    }
    // Only ASCII letters are folded, so the result does not depend on the locale.
    for (const char* p = arg; *p; ++p)
        key.name += (*p >= 'a' && *p <= 'z') ? char(*p - 'a' + 'A') : *p;
    key.valid = !key.name.empty();
    return key;
}

// Finds the entry for a type and name, or sets the last error and returns null. The search relies
// on the directory being sorted in the order of TavrixCompareResourceKey.
const TavrixResourceEntry* Find(HMODULE module, const char* name, const char* type) {
    const TavrixResourceDirectory* dir = nullptr;
    if (!platform::detail::ResourcesOfModule(module, dir)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Key t = KeyOf(type);
    Key n = KeyOf(name);
    // Types are matched by number only, so a type given as a name counts as not found, as does
    // everything in a module without a directory.
    if (!dir || !t.valid || !t.name.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    // The first entry not before the key, by binary search.
    auto lowerBound = [dir, &t](uint16_t id, const char* name) {
        // hi starts one past the last entry, so the result can equal count; callers check that
        // before they index.
        uint32_t lo = 0, hi = dir->count;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (TavrixCompareResourceKey(t.id, id, name, dir->entries[mid]) > 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    if (n.valid) {
        const char* wantedName = n.name.empty() ? nullptr : n.name.c_str();
        uint32_t i = lowerBound(n.id, wantedName);
        if (i < dir->count && TavrixCompareResourceKey(t.id, n.id, wantedName, dir->entries[i]) == 0)
            return &dir->entries[i];
    }
    // Id 0 sorts first within a type, so this finds any entry of the type.
    uint32_t first = lowerBound(0, nullptr);
    bool typeSeen = first < dir->count && dir->entries[first].type == t.id;
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

// Gives an empty resource a non-null address, since null from LoadResource means failure.
const unsigned char kNoData[1] = {0};

}  // namespace

HRSRC FindResourceA(HMODULE module, const char* name, const char* type) {
    // The handle is the address of the directory entry itself, so nothing is allocated and
    // LoadResource and SizeofResource can cast it back.
    return reinterpret_cast<HRSRC>(const_cast<TavrixResourceEntry*>(Find(module, name, type)));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto* e = reinterpret_cast<const TavrixResourceEntry*>(resource);
    return const_cast<unsigned char*>(e->size ? e->data : kNoData);
}

// LoadResource already answers the address of the bytes, so there is nothing left to lock.
void* LockResource(HGLOBAL resource) { return resource; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const TavrixResourceEntry*>(resource)->size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0) return 0;
    buffer[0] = 0;
    // A larger id would lose its upper bits in MAKEINTRESOURCEA and fetch another string: 65537
    // would become 1.
    const TavrixResourceEntry* e = id <= 0xFFFF ? Find(instance, MAKEINTRESOURCEA(id), RT_STRING) : nullptr;
    if (!e) {
        if (id > 0xFFFF) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // An empty entry may have no data at all.
    const char* text = e->size ? reinterpret_cast<const char*>(e->data) : "";
    size_t n = e->size;
    if (n && text[n - 1] == 0) --n;  // the stored NUL
    n = strnlen(text, n);
    // Leaves room for the NUL: with bufferMax 5, "Resource" becomes "Reso" and the answer is 4.
    if (n > size_t(bufferMax - 1)) n = size_t(bufferMax - 1);
    memcpy(buffer, text, n);
    buffer[n] = 0;
    return int(n);
}

HBITMAP LoadBitmapA(HINSTANCE instance, const char* name) {
    const TavrixResourceEntry* e = Find(instance, name, RT_BITMAP);
    if (!e) return nullptr;
    return platform::gdi::BitmapFromDib(e->data, e->size);
}

HICON LoadIconA(HINSTANCE instance, const char* name) {
    // Without an instance the system icons come first; an id unknown there falls through to the
    // resource lookup.
    if (!instance && IS_INTRESOURCE(name))
        if (HICON icon = platform::gdi::SystemIconHandle(LOWORD(reinterpret_cast<uintptr_t>(name)))) return icon;
    const TavrixResourceEntry* e = Find(instance, name, RT_GROUP_ICON);
    if (!e) return nullptr;
    return platform::gdi::SharedIcon(e, e->data, e->size, false);
}

namespace platform {

namespace {
std::vector<std::string>& MissingRecord() {
    static std::vector<std::string> record;
    return record;
}
}  // namespace

void NoteMissingResource(const char* kind, unsigned id) {
    MissingRecord().push_back(std::string(kind) + " " + std::to_string(id));
}

// Leaves the record empty, so each note is handed out once.
std::vector<std::string> TakeMissingResources() { return std::exchange(MissingRecord(), {}); }

}  // namespace platform
