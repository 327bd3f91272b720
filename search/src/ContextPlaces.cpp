// Phrase, NEAR and distance queries decided from the word places of a
// volume: the words of each candidate that match a query word are met again
// in the order of their word numbers by the text scan's own walk, so the
// answer is the scan's, without reading a text.
#include <algorithm>
#include <memory>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordPlaces.h"
#include "search/ContextCondition.h"
#include "TextScan.h"

namespace {

constexpr size_t kMaxMaskSamples = 64;

// One word of a field that matches the samples of mask.
struct Met {
    uint32_t field, number;
    uint64_t mask;
};

// The words of the file that match some sample, each with its samples.
std::vector<std::pair<uint32_t, uint64_t>> MatchingWords(const WordPlaces& places, ContextCondition& c,
                                                         TextScan& scan) {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    std::vector<bool> tried(places.WordCount(), false);
    auto test = [&](uint32_t id) {
        if (tried[id]) return;
        tried[id] = true;
        if (const uint64_t mask = scan.MatchMask(places.Word(id).c_str())) out.push_back({id, mask});
    };
    for (uint32_t i = 0; i < c.SampleCount(); ++i) {
        const WordSample& sample = c.Sample(i);
        const size_t prefix = std::min<size_t>(sample.PrefixLength(), strlen(sample.Text()));
        if (!prefix) {
            for (uint32_t id = 0; id < places.WordCount(); ++id) test(id);
            continue;
        }
        for (uint32_t id = places.LowerBound(sample.Text(), prefix); id < places.WordCount(); ++id) {
            if (places.Word(id).compare(0, prefix, sample.Text(), prefix) != 0) break;
            test(id);
        }
    }
    return out;
}

}  // namespace

bool ContextCondition::CheckByPlaces(DataBaseVolume* volume, const DocArray& found, DocArray& result) {
    std::unique_ptr<WordPlaces> places =
        samples.size() <= kMaxMaskSamples && volume->GetMainKey() ? WordPlaces::Open(volume) : nullptr;
    if (!places) {
        result.Union(found);
        return false;
    }
    std::vector<uint32_t> wanted(size_t(found.Count()));
    for (size_t i = 0; i < wanted.size(); ++i) wanted[i] = found.GetAt(uint32_t(i));

    TextScan scan(*this, volume);
    const std::vector<std::pair<uint32_t, uint64_t>> matching = MatchingWords(*places, *this, scan);
    std::vector<std::vector<uint8_t>> runs(matching.size());
    std::vector<WordPlaces::Cursor> cursors;
    cursors.reserve(matching.size());
    for (size_t w = 0; w < matching.size(); ++w) {
        if (!places->ReadRun(matching[w].first, runs[w])) {
            result.Union(found);  // a damaged run: nothing of the file is trusted
            return false;
        }
        cursors.emplace_back(runs[w]);
    }

    MainKeyIndex& key = *volume->GetMainKey();
    MainKeyReadLock lock(key);
    // While the volume is as the file saw it, every entry holds; else each
    // must show that its record is still the one it was made from.
    const bool current = WordPlacesStamp::Of(volume) == places->Stamp();
    DocArrayBatch batch(&result);
    bool all = true;
    std::vector<Met> met;
    std::vector<uint32_t> numbers;
    for (const uint32_t d : wanted) {
        // The words of the document that match, in the order of the scan.
        met.clear();
        bool sound = true;
        for (size_t w = 0; w < cursors.size(); ++w) {
            WordPlaces::Cursor& c = cursors[w];
            while (c.document < d) c.Next();
            for (; c.document == d; c.Next()) {
                numbers.clear();
                sound = c.Numbers(numbers) && sound;
                for (const uint32_t n : numbers) met.push_back({c.field, n, matching[w].second});
            }
        }
        std::sort(met.begin(), met.end(),
                  [](const Met& a, const Met& b) { return a.field != b.field ? a.field < b.field : a.number < b.number; });
        const WordPlaces::Document* entry = places->Find(d);
        bool known = sound && entry != nullptr, yes = false;
        try {
            if (known && !current) {
                MainKeyIndex::Entry stored{};
                known = key.FindEntry(d, stored) && stored.block == entry->block && stored.check == entry->check &&
                        WordPlacesRecordHash(volume, stored.block) == entry->hash;
            }
            // Each text field is scanned alone; the first that satisfies
            // the query decides.
            auto m = met.begin();
            for (uint32_t field = 0; known && !yes && field < entry->fields; ++field) {
                scan.Reset();
                uint8_t answer = 2;
                for (; m != met.end() && m->field == field; ++m)
                    if (answer == 2) answer = scan.Replay(m->mask, m->number);
                if (answer == 2) answer = scan.Evaluate(true);
                yes = answer == 1;
            }
        } catch (const Error&) {
            known = false;  // the check with the text meets the same fault and reports it
        }
        if (!known) all = false;
        if (yes || !known) batch.Add(d);
    }
    batch.Flush();
    return all;
}
