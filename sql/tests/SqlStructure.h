// A database for SQL tests and the fuzz target: one volume whose structure
// holds the areas T, T1, T2 and X with attributes of every kind a statement
// names (strings, a number, a date, a link, a text field).
#pragma once

#include <memory>
#include <string>

#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "database/fields/DefAreas.h"
#include "database/volume/LanguageBlock.h"

namespace sqltest {

constexpr uint16_t kAreaT = 10, kAreaT1 = 11, kAreaT2 = 12, kAreaX = 13;

struct Attribute {
    uint16_t number;
    const char* name;
    uint16_t type;  // 1 date, 2 string, 3 number, 4 text, 5 link
};

inline DefFields* Area(const char* name, std::initializer_list<Attribute> attributes) {
    DefFields* area = new DefFields;
    area->SetName(name);
    for (const Attribute& a : attributes) area->AddAttribute(a.number, new DefNumField(a.name, a.type, 0));
    return area;
}

inline DefAreas* MakeStructure() {
    DefAreas* s = new DefAreas;
    s->AddArea(kAreaT, Area("T", {{1, "A", 2}, {2, "B", 2}, {3, "C", 2}, {4, "D", 1}, {5, "N", 3}, {6, "L", 5}, {7, "TXT", 4}}));
    s->AddArea(kAreaT1, Area("T1", {{1, "A", 2}, {2, "N", 3}, {3, "B", 2}}));
    s->AddArea(kAreaT2, Area("T2", {{1, "B", 2}, {2, "N", 3}}));
    s->AddArea(kAreaX, Area("X", {{1, "A", 2}}));
    return s;
}

// Writes a volume file with that structure at path (a system path).
inline void MakeVolume(const std::string& path) {
    DataBaseVolume v;
    v.CreateFile(path.c_str(), &DefaultLanguageInfo());
    uint8_t header[volume_format::kHeaderSize];
    v.ReadHeaderCheck(header);
    VirtualText text;
    DefAreas* structure = MakeStructure();
    structure->Write(text);
    structure->Release();
    v.WriteStructure(header, 0, text, nullptr, 0);
}

// A database over one such volume. Requires: a language library is bound.
inline std::unique_ptr<DataBase> OpenDatabase(const std::string& path) {
    MakeVolume(path);
    auto db = std::make_unique<DataBase>();
    db->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    return db;
}

}  // namespace sqltest
