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

struct Met {
    uint32_t document, field, number;
    uint64_t mask;
};

// The words of the file that match some sample, each with its samples.
std::vector<std::pair<uint32_t, uint64_t>> MatchingWords(const WordPlaces& places, ContextCondition& c,
                                                         TextScan& scan) {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    const std::vector<uint32_t>& byText = places.ByText();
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
        for (size_t k = places.LowerBound(sample.Text(), prefix); k < byText.size(); ++k) {
            const std::string& word = places.Word(byText[k]);
            if (word.compare(0, prefix, sample.Text(), prefix) != 0) break;
            test(byText[k]);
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
    std::vector<Met> met;
    std::vector<WordPlaces::Place> at;
    for (const auto& [id, mask] : MatchingWords(*places, *this, scan)) {
        at.clear();
        if (!places->PlacesIn(id, wanted.data(), wanted.size(), at)) {
            result.Union(found);  // a damaged run: nothing of the file is trusted
            return false;
        }
        for (const WordPlaces::Place& p : at) met.push_back({p.document, p.field, p.number, mask});
    }
    std::sort(met.begin(), met.end(), [](const Met& a, const Met& b) {
        return a.document != b.document ? a.document < b.document
                                        : a.field != b.field ? a.field < b.field : a.number < b.number;
    });

    MainKeyIndex& key = *volume->GetMainKey();
    MainKeyReadLock lock(key);
    // While the volume is as the file saw it, every entry holds; else each
    // must show that its record is still the one it was made from.
    const bool current = WordPlacesStamp::Of(volume) == places->Stamp();
    DocArrayBatch batch(&result);
    bool all = true;
    auto next = met.begin();
    for (const uint32_t d : wanted) {
        const auto first = std::lower_bound(next, met.end(), d, [](const Met& m, uint32_t n) { return m.document < n; });
        const auto last = std::find_if(first, met.end(), [d](const Met& m) { return m.document != d; });
        next = last;
        const WordPlaces::Document* entry = places->Find(d);
        bool known = entry != nullptr, yes = false;
        try {
            if (known && !current) {
                MainKeyIndex::Entry stored{};
                known = key.FindEntry(d, stored) && stored.block == entry->block && stored.check == entry->check &&
                        WordPlacesRecordHash(volume, stored.block) == entry->hash;
            }
            // Each text field is scanned alone; the first that satisfies
            // the query decides.
            for (uint32_t field = 0; known && !yes && field < entry->fields; ++field) {
                scan.Reset();
                uint8_t answer = 2;
                for (auto m = first; m != last && answer == 2; ++m)
                    if (m->field == field) answer = scan.Replay(m->mask, m->number);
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
