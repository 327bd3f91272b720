// What a module of this system exports: the two C symbols the loader looks
// up after dlopen. Plain data only, so that a module built against nothing of
// ours (the language library) can define them; the resource compiler writes
// the directory, a module with functions writes its ordinal table by hand.
//
// Resource directory (symbol "TavrixResources"):
//   magic     u32  kTavrixResourceMagic
//   count     u32  number of entries
//   entries   sorted by type, then the entries with an integer id in id
//             order, then the named ones in byte order of their upper-case
//             names (so a binary search finds either kind)
// Each entry: {u16 type, u16 id (0 for a named entry), name or null, u32
// size, data}. Data is read-only and lives as long as the module is loaded.
//
// Ordinal table (symbol "TavrixOrdinals"): {magic, count, functions};
// functions[n - 1] is export ordinal n, null where the module has none.
#pragma once

#include <cstdint>

#define TAVRIX_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {

enum : uint32_t {
    kTavrixResourceMagic = 0x53455254,  // "TRES"
    kTavrixOrdinalMagic = 0x44524f54,   // "TORD"
};

struct TavrixResourceEntry {
    uint16_t type;               // integer resource type
    uint16_t id;                 // integer id; 0 when name is set
    const char* name;            // upper-case name of a named resource, else null
    uint32_t size;               // bytes of data
    const unsigned char* data;   // size bytes (null only when size is 0)
};

struct TavrixResourceDirectory {
    uint32_t magic;                       // kTavrixResourceMagic
    uint32_t count;                       // entries
    const TavrixResourceEntry* entries;   // count entries, sorted as above
};

typedef void (*TavrixExport)();

struct TavrixOrdinalTable {
    uint32_t magic;                  // kTavrixOrdinalMagic
    uint32_t count;                  // highest ordinal
    const TavrixExport* functions;   // functions[n - 1] = ordinal n, or null
};

}  // extern "C"

// The directory's order: <0 when the key (type, id, or an upper-case name
// when name is not null) sorts before the entry, 0 when it is the entry.
inline int TavrixCompareResourceKey(uint16_t type, uint16_t id, const char* name,
                                    const TavrixResourceEntry& entry) {
    if (type != entry.type) return type < entry.type ? -1 : 1;
    if ((name != nullptr) != (entry.name != nullptr)) return name ? 1 : -1;
    if (!name) return id == entry.id ? 0 : (id < entry.id ? -1 : 1);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(entry.name);
    while (*a && *a == *b) ++a, ++b;
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

#define TAVRIX_RESOURCES_SYMBOL "TavrixResources"
#define TAVRIX_ORDINALS_SYMBOL "TavrixOrdinals"
