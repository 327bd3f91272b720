// Verbs for database tests: volume files as volume setup makes them and a
// database fixture with the language library bound.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "RangeLocked.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/fields/DefAreas.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"

constexpr uint32_t kDocumentLock = 0x80000000;  // a document's lock byte: this OR its number

// A structure of one area holding one attribute.
inline DefAreas* OneAttribute(uint16_t area, uint16_t attribute, uint16_t type) {
    DefAreas* structure = new DefAreas;
    DefFields* fields = new DefFields;
    fields->AddAttribute(attribute, new DefNumField("field", type, 0));
    structure->AddArea(area, fields);
    return structure;
}

// Writes a new volume file with a header, language tables, key roots (of
// the count indexed attributes) and structure (empty when null).
inline void MakeVolumeFile(const std::string& path, const DefAreas* structure = nullptr,
                           const IndexedAttribute* indexed = nullptr, uint32_t count = 0) {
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
    v.WriteStructure(header, 0, text, indexed, count);
}

class DataBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    // Every test starts without a main-key factory (a database registers one).
    void TearDown() override { SetMainKeyFactory(nullptr); }

    std::string Path(const std::string& name = "v.db4") const { return folder.SystemPath(name); }
    std::string MakeVolume(const std::string& name = "v.db4", const DefAreas* structure = nullptr) const {
        MakeVolumeFile(Path(name), structure);
        return Path(name);
    }

    TestFolder folder;
};
