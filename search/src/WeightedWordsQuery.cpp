// Natural-language search: look-ups, tiers, weights and ranks.
#include "search/WeightedWordsQuery.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/documents/Doc.h"
#include "database/documents/DocCaches.h"
#include "database/fields/ArrayField.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"

namespace {

constexpr int32_t kErrNoWords = 952;
constexpr int32_t kErrListTooLarge = 1753;

// The present documents of a volume; empty without a main key.
DocArray PresentOf(DataBaseVolume* volume) {
    // Copied under the lock, so the caller can go on using the set after the index is released.
    DocArray present;
    if (MainKeyIndex* key = volume->GetMainKey()) {
        MainKeyReadLock lock(*key);
        present.Assign(key->PresentSet());
    }
    return present;
}

// Binary digits needed for n: 0 gives 0, 1 gives 1, 5 gives 3 and 1000 gives 10.
uint32_t BitCount(uint32_t n) {
    uint32_t bits = 0;
    for (; n; n >>= 1) ++bits;
    return bits;
}

}  // namespace

WeightedWordsQuery::WeightedWordsQuery(DataBase* db, const DocArray* area) : database(db), areaSet(area) {}

// The samples' document sets must be complete before BuildTiers combines them, and the union of
// the tiers in result decides which documents VolumeWeights weighs and Rank orders. When no
// document is found, weights is left empty.
void WeightedWordsQuery::Evaluate(const char* text, TermWeights& weights, DataBaseYield* progress) {
    weights.Free();
    result.Clear();
    ClearPatterns();
    AddPattern(text);
    Prepare(database);
    if (SampleCount() == 0) ThrowError(kErrNoWords, 0);

    // The documents still to be looked for. Each indexed volume that is asked takes its present
    // ones out, so the loop can end early. The set only decides whether a volume is asked; the
    // area itself is applied in BuildTiers.
    DocArray allowed;
    if (areaSet) {
        allowed.Assign(*areaSet);
    } else {
        database->AllDocuments(allowed);
    }
    for (uint32_t i = 0; i < SampleCount(); ++i) {
        Sample(i).Documents().Clear();
        Sample(i).documentCount = 0;
        Sample(i).Weights().Free();
    }
    for (uint32_t v = database->VolumeCount(); v-- > 0 && allowed.Count();) {
        DataBaseVolume* volume = database->GetVolume(v);
        WordsPositions* words = WordsPositionsOf(volume);
        if (!words) continue;
        const DocArray present = PresentOf(volume);
        if (!present.Intersects(allowed)) continue;
        for (uint32_t i = 0; i < SampleCount(); ++i) {
            words->CollectDocuments(Sample(i), Sample(i).Documents(), 0, &database->Dictionaries());
            if (progress) progress->Progress(0, 0, 0);
        }
        allowed.Subtract(present);
    }
    for (uint32_t i = 0; i < SampleCount(); ++i) Sample(i).documentCount = uint32_t(Sample(i).Documents().Count());

    BuildTiers();
    if (!result.Count()) return;
    VolumeWeights(progress);
    Rank(weights);
}

// Tries combinations of words, strictest first. tierState 0 means in play, 2 set aside for now and
// 1 out for good. With A in 5 documents, B in 50 and C in 500, the rounds are ABC, AB, A, then BC,
// B, and at last C. It stops once more than kEnoughDocuments are found, the tiers are full or no
// word is left.
void WeightedWordsQuery::BuildTiers() {
    result.Clear();
    for (Tier& tier : tiers) {
        tier.words = 0;
        tier.documents.Clear();
    }
    // A word found nowhere starts out of play; left in, it would empty every intersection it took
    // part in.
    for (uint32_t i = 0; i < SampleCount(); ++i) Sample(i).tierState = Sample(i).Documents().Count() ? 0 : 1;
    DocArray everything;
    if (!areaSet) database->AllDocuments(everything);
    const DocArray& area = areaSet ? *areaSet : everything;

    uint32_t t = 0;
    while (t < kTierCount && result.Count() <= kEnoughDocuments) {
        DocArray set;
        uint16_t words = 0;
        WordSample* largest = nullptr;
        for (uint32_t i = 0; i < SampleCount(); ++i) {
            WordSample& sample = Sample(i);
            if (sample.tierState != 0) continue;
            if (words++ == 0)
                set.Assign(sample.Documents());
            else
                set.Intersect(sample.Documents());
            if (!largest || sample.Documents().Count() > largest->Documents().Count()) largest = &sample;
        }
        if (largest) {
            // The most frequent word is left out of the next round.
            largest->tierState = 2;
            set.Intersect(area);
            result.Union(set);
            // Neighbouring rounds with the same number of words share a tier, such as B alone and
            // then C alone. An empty set does not advance t, so the next round reuses the slot.
            if (t > 0 && tiers[t - 1].words == words) {
                tiers[t - 1].documents.Union(set);
            } else {
                tiers[t].words = words;
                tiers[t].documents.Assign(set);
                if (set.Count()) ++t;
            }
            continue;
        }
        // Every combination without the set-aside words was tried: they come
        // back, and the rarest of them goes for good.
        WordSample* rarest = nullptr;
        for (uint32_t i = 0; i < SampleCount(); ++i) {
            WordSample& sample = Sample(i);
            if (sample.tierState != 2) continue;
            sample.tierState = 0;
            if (!rarest || sample.Documents().Count() < rarest->Documents().Count()) rarest = &sample;
        }
        if (!rarest) break;
        rarest->tierState = 1;
    }
}

// Volumes run from last to first, and handled makes a document's weights come from one volume
// alone: the last indexed one that holds it.
void WeightedWordsQuery::VolumeWeights(DataBaseYield* progress) {
    if (result.Count() > kMostDocuments) ThrowError(kErrListTooLarge, 0);
    DocArray handled;
    for (uint32_t v = database->VolumeCount(); v-- > 0;) {
        DataBaseVolume* volume = database->GetVolume(v);
        WordsPositions* words = WordsPositionsOf(volume);
        if (!words) continue;
        DocArray part(result);
        part.Intersect(PresentOf(volume));
        part.Subtract(handled);
        if (!part.Count()) continue;
        for (uint32_t i = 0; i < SampleCount(); ++i) {
            try {
                words->CollectWeighted(Sample(i), part, Sample(i).Weights(), &database->Dictionaries());
            } catch (const Error& error) {
                // A weight array that outgrows its limit is reported like a result with too many
                // documents; other errors pass unchanged.
                if (error.Code() == kErrArray64K) ThrowError(kErrListTooLarge, 0);
                throw;
            }
            if (progress) progress->Progress(0, 0, 0);
        }
        handled.Union(part);
    }
    // Rare words weigh more: 31 less the binary digits of the word's count.
    for (uint32_t i = 0; i < SampleCount(); ++i) {
        WordSample& sample = Sample(i);
        const uint32_t count = uint32_t(sample.Documents().Count());
        // A word in 1 document gets the factor 30, one in 1000 documents 31 - 10 = 21. The count
        // covers all that the indexes gave, not just the area's documents.
        sample.Weights().Scale(count ? 31 - BitCount(count) : 0);
    }
}

void WeightedWordsQuery::Rank(TermWeights& out) {
    out.Free();
    // Holds an entry for every result document, even at weight 0; a boost finds its targets here
    // and passes over documents outside the result.
    std::unordered_map<uint32_t, uint64_t> raw;
    result.ForEach([&](uint32_t d) {
        uint64_t w = 0;
        for (uint32_t i = 0; i < SampleCount(); ++i)
            if (Sample(i).HasWeights()) w += Sample(i).Weights().Find(d);
        raw[d] = w;
    });
    auto weightOf = [&](uint32_t d) {
        auto it = raw.find(d);
        return it == raw.end() ? uint64_t(0) : it->second;
    };
    // Ascending by weight, then by number, so the best documents stand at the back.
    auto listed = [&](const DocArray& set) {
        std::vector<std::pair<uint64_t, uint32_t>> pairs;
        set.ForEach([&](uint32_t d) { pairs.emplace_back(weightOf(d), d); });
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };

    // Ranks fall from here through all tiers, so a later tier stays below an earlier one whatever
    // its weights. With 5 results and a first tier weighing 9, 9 and 4, the start is 6: both nines
    // get 6, the third gets 5, and the next tier starts at 4. At most one step down per document
    // keeps every rank above 0.
    uint32_t rank = uint32_t(result.Count()) + 1;
    DocArray handled;
    for (uint32_t t = 0; t < kTierCount; ++t) {
        // A document that meets several tiers is ranked in the first of them alone.
        DocArray set(tiers[t].documents);
        set.Subtract(handled);
        if (!set.Count()) continue;
        std::vector<std::pair<uint64_t, uint32_t>> pairs = listed(set);
        if (t == 0) {
            // Documents that the best ones cite gain weight.
            const size_t best = std::min<size_t>(pairs.size(), kLinkedBoostCount);
            for (size_t k = pairs.size() - best; k < pairs.size(); ++k) {
                // pairs is a snapshot, so q comes from the citing document's weight before any
                // boost.
                const uint64_t q = pairs[k].first / 4;
                auto boost = [&](uint32_t target) {
                    // Only result documents that already have a weight gain. A weight of 100 cited
                    // by a document weighing 80 becomes 100 + 100 + 20 = 220, and each further
                    // citation doubles it again. Documents of later tiers gain too, but only move
                    // within their tier.
                    auto it = raw.find(target);
                    if (it != raw.end() && it->second > 0) it->second += it->second + q;
                };
                try {
                    // Gives the shared document back on leaving the block, also when reading its
                    // fields throws.
                    struct Held {
                        SharedDoc* shared;
                        ~Held() { shared->Release(); }
                    } held{database->ReadShortDoc(pairs[k].second)};
                    Doc* doc = held.shared->Get();
                    for (TavrixField* f = doc->FirstField(); f; f = doc->NextField(f)) {
                        if (f->TypeCode() == kLinkFieldType) {
                            boost(f->GetValue());
                        } else if (auto* list = dynamic_cast<ArrayField*>(f)) {
                            list->Documents().ForEach(boost);
                        }
                    }
                } catch (const Error&) {
                    // A document that cannot be read cites nothing here.
                }
            }
            pairs = listed(set);
        }
        uint32_t value = rank;
        for (size_t k = pairs.size(); k-- > 0;) {
            if (k + 1 < pairs.size() && pairs[k].first < pairs[k + 1].first) --value;
            out.Add(TermWeight{pairs[k].second, value}, 0);
        }
        rank = value - 1;
        handled.Union(set);
    }
    out.Normalise();
}
