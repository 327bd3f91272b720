// A volume of one area with a name (attribute 1) and a text field, made in
// a test's folder and opened as the application's database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DataBaseFixture.h"
#include "database/app/AppDataBase.h"
#include "database/fields/FieldTypes.h"

namespace viewer_test {

inline std::unique_ptr<myDataBase> OpenTextVolume(const std::string& path, uint16_t area, uint16_t text) {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(1, new DefNumField("name", kStringFieldType, 0));
    fields->AddAttribute(text, new DefNumField("text", kTextFieldType, 0));
    structure->AddArea(area, fields);
    MakeVolumeFile(path, structure);
    structure->Release();
    auto database = std::make_unique<myDataBase>();
    database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    SetAppDataBase(database.get());
    return database;
}

}  // namespace viewer_test
