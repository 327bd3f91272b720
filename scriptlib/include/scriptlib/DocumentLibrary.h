// The one start-up call of the script document library, and the copying of
// documents between volumes that "Create" uses.
//
// The library is a static archive, which leaves registration objects that
// nothing references out of the link; InitDocumentLibrary references its
// classes and fills the registrations that the database and the script
// engine call: the application database's script object
// (createDataBaseObject, deleteDataBaseObject), its volume scripts with a
// "Volume" this-object (runVolumeScript, in place of the script library's
// plainer one), the Application's "DataBase" member (makeDataBase,
// databaseOf) and the "Document" object of document code and of the
// Application (makeDocument, documentOf). Call it after InitScriptLibrary.
#pragma once

#include <cstdint>

class DataBase;
class DataBaseVolume;

// Registers everything above; calling it again changes nothing.
void InitDocumentLibrary();

// Copies the documents of area listed in source's index of attribute 1 (and,
// with linkAttribute, the documents their link fields of that number point
// to) from source into target, each saved with a lock; a document that
// fails is skipped. Answers the first document copied, 0 for none.
using CopyVolumeDocsFunc = uint32_t (*)(DataBaseVolume& target, DataBaseVolume& source, uint16_t area,
                                        uint16_t linkAttribute, DataBase& database);
// Registers the copy of the administration library; null puts back the
// library's own. Answers the one replaced.
CopyVolumeDocsFunc SetCopyVolumeDocsByKey(CopyVolumeDocsFunc copy);
uint32_t CopyVolumeDocsByKey(DataBaseVolume& target, DataBaseVolume& source, uint16_t area, uint16_t linkAttribute,
                             DataBase& database);
