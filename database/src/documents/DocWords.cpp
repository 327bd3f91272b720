// The one place where documents meet the word index.
#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/fields/Fields.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordTempIndex.h"

// Gathers the words of a document's stored fields between BeginDocument and EndDocument of the
// volume's word index, and does nothing when there is no volume or its index is no WordTempIndex.
void Fields::IndexWords(DataBaseVolume* volume, int add, DataBase* database) {
    IndexWordsInto(volume, add, database, wordValues);
}

void Fields::IndexWordsInto(DataBaseVolume* volume, int add, DataBase* database, DocWordValues& table) {
    auto* words = volume ? dynamic_cast<WordTempIndex*>(volume->WordIndex()) : nullptr;
    if (!words) return;
    // An add keeps what the table already holds; any other call starts from an empty one.
    if (!add) table.Clear();
    words->BeginDocument(table);
    try {
        for (uint32_t i = 0; i < fields.Count(); ++i) {
            TavrixField* field = fields[i].field;
            if (field->IsStored()) field->AddWordsToVolumeIndex(volume, add, database);
        }
    } catch (...) {
        words->LeaveDocument();
        throw;
    }
    words->EndDocument(add, number);
}
