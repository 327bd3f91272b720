// KeptPlaces: word places of single documents kept in memory where the places file beside a volume cannot answer
// for them.
#include "KeptPlaces.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "database/app/DataBase.h"
#include "database/documents/DocKinds.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/wordindex/WordPlaces.h"
#include "docmodel/DocTextField.h"

namespace {

// The words of one document as the places builder's walk gives them.
struct Walked {
    struct Word {
        uint32_t at, length;
        uint64_t place;  // field above, word number below
    };
    std::string text;
    std::vector<Word> words;
    uint32_t field = 0;

    // The trim the text scan makes of each word.
    static void Sink(char* word, int32_t, int, uint32_t number, void* user) {
        auto& w = *static_cast<Walked*>(user);
        size_t n = strlen(word);
        if (n && (*word == '\\' || *word == '/')) ++word, --n;
        if (n && (word[n - 1] == '\\' || word[n - 1] == '/')) --n;
        if (!n) return;
        w.words.push_back({uint32_t(w.text.size()), uint32_t(n), uint64_t(w.field - 1) << 32 | number});
        w.text.append(word, n);
    }
};

std::shared_ptr<KeptDocumentPlaces> Make(DataBase* database, DataBaseVolume* volume, uint32_t number,
                                         uint32_t block, uint16_t check, uint64_t hash) {
    DataBaseVolumeIODoc record(volume, block);
    if (record.Check() != check) return nullptr;
    FindDoc doc(database);
    doc.ReadFromRecord(record);
    if (doc.Number() != number) return nullptr;
    Walked walked;
    // The fields the check of a document scans, in its order.
    for (TavrixField* f = doc.FindFieldOfType(kTextFieldType); f && f->TypeCode() == kTextFieldType;
         f = doc.NextField(f)) {
        auto* text = dynamic_cast<FindDocTextField*>(f);
        if (!text) continue;
        ++walked.field;
        uint32_t counter = 0;
        text->ForEachWord(&Walked::Sink, volume, 1, &counter, 1, &walked);
    }
    auto view = [&](const Walked::Word& w) { return std::string_view(walked.text.data() + w.at, w.length); };
    std::sort(walked.words.begin(), walked.words.end(), [&](const Walked::Word& a, const Walked::Word& b) {
        const int order = view(a).compare(view(b));
        return order ? order < 0 : a.place < b.place;
    });
    auto kept = std::make_shared<KeptDocumentPlaces>();
    kept->block = block;
    kept->check = check;
    kept->hash = hash;
    kept->fields = walked.field;
    kept->places.reserve(walked.words.size());
    for (size_t i = 0; i < walked.words.size(); ++i) {
        if (i == 0 || view(walked.words[i]) != view(walked.words[i - 1])) {
            kept->wordAt.push_back(uint32_t(kept->text.size()));
            kept->placeAt.push_back(uint32_t(kept->places.size()));
            kept->text.append(view(walked.words[i]));
            kept->text.push_back(0);
        }
        kept->places.push_back(walked.words[i].place);
    }
    kept->wordAt.push_back(uint32_t(kept->text.size()));
    kept->placeAt.push_back(uint32_t(kept->places.size()));
    kept->text.shrink_to_fit();
    kept->wordAt.shrink_to_fit();
    kept->placeAt.shrink_to_fit();
    return kept;
}

}  // namespace

struct KeptPlaces::Volume {
    struct Entry {
        std::shared_ptr<const KeptDocumentPlaces> places;
        bool seen = false;  // its record at seenAt
        WordPlacesStamp seenAt;
    };
    std::unordered_map<uint32_t, std::list<std::pair<Volume*, uint32_t>>::iterator> order;  // per number
    std::unordered_map<uint32_t, Entry> entries;
};

namespace {

// The entries of every volume, least lately used first out, each with the
// volume's state when its record was last seen to be the one it was made
// from.
class Store {
public:
    static constexpr size_t kBudget = size_t(16) << 20;  // bytes
    using Entry = KeptPlaces::Volume::Entry;

    std::mutex guard;

    // The volumes met stay: a process opens few.
    KeptPlaces::Volume* VolumeOf(const char* name, uint64_t languageHash) {
        std::lock_guard<std::mutex> lock(guard);
        return &volumes[{name, languageHash}];
    }
    Entry Find(KeptPlaces::Volume* volume, uint32_t number) {
        std::lock_guard<std::mutex> lock(guard);
        const auto found = volume->order.find(number);
        if (found == volume->order.end()) return {};
        order.splice(order.end(), order, found->second);
        return volume->entries[number];
    }
    void Keep(KeptPlaces::Volume* volume, uint32_t number, const Entry& entry) {
        const size_t size = entry.places->Bytes();
        if (size > kBudget / 8) return;
        std::lock_guard<std::mutex> lock(guard);
        Forget(volume, number);
        order.emplace_back(volume, number);
        volume->order[number] = std::prev(order.end());
        volume->entries[number] = entry;
        held += size;
        while (held > kBudget) Forget(order.front().first, order.front().second);
    }

private:
    void Forget(KeptPlaces::Volume* volume, uint32_t number) {
        const auto found = volume->order.find(number);
        if (found == volume->order.end()) return;
        held -= volume->entries[number].places->Bytes();
        order.erase(found->second);
        volume->order.erase(found);
        volume->entries.erase(number);
    }

    std::map<std::pair<std::string, uint64_t>, KeptPlaces::Volume> volumes;  // by file and language tables
    std::list<std::pair<KeptPlaces::Volume*, uint32_t>> order;
    size_t held = 0;
};

Store& TheStore() {
    static Store store;
    return store;
}

}  // namespace

KeptPlaces::KeptPlaces(DataBase* database, DataBaseVolume* volume, const WordPlacesStamp& now, bool changeUnderWay)
    : database(database),
      volume(volume),
      now(now),
      changeUnderWay(changeUnderWay),
      kept(TheStore().VolumeOf(volume->Name(), now.languageHash)) {}

std::shared_ptr<const KeptDocumentPlaces> KeptPlaces::Of(uint32_t number, uint32_t block, uint16_t check) {
    const Volume::Entry found = TheStore().Find(kept, number);
    const bool same = found.places && found.places->block == block && found.places->check == check;
    // No commit since the record was last seen (the main key's root and
    // change count as then), and none begun: still the same record.
    if (same && found.seen && !changeUnderWay && found.seenAt == now) return found.places;
    const uint64_t hash = WordPlacesRecordHash(volume, block);
    std::shared_ptr<const KeptDocumentPlaces> places =
        same && found.places->hash == hash ? found.places : Make(database, volume, number, block, check, hash);
    if (places) TheStore().Keep(kept, number, {places, !changeUnderWay, now});
    return places;
}
