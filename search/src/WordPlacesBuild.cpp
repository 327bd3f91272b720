// Writes a volume's word places from its documents as the search reads
// them: the records the main key names, their search text fields, and the
// words of each as the text scan's walk gives them.
#include <vector>

#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/documents/DocKinds.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/wordindex/WordPlaces.h"
#include "database/wordindex/WordPlacesChanges.h"
#include "docmodel/DocTextField.h"
#include "search/SearchEngine.h"

namespace {

struct Sink {
    WordPlacesWriter& writer;
    static void Word(char* word, int32_t, int, uint32_t number, void* user) {
        static_cast<Sink*>(user)->writer.AddWord(word, number);
    }
};

void BuildWordPlaces(DataBaseVolume* volume, DataBase* database) {
    MainKeyIndex* key = volume->GetMainKey();
    if (!key) ThrowError(kErrInternal);
    std::vector<MainKeyIndex::Entry> entries;
    WordPlacesStamp stamp;
    {
        MainKeyReadLock lock(*key);
        stamp = WordPlacesStamp::Of(volume);
        const DocArray present(key->PresentSet());
        for (int32_t i = 0; i < present.Count(); ++i) {
            MainKeyIndex::Entry entry{};
            if (key->FindEntry(present.GetAt(uint32_t(i)), entry) && entry.block != MainKeyIndex::kNoRecord)
                entries.push_back(entry);
        }
    }
    WordPlacesWriter writer;
    Sink sink{writer};
    FindDoc doc(database);
    for (const MainKeyIndex::Entry& entry : entries) {
        try {
            const uint64_t hash = WordPlacesRecordHash(volume, entry.block);
            DataBaseVolumeIODoc record(volume, entry.block);
            if (record.Check() != entry.check) continue;
            doc.ReadFromRecord(record);
            if (doc.Number() != entry.number) continue;
            writer.BeginDocument(entry.number, entry.block, entry.check, hash);
            // The fields the check of a document scans, in its order.
            for (TavrixField* f = doc.FindFieldOfType(kTextFieldType); f && f->TypeCode() == kTextFieldType;
                 f = doc.NextField(f)) {
                auto* text = dynamic_cast<FindDocTextField*>(f);
                if (!text) continue;
                writer.BeginField();
                uint32_t counter = 0;
                text->ForEachWord(&Sink::Word, volume, 1, &counter, 1, &sink);
            }
            writer.EndDocument();
        } catch (const Error&) {
            // Not in the file: the search checks it with its text.
            writer.DropDocument();
        }
        doc.Clear();
    }
    {
        // Changed meanwhile, or perhaps by a save that ended half-way: the
        // entries hold one by one, not as a whole.
        MainKeyReadLock lock(*key);
        if (!(WordPlacesStamp::Of(volume) == stamp) || WordPlacesChangeUnderWay(volume, stamp))
            stamp = WordPlacesStamp{};
    }
    writer.Write(WordPlacesPath(volume).c_str(), stamp);
}

}  // namespace

void RegisterWordPlacesBuilder() { SetWordPlacesBuilder(BuildWordPlaces); }
