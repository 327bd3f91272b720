// The application's database: the one the program opens at start-up from
// its volume list (database/app/DBaseStyles.h) and keeps until it ends. Beside
// the plain database it runs the volumes' "shutdown" scripts when it goes,
// owns the process-wide script scope, serves the built-in documents of the
// resource libraries, and tells the user interface when its structure
// changed.
//
// One thread.
#pragma once

#include <cstdint>

#include "database/app/DataBase.h"

class myDataBase : public DataBase {
public:
    myDataBase() = default;
    // The built-in document of resource type 120 and that id, numbered
    // 1900000000 + id; 0 when there is none.
    int ReadVirtualDocument(Doc* document, uint32_t id) override;
    // Runs "shutdown" of every volume in set order (failures dropped); the
    // application's database also releases the script scope and the
    // database's script object, and stops being the application's database.
    ~myDataBase() override;
    // Instead of the base's: runs changed script units again, forgets the
    // searchable-areas answer, checks the user's volume once it is attached,
    // registers the areas' clipboard formats and tells an open setup dialog.
    void ClearCaches() override;

    // Whether the merged structure has an area open to searching (flag bit 0
    // clear), or any area at all in administration mode. Cached until the
    // next ClearCaches.
    bool HasSearchableAreas();

    int32_t checkingUserVolume = 0;  // 1 while the user's volume is rebuilt
    int32_t userVolumeAttached = 0;  // set: ClearCaches checks the user's volume

private:
    int32_t searchable = -1;  // cached HasSearchableAreas; -1 unknown
};

// The application's database; null before the volume list opened it and
// after it was closed.
myDataBase* AppDataBase();
// Makes database the application's database (null forgets it).
void SetAppDataBase(myDataBase* database);
// Deletes the application's database (at exit).
void CloseAppDataBase();

// HasSearchableAreas of the application's database; false without one.
bool HasSearchableAreas();
// The language block of the application's database; null without one.
LanguageSpecificInfo* CurrentLanguageInfo();
