// Phrase, NEAR and distance queries decided from the word places of a
// volume: the words of each candidate that match a query word are met again
// in the order of their word numbers by the text scan's own walk, so the
// answer is the scan's, without reading a text.
#include <algorithm>
#include <bit>
#include <functional>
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

// One word of a document that matches some samples, as one sortable key:
// its field, its word number, and which matching word it is.
constexpr unsigned kMetNumberShift = 24;
constexpr uint64_t kMetWordMask = (uint64_t(1) << kMetNumberShift) - 1;
constexpr size_t kMaxMatchingWords = size_t(kMetWordMask);

// Puts the met words of a document in the order of the scan. A word number
// stands once in a field, so those of one field are sorted through a bit
// set over the numbers, in time linear in the words met and the field's length.
class MetOrder {
public:
    void Sort(std::vector<uint64_t>& met) {
        uint64_t fields = 0, highest = 0;
        for (const uint64_t key : met) {
            fields |= key ^ met.front();
            highest = std::max(highest, key);
        }
        const uint32_t top = uint32_t(highest >> kMetNumberShift);
        if (fields >> 56 || met.size() < 16 || top / 64 > met.size() * 8) {
            std::sort(met.begin(), met.end());
            return;
        }
        const uint64_t field = met.front() & ~((uint64_t(1) << 56) - 1);
        if (bits.size() < size_t(top / 64) + 1) bits.resize(size_t(top / 64) + 1, 0);
        if (words.size() < size_t(top) + 1) words.resize(size_t(top) + 1);
        for (const uint64_t key : met) {
            const uint32_t number = uint32_t(key >> kMetNumberShift);
            bits[number / 64] |= uint64_t(1) << (number % 64);
            words[number] = uint32_t(key & kMetWordMask);
        }
        size_t out = 0;
        for (uint32_t i = 0; i <= top / 64; ++i) {
            for (uint64_t b = bits[i]; b; b &= b - 1) {
                const uint32_t number = i * 64 + uint32_t(std::countr_zero(b));
                met[out++] = field | (uint64_t(number) << kMetNumberShift) | words[number];
            }
            bits[i] = 0;
        }
        met.resize(out);  // a number met twice is one word
    }

private:
    std::vector<uint64_t> bits;   // all zero between sorts
    std::vector<uint32_t> words;  // per word number: the matching word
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

constexpr uint8_t kNo = 0, kYes = 1, kUnknown = 2;

// Decides the documents [first, last) of the sorted candidates from the
// places of the matching words (their runs), one answer per document.
// confirm, when given, must accept a document's entry before it counts.
void Decide(const WordPlaces& places, const std::vector<std::vector<uint8_t>>& runs,
            const std::vector<std::pair<uint32_t, uint64_t>>& matching, const uint32_t* first, const uint32_t* last,
            TextScan& scan, const std::function<bool(uint32_t, const WordPlaces::Document&)>& confirm,
            uint8_t* answers) {
    std::vector<WordPlaces::Cursor> cursors;
    cursors.reserve(runs.size());
    for (const std::vector<uint8_t>& run : runs) cursors.emplace_back(run);
    std::vector<uint64_t> met;
    MetOrder order;
    size_t tableAt = 0;
    for (const uint32_t* d = first; d != last; ++d) {
        // The words of the document that match, in the order of the scan.
        met.clear();
        bool sound = true;
        size_t runsMet = 0;
        for (size_t w = 0; w < cursors.size(); ++w) {
            WordPlaces::Cursor& c = cursors[w];
            while (c.document < *d) c.Next();
            const size_t before = met.size();
            for (; c.document == *d; c.Next())
                sound = c.Keys(met, (uint64_t(c.field) << 56) | w, kMetNumberShift) && sound;
            sound = sound && !c.damaged;
            if (met.size() > before) ++runsMet;
        }
        // Each word's places ascend already: one word's need no sort.
        if (runsMet > 1) order.Sort(met);
        const WordPlaces::Document* entry = places.FindFrom(*d, tableAt);
        uint8_t answer = kUnknown;
        try {
            if (sound && entry && (!confirm || confirm(*d, *entry))) {
                // Each text field is scanned alone; the first that
                // satisfies the query decides.
                answer = kNo;
                auto m = met.begin();
                for (uint32_t field = 0; answer == kNo && field < entry->fields; ++field) {
                    scan.Reset();
                    uint8_t v = 2;
                    for (; m != met.end() && uint32_t(*m >> 56) == field; ++m)
                        if (v == 2)
                            v = scan.Replay(matching[size_t(*m & kMetWordMask)].second,
                                            uint32_t(*m >> kMetNumberShift));
                    if (v == 2) v = scan.Evaluate(true);
                    if (v == 1) answer = kYes;
                }
            }
        } catch (const Error&) {
            answer = kUnknown;  // the check with the text meets the same fault and reports it
        }
        answers[d - first] = answer;
    }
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

    TextScan scan(*this, volume, TextScan::OwnState{});
    const std::vector<std::pair<uint32_t, uint64_t>> matching = MatchingWords(*places, *this, scan);
    if (matching.size() > kMaxMatchingWords) {
        result.Union(found);
        return false;
    }
    std::vector<std::vector<uint8_t>> runs(matching.size());
    for (size_t w = 0; w < matching.size(); ++w) {
        if (!places->ReadRun(matching[w].first, runs[w])) {
            result.Union(found);  // a damaged run: nothing of the file is trusted
            return false;
        }
    }

    MainKeyIndex& key = *volume->GetMainKey();
    MainKeyReadLock lock(key);
    std::vector<uint8_t> answers(wanted.size(), kUnknown);
    // While the volume is as the file saw it every entry holds; else each
    // must show that its record is still the one it was made from.
    std::function<bool(uint32_t, const WordPlaces::Document&)> confirm;
    if (!(WordPlacesStamp::Of(volume) == places->Stamp())) {
        confirm = [&](uint32_t d, const WordPlaces::Document& entry) {
            MainKeyIndex::Entry stored{};
            return key.FindEntry(d, stored) && stored.block == entry.block && stored.check == entry.check &&
                   WordPlacesRecordHash(volume, stored.block) == entry.hash;
        };
    }
    Decide(*places, runs, matching, wanted.data(), wanted.data() + wanted.size(), scan, confirm, answers.data());
    DocArrayBatch batch(&result);
    bool all = true;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (answers[i] == kUnknown) all = false;
        if (answers[i] != kNo) batch.Add(wanted[i]);
    }
    batch.Flush();
    return all;
}
