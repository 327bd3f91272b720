// Verbs for database tests: volume files as volume setup makes them, a
// database fixture with the language library bound, and a main key kept in
// memory that stands in for the real one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "ErrorCode.h"
#include "TestFolder.h"
#include "core/DocArray.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/DataBaseVolume.h"
#include "database/DefAreas.h"
#include "database/LanguageBlock.h"
#include "database/MainKeyIndex.h"

// A structure of one area holding one attribute.
inline DefAreas* OneAttribute(uint16_t area, uint16_t attribute, uint16_t type) {
    DefAreas* structure = new DefAreas;
    DefFields* fields = new DefFields;
    fields->AddAttribute(attribute, new DefNumField("field", type, 0));
    structure->AddArea(area, fields);
    return structure;
}

// Writes a new volume file with a header, language tables, key roots and
// structure (empty when null).
inline void MakeVolumeFile(const std::string& path, const DefAreas* structure = nullptr) {
    DataBaseVolume v;
    v.CreateFile(path.c_str(), &DefaultLanguageInfo());
    uint8_t header[volume_format::kHeaderSize];
    v.ReadHeaderCheck(header);
    VirtualText text;
    if (structure) {
        structure->Write(text);
    } else {
        DefAreas* empty = new DefAreas;
        empty->Write(text);
        empty->Release();
    }
    v.WriteStructure(header, 0, text, nullptr, 0);
}

// What each volume's stand-in main key holds, by the volume's file name.
inline std::map<std::string, std::map<uint32_t, MainKeyIndex::Entry>>& StandInEntries() {
    static std::map<std::string, std::map<uint32_t, MainKeyIndex::Entry>> entries;
    return entries;
}

// A main key in memory: its entries come from StandInEntries when it is
// read-locked, as a real one refreshes from its volume.
class StandInMainKey : public MainKeyIndex {
public:
    explicit StandInMainKey(DataBaseVolume& volume) : name(FileNamePart(volume.Name())) {}
    static MainKeyIndex* Make(DataBaseVolume& volume) { return new StandInMainKey(volume); }

    void SetRootEntry(uint32_t, uint32_t) override {}
    void LockRead() override {
        if (depth++ > 0) return;
        present.Clear();
        deleted.Clear();
        for (const auto& [number, entry] : StandInEntries()[name]) {
            present.Insert(number);
            if (entry.block == kNoRecord) deleted.Insert(number);
        }
    }
    void UnlockRead() override {
        if (depth == 0) ThrowError(kErrInternal);
        --depth;
    }
    const DocArray& PresentSet() override { return present; }
    const DocArray& DeletedSet() override { return deleted; }
    bool FindEntry(uint32_t number, Entry& entry) override {
        auto& entries = StandInEntries()[name];
        auto found = entries.find(number);
        if (found == entries.end()) return false;
        entry = found->second;
        return true;
    }

    int depth = 0;  // read-lock nesting

private:
    std::string name;
    DocArray present, deleted;
};

class DataBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void TearDown() override {
        SetMainKeyFactory(nullptr);
        StandInEntries().clear();
    }

    std::string Path(const std::string& name = "v.db4") const { return folder.SystemPath(name); }
    std::string MakeVolume(const std::string& name = "v.db4", const DefAreas* structure = nullptr) const {
        MakeVolumeFile(Path(name), structure);
        return Path(name);
    }

    TestFolder folder;
};
