// FindByPrefix: type-ahead in document lists, the first document of a set in name order whose name begins with what
// was typed.
#include "search/FindByPrefix.h"

#include <cstring>
#include <string>
#include <vector>

#include "SortValues.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKeyIndex.h"
#include "database/keys/StringKey.h"
#include "database/volume/DataBaseVolume.h"

namespace {

// The key forms of the document's names; none when it cannot be read.
std::vector<std::string> NameKeys(DataBase& database, uint32_t number) {
    std::vector<std::string> keys;
    Doc document(&database);
    try {
        document.ReadShortData(number, 1);
    } catch (const Error& e) {
        // A document without a record simply has no names, so the search goes on with the others;
        // other errors pass to the caller.
        if (e.Code() == kErrRecordNotFound) return keys;
        throw;
    }
    // Takes the run of name fields that stand together, and the first field of another kind ends
    // it.
    for (TavrixField* f = document.FindField(kStringFieldType, kNameField);
         f && f->TypeCode() == kStringFieldType && f->FieldNumber() == kNameField; f = document.NextField(f)) {
        uint8_t key[kFieldKeySize + 1] = {};
        try {
            if (!f->FormatKey(key, database.GetLanguageInfo())) continue;
        } catch (const Error& e) {
            // A name too large for a key is left out, while the document's other names still
            // count.
            if (e.Code() != kErrTooLarge) throw;
            continue;
        }
        keys.emplace_back(reinterpret_cast<const char*>(key));
    }
    return keys;
}

// Typed text is put through MakeStringKey so that it can be compared byte by byte with the keys of
// names.
std::string Upper(const char* text, const LanguageSpecificInfo* language) {
    uint8_t key[kFieldKeySize + 1] = {};
    MakeStringKey(text, key, language);
    return reinterpret_cast<const char*>(key);
}

// A text shorter than the prefix does not match, and an empty prefix matches every text.
bool BeginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Leaves by exception, so the locks held by the search are released on the way out.
void Ask(DataBaseYield* monitor) {
    if (monitor && monitor->KeyPressed()) throw UserInterrupted();
}

}  // namespace

// Returns the first matching document in name order, or with start given, the next one after it; 0
// means none. A small set is read document by document, a larger one is looked up in the name
// indexes of the volumes.
uint32_t FindByPrefix(DataBase& database, const char* typed, uint16_t area, const DocArray* set, uint32_t start,
                      DataBaseYield* monitor) {
    if (!set || set->Count() == 0 || !typed) return 0;
    std::string startName;
    bool hasStart = false;
    if (start) {
        // The first name of start marks the place to go on from. If it has no readable name, the
        // search runs as if no start were given.
        const std::vector<std::string> names = NameKeys(database, start);
        if (!names.empty()) {
            startName = names.front();
            hasStart = true;
        }
    }
    std::string best;
    uint32_t found = 0;

    if (set->Count() <= kFindByPrefixReadLimit) {
        const std::string prefix = Upper(typed, database.GetLanguageInfo());
        for (int32_t i = 0; i < set->Count(); ++i) {
            const uint32_t number = set->GetAt(uint32_t(i));
            for (const std::string& name : NameKeys(database, number)) {
                if (!BeginsWith(name, prefix)) continue;
                if (hasStart && name <= startName) continue;
                // Keeps the lowest name so far; on equal names the document met first stays. With
                // "AN" typed, ANDY wins over ANNA, and with start at ANDY the answer is ANNA.
                if (found && name >= best) continue;
                best = name;
                found = number;
            }
            Ask(monitor);
        }
        return found;
    }

    DocArray later;  // held by the volumes after the one at hand
    std::vector<uint8_t> key;
    // Goes from the last volume to the first, so that a document present in several counts only in
    // the last of them. If 7 is in volumes 0 and 2, it is searched in 2 and subtracted from held
    // at 0.
    for (uint32_t v = database.VolumeCount(); v-- > 0;) {
        DataBaseVolume* volume = database.GetVolume(v);
        MainKeyIndex* mainKey = volume->GetMainKey();
        if (!mainKey) continue;
        DocArray held(*set);
        {
            MainKeyReadLock lock(*mainKey);
            held.Intersect(mainKey->PresentSet());
            held.Subtract(later);
            later.Union(mainKey->PresentSet());
        }
        if (held.Count() == 0 || !volume->Structure()) continue;
        // Made anew for each volume, because the volume supplies the language rules for the key.
        const std::string prefix = Upper(typed, volume);
        DefAreas* structure = volume->Structure();
        for (uint32_t a = 0; a < structure->Count(); ++a) {
            const uint16_t areaNumber = structure->NumberAt(a);
            // 0xFFFF stands for every area.
            if (area != 0xFFFF && areaNumber != area) continue;
            BTree* tree = volume->FindIndex(areaNumber, kNameField);
            if (!tree || !dynamic_cast<StringKey*>(tree)) continue;
            BTreeReadLock lock(tree);
            key.assign(tree->KeySize() + 8, 0);
            tree->MakeKey(key.data(), typed, 0);
            for (int more = tree->Find(key.data(), 1); more; more = tree->Next(key.data(), nullptr, 0)) {
                uint16_t length;
                memcpy(&length, key.data(), 2);
                // The key carries its text length in the first two bytes; the text has no closing
                // 0 to rely on.
                const std::string text(reinterpret_cast<const char*>(key.data() + VarSizeKey::kTextOffset), length);
                const uint32_t document = tree->SplitKey(key.data(), nullptr);
                // Keys come in order, so the first one without the prefix ends this tree.
                if (!BeginsWith(text, prefix)) break;
                Ask(monitor);
                // Documents of the same name are told apart by number, so repeated calls can step
                // through them: after ANNA 12 comes ANNA 15, but not ANNA 9.
                const bool after = !hasStart || text > startName || (text == startName && document > start);
                if (after && held.Contains(document)) {
                    if (!found || text < best) {
                        best = text;
                        found = document;
                    }
                    // The first acceptable key is the lowest of this tree, so no later key can
                    // improve on it. Other trees still compare with best.
                    break;
                }
            }
        }
    }
    return found;
}
