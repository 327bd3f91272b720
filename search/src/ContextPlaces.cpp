// Phrase, NEAR and distance queries decided from the word places of a
// volume: the words of each candidate that match a query word are met again
// in the order of their word numbers by the text scan's own walk, so the
// answer is the scan's, without reading a text.
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/documents/DocKinds.h"
#include "database/wordindex/WordPlaces.h"
#include "database/wordindex/WordPlacesChanges.h"
#include "search/ContextCondition.h"
#include "KeptPlaces.h"
#include "SliceWorkers.h"
#include "TextScan.h"

namespace {

constexpr size_t kMaxMaskSamples = 64;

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

// The scan of one field met again from the places of its matching words:
// their numbers merged in ascending order, up to the word that decides.
// Answers 0, 1, or kUnknown where a run's numbers could not be read.
class FieldReplay {
public:
    uint8_t Run(std::vector<WordPlaces::Cursor>& cursors, const std::vector<uint32_t>& present, uint32_t document,
                uint32_t field, const std::vector<std::pair<uint32_t, uint64_t>>& matching, TextScan& scan) {
        return scan.HasSoleNear() ? Merge<true>(cursors, present, document, field, matching, scan)
                                  : Merge<false>(cursors, present, document, field, matching, scan);
    }

private:
    // sole: the query is one near operation of samples (a phrase most
    // often), whose own replay needs no evaluation.
    template <bool sole>
    uint8_t Merge(std::vector<WordPlaces::Cursor>& cursors, const std::vector<uint32_t>& present, uint32_t document,
                  uint32_t field, const std::vector<std::pair<uint32_t, uint64_t>>& matching, TextScan& scan) {
        scan.Reset();
        next.clear();
        words.clear();
        for (const uint32_t w : present) {
            WordPlaces::Cursor& c = cursors[w];
            uint32_t number;
            while (c.document == document && c.field < field) c.Next();  // past the fields scanned
            if (c.document != document || c.field != field) continue;
            if (c.NextNumber(number)) {
                next.push_back(uint64_t(number) << 32 | next.size());
                words.push_back(w);
            }
            if (c.broken) return kUnknown;
        }
        // The least number next: a few words met, so a plain look over
        // them, without branches (number above, slot below).
        uint8_t v = 2;
        while (v == 2 && !next.empty()) {
            uint64_t least = next[0];
            for (size_t k = 1; k < next.size(); ++k) least = std::min(least, next[k]);
            const uint32_t slot = uint32_t(least);
            const uint32_t w = words[slot];
            v = sole ? scan.ReplaySole(matching[w].second, uint32_t(least >> 32))
                     : scan.Replay(matching[w].second, uint32_t(least >> 32));
            uint32_t number;
            if (cursors[w].NextNumber(number)) {
                next[slot] = uint64_t(number) << 32 | slot;
            } else {
                if (cursors[w].broken) return kUnknown;
                // The last slot moves into this one.
                next[slot] = (next.back() & ~uint64_t(0xFFFFFFFF)) | slot;
                words[slot] = words.back();
                next.pop_back();
                words.pop_back();
            }
        }
        if (sole) return v == 2 ? kNo : v;
        return v == 2 ? scan.Evaluate(true) : v;
    }

    std::vector<uint64_t> next;   // per word met: its next number and its slot
    std::vector<uint32_t> words;  // per slot: the word
};

// Decides the documents [first, last) of the sorted candidates from the
// places of the matching words (their runs), one answer per document.
// confirm, when given, must accept a document's entry before it counts.
using Confirm = std::function<bool(uint32_t, const WordPlaces::Document&)>;

// Where a cursor re-enters a run at an entry: the document of the entry
// before it and its offset.
struct Spot {
    uint32_t before = 0, offset = 0;
};

// The sorted candidates' places by number, over their span of numbers: a
// number's place among them in one look-up without a branch. Made only
// where they lie close enough together (Compact), as it grows with their
// span; the memory is kept per thread for the next query, as fresh pages
// cost more than filling them.
class CandidateSet {
public:
    CandidateSet(const uint32_t* first, size_t n) : base(*first), n(n), slots(Kept()) {
        const size_t width = size_t(first[n - 1] - base) + 1;
        if (width > 64 * n + 65536) return;
        slots.assign(width, uint32_t(n));
        for (size_t i = 0; i < n; ++i) slots[first[i] - base] = uint32_t(i);
        compact = true;
        at = slots.data();
        span = width;
    }
    ~CandidateSet() {
        if (slots.capacity() > kKeptSlots) std::vector<uint32_t>().swap(slots);
    }
    CandidateSet(const CandidateSet&) = delete;
    CandidateSet& operator=(const CandidateSet&) = delete;

    bool Compact() const { return compact; }
    // The index of candidate d, or n when d is none. Requires: Compact.
    size_t Find(uint32_t d) const {
        // Read through copies of the vector's pointer and size, which the
        // caller's stores into its own memory cannot change.
        const uint32_t k = d - base;  // wraps below base
        return k < span ? at[k] : n;
    }

private:
    static constexpr size_t kKeptSlots = size_t(1) << 20;
    static std::vector<uint32_t>& Kept() {
        thread_local std::vector<uint32_t> kept;
        return kept;
    }

    uint32_t base;
    size_t n;
    bool compact = false;
    std::vector<uint32_t>& slots;
    const uint32_t* at = nullptr;
    size_t span = 0;
};

// The first entries of run w for the candidates that it holds, in their
// order; sets bit w of masks[i] for each candidate i it holds. unsound is
// lowered to the first candidate that a damaged run leaves undecided.
class WordMerge {
public:
    explicit WordMerge(const CandidateSet& set) : set(set) {}

    void Run(const WordPlaces::RunBytes& run, uint32_t w, const uint32_t* first, size_t n, uint64_t* masks,
             std::vector<Spot>& hits, size_t& unsound) {
        hits.clear();
        // Where WordPlaces::Cursor(run, *first) starts.
        Spot at;
        const auto mark = std::lower_bound(run.marks.begin(), run.marks.end(), *first,
                                           [](const std::pair<uint32_t, uint32_t>& m, uint32_t d) { return m.first < d; });
        if (mark != run.marks.begin()) at = {std::prev(mark)->first, std::prev(mark)->second};
        const Spot start = at;
        const uint32_t lastDocument = first[n - 1];
        // Marks stand every so many entries: the entries up to the last
        // candidate, about.
        const auto lastMark = std::lower_bound(mark, run.marks.end(), lastDocument,
                                               [](const std::pair<uint32_t, uint32_t>& m, uint32_t d) { return m.first < d; });
        const size_t entries = size_t(lastMark - mark + 1) * kEntriesPerMark;
        if (!set.Compact() || entries > kDenseEntries * n) {
            // Few candidates in a long run: each sought, over the marks
            // where it lies far on.
            WordPlaces::Cursor c(run, *first);
            auto step = [&] {
                at = {c.document, c.Offset()};
                c.Next();
            };
            for (size_t i = 0; i < n; ++i) {
                const uint32_t d = first[i];
                for (int k = 0; k < 8 && c.document < d; ++k) step();
                if (c.document < d) {
                    const auto far = std::lower_bound(run.marks.begin(), run.marks.end(), d,
                                                      [](const std::pair<uint32_t, uint32_t>& m, uint32_t x) {
                                                          return m.first < x;
                                                      });
                    if (far != run.marks.begin() && std::prev(far)->second >= c.Offset()) {
                        at = {std::prev(far)->first, std::prev(far)->second};
                        c.Reenter(run, at.before, at.offset);
                    }
                    while (c.document < d) step();
                }
                if (c.damaged) {
                    unsound = std::min(unsound, i);
                    return;
                }
                if (c.document == d) {
                    masks[i] |= uint64_t(1) << w;
                    hits.push_back(at);
                }
            }
            return;
        }
        // Each entry of the run up to the last candidate met once, by its
        // head: its document's candidate found without a branch (a document
        // not among them counts in the mask past the last).
        hits.resize(n + 1);
        Spot* out = hits.data();
        size_t k = 0;
        uint32_t good = start.before;  // the last document read
        const uint64_t bit = uint64_t(1) << w;
        const bool read = WordPlaces::WalkEntries(
            run, start.before, start.offset, lastDocument, [&, out, masks, bit](uint32_t d, uint32_t before, uint32_t offset) {
                // Another field's entry follows its document's first with
                // the same number: it sets the same bit again, and only the
                // first (the run's first included) is kept.
                const size_t i = set.Find(d);
                masks[i] |= bit;
                out[k] = {before, offset};
                k += size_t(i != n) & (size_t(d != before) | size_t(offset == 0));
                good = d;
            });
        hits.resize(k);
        if (!read) unsound = std::min(unsound, size_t(std::upper_bound(first, first + n, good) - first));
    }

private:
    static constexpr size_t kEntriesPerMark = 64;  // as ReadRun marks them, at most
    static constexpr size_t kDenseEntries = 16;
    const CandidateSet& set;
};

// A candidate whose document has one text field, for a query of one near
// operation alone (TextScan::HasSoleNear): its words' places read straight
// from the entries the merge found, put in ascending order and replayed;
// for two operands in order (a two-word phrase), looked over for a pair
// close enough instead. The general replay decides the same. Answers kOther where an entry is not
// of the common short form or the places are too many, for the general
// replay to decide.
class SoleFieldReplay {
public:
    static constexpr uint8_t kOther = 3;

    SoleFieldReplay(const std::vector<WordPlaces::Run>& runs, const TextScan& scan) {
        for (const WordPlaces::Run& run : runs) {
            begins.push_back(run->bytes.data());
            ends.push_back(run->bytes.data() + run->bytes.size());
        }
        pair = scan.SolePair(first, second, distance);
    }

    // words[k]'s first entry of document d is at spots[k].
    uint8_t Run(const uint32_t* words, const Spot* spots, size_t count, uint32_t d,
                const std::vector<std::pair<uint32_t, uint64_t>>& matching, TextScan& scan) {
        size_t used = 0;
        for (size_t k = 0; k < count; ++k) {
            const uint32_t w = words[k];
            from[k] = used;
            const int read = WordPlaces::ShortFirstFieldNumbers(
                begins[w] + spots[k].offset, ends[w], spots[k].before, d, kMostPlaces - used,
                [&](uint32_t number) { places[used++] = uint64_t(number) << 6 | w; });
            if (read < 0) return kOther;
        }
        from[count] = used;
        if (pair) return PairMet(words, count, matching) ? kYes : kNo;
        // A few places of a few words, each word's ascending: sorted in place.
        for (size_t k = 1; k < used; ++k) {
            const uint64_t place = places[k];
            size_t j = k;
            for (; j && places[j - 1] > place; --j) places[j] = places[j - 1];
            places[j] = place;
        }
        scan.ResetSole();
        for (size_t k = 0; k < used; ++k)
            if (scan.ReplaySole(matching[places[k] & 63].second, uint32_t(places[k] >> 6)) == kYes) return kYes;
        return kNo;
    }

private:
    // The replay of two operands in order, without it: after each place,
    // in order, it tests the last places of the first operand's samples (y)
    // and of the second's (x). That holds at some place exactly when some
    // y and x lie 0 to distance apart, x not before y: at the step of such
    // an x the last y is at least that y and at most x (or, for an equal
    // pair, at the later of the two steps).
    bool PairMet(const uint32_t* words, size_t count, const std::vector<std::pair<uint32_t, uint64_t>>& matching) {
        for (size_t a = 0; a < count; ++a) {
            if (!(matching[words[a]].second & first)) continue;
            for (size_t b = 0; b < count; ++b)
                if ((matching[words[b]].second & second) && Within(a, b)) return true;
        }
        return false;
    }

    // Whether word b's places (x) hold one 0 to distance past one of word
    // a's (y); each word's places ascend.
    bool Within(size_t a, size_t b) const {
        size_t j = from[b];
        for (size_t i = from[a]; i < from[a + 1]; ++i) {
            const uint64_t y = places[i] >> 6;
            while (j < from[b + 1] && (places[j] >> 6) < y) ++j;
            if (j == from[b + 1]) return false;
            if ((places[j] >> 6) - y <= distance) return true;
        }
        return false;
    }

    static constexpr size_t kMostPlaces = 64;
    std::vector<const uint8_t*> begins, ends;  // per word: its run's bytes
    uint64_t places[kMostPlaces];              // number above, word below
    size_t from[kMostPlaces + 1];              // per word met: where its places start
    bool pair = false;                         // the operation is two operands in order:
    uint64_t first = 0, second = 0;            // their samples
    uint32_t distance = 0;
};

// Up to 64 words: each word's run merged with the candidates first, so that
// a candidate meets only the words it holds, each at its first entry.
void DecideByWords(const WordPlaces& places, const std::vector<WordPlaces::Run>& runs,
                   const std::vector<std::pair<uint32_t, uint64_t>>& matching, const uint32_t* first,
                   const uint32_t* last, TextScan& scan, const Confirm& confirm, uint8_t* answers) {
    const size_t n = size_t(last - first);
    if (!n) return;
    std::vector<uint64_t> masks(n + 1, 0);  // the last for documents not among them
    std::vector<std::vector<Spot>> hits(runs.size());
    size_t unsound = n;  // from here on the candidates are left undecided
    const CandidateSet set(first, n);
    WordMerge merge(set);
    for (uint32_t w = 0; w < runs.size(); ++w) merge.Run(*runs[w], w, first, n, masks.data(), hits[w], unsound);
    std::vector<WordPlaces::Cursor> cursors;
    cursors.reserve(runs.size());
    for (const WordPlaces::Run& run : runs) cursors.emplace_back(*run, *first);
    std::vector<const Spot*> next(runs.size());  // per word: its next candidate's entry
    for (size_t w = 0; w < runs.size(); ++w) next[w] = hits[w].data();
    uint32_t words[64];
    Spot spots[64];
    std::vector<uint32_t> present;
    FieldReplay replay;
    SoleFieldReplay sole(runs, scan);
    const bool soleNear = scan.HasSoleNear();
    size_t tableAt = 0;
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < unsound; ++i) {
        const uint32_t d = first[i];
        if (i + kAhead < n) places.PrefetchFrom(first[i + kAhead], tableAt);
        size_t count = 0;
        for (uint64_t m = masks[i]; m; m &= m - 1) {
            const uint32_t w = uint32_t(std::countr_zero(m));
            words[count] = w;
            spots[count++] = *next[w]++;
        }
        const WordPlaces::Document* entry = places.FindFrom(d, tableAt);
        uint8_t answer = kUnknown;
        try {
            if (entry && (!confirm || confirm(d, *entry))) {
                answer = soleNear && entry->fields == 1 ? sole.Run(words, spots, count, d, matching, scan)
                                                        : SoleFieldReplay::kOther;
                if (answer == SoleFieldReplay::kOther) {
                    present.clear();
                    for (size_t k = 0; k < count; ++k) {
                        cursors[words[k]].Reenter(*runs[words[k]], spots[k].before, spots[k].offset);
                        present.push_back(words[k]);
                    }
                    // Each text field is scanned alone; the first that
                    // satisfies the query decides.
                    answer = kNo;
                    for (uint32_t field = 0; answer == kNo && field < entry->fields; ++field)
                        answer = replay.Run(cursors, present, d, field, matching, scan);
                }
            }
        } catch (const Error&) {
            answer = kUnknown;  // the check with the text meets the same fault and reports it
        }
        answers[i] = answer;
    }
    std::fill(answers + unsound, answers + n, kUnknown);
}

// As DecideByWords, for more words than a mask holds (a mask query's).
void DecideByHeap(const WordPlaces& places, const std::vector<WordPlaces::Run>& runs,
            const std::vector<std::pair<uint32_t, uint64_t>>& matching, const uint32_t* first, const uint32_t* last,
            TextScan& scan, const Confirm& confirm, uint8_t* answers) {
    if (first == last) return;
    std::vector<WordPlaces::Cursor> cursors;
    cursors.reserve(runs.size());
    for (const WordPlaces::Run& run : runs) cursors.emplace_back(*run, *first);
    // The words of each document that match: the cursors wait in a heap by
    // the document each stands at (document above, word below), so that a
    // document meets only the words it holds.
    std::vector<uint64_t> waiting;
    const auto later = std::greater<uint64_t>();
    auto wait = [&](uint32_t w) {
        if (cursors[w].document == WordPlaces::Cursor::kEnd) return;
        waiting.push_back(uint64_t(cursors[w].document) << 32 | w);
        std::push_heap(waiting.begin(), waiting.end(), later);
    };
    std::vector<uint32_t> present;
    bool sound = true;
    // Moves cursor w on to document d; answers whether it holds d.
    auto reach = [&](uint32_t w, uint32_t d) {
        WordPlaces::Cursor& c = cursors[w];
        if (c.document < d) c.SkipTo(d, *runs[w]);
        sound = sound && !c.damaged;
        return c.document == d;
    };
    auto collect = [&](uint32_t d) {
        // Those of the document before wait again.
        for (const uint32_t w : present) wait(w);
        present.clear();
        while (!waiting.empty() && uint32_t(waiting.front() >> 32) <= d) {
            std::pop_heap(waiting.begin(), waiting.end(), later);
            const uint32_t w = uint32_t(waiting.back());
            waiting.pop_back();
            if (reach(w, d)) {
                present.push_back(w);
            } else {
                wait(w);
            }
        }
    };
    for (uint32_t w = 0; w < cursors.size(); ++w) wait(w);
    FieldReplay replay;
    size_t tableAt = 0;
    constexpr ptrdiff_t kAhead = 8;
    for (const uint32_t* d = first; d != last; ++d) {
        if (last - d > kAhead) places.PrefetchFrom(d[kAhead], tableAt);
        collect(*d);
        const WordPlaces::Document* entry = places.FindFrom(*d, tableAt);
        uint8_t answer = kUnknown;
        try {
            if (sound && entry && (!confirm || confirm(*d, *entry))) {
                // Each text field is scanned alone; the first that
                // satisfies the query decides.
                answer = kNo;
                for (uint32_t field = 0; answer == kNo && field < entry->fields; ++field)
                    answer = replay.Run(cursors, present, *d, field, matching, scan);
            }
        } catch (const Error&) {
            answer = kUnknown;  // the check with the text meets the same fault and reports it
        }
        answers[d - first] = answer;
    }
}

// Decides the sorted candidates in slices on several threads when there
// are many, each slice with its own walk and cursors; confirm must then be
// safe to call from any thread.
void DecideAll(ContextCondition& condition, const LanguageSpecificInfo* language, const WordPlaces& places,
               const std::vector<WordPlaces::Run>& runs, const std::vector<std::pair<uint32_t, uint64_t>>& matching,
               const std::vector<uint32_t>& wanted, const Confirm& confirm, bool parallel,
               std::vector<uint8_t>& answers) {
    // Threads pay off only for many candidates: on a busy machine a thread
    // may wait for a core longer than a few thousand candidates take. More
    // slices than threads, so that a thread the machine holds back holds
    // back little.
    constexpr size_t kLeastSlice = 1024, kLeastToSlice = 16384;
    const size_t slices = parallel && wanted.size() >= kLeastToSlice
                              ? std::min(4 * SliceThreads(), wanted.size() / kLeastSlice)
                              : 1;
    RunSlices(slices, [&](size_t k) {
        const size_t from = wanted.size() * k / slices, to = wanted.size() * (k + 1) / slices;
        TextScan scan(condition, language, TextScan::OwnState{});
        const uint32_t* first = wanted.data() + from;
        const uint32_t* last = wanted.data() + to;
        if (runs.size() <= 64) {
            DecideByWords(places, runs, matching, first, last, scan, confirm, answers.data() + from);
        } else {
            DecideByHeap(places, runs, matching, first, last, scan, confirm, answers.data() + from);
        }
    });
}

// One document decided from its kept places: as FieldReplay, each text
// field alone, its matching words met in the order of their numbers.
class KeptReplay {
public:
    uint8_t Run(const KeptDocumentPlaces& kept, ContextCondition& c, TextScan& scan) {
        tried.assign(kept.WordCount(), 0);
        met.clear();
        auto test = [&](uint32_t w) {
            if (tried[w]) return;
            tried[w] = 1;
            if (const uint64_t mask = scan.MatchMask(kept.Word(w)))
                for (uint32_t p = kept.placeAt[w]; p < kept.placeAt[w + 1]; ++p) met.push_back({kept.places[p], mask});
        };
        for (uint32_t i = 0; i < c.SampleCount(); ++i) {
            const WordSample& sample = c.Sample(i);
            const size_t prefix = std::min<size_t>(sample.PrefixLength(), strlen(sample.Text()));
            const std::string_view start(sample.Text(), prefix);
            uint32_t low = 0, high = kept.WordCount();
            while (low < high) {
                const uint32_t mid = (low + high) / 2;
                if (kept.WordView(mid) < start) {
                    low = mid + 1;
                } else {
                    high = mid;
                }
            }
            for (uint32_t w = prefix ? low : 0; w < kept.WordCount(); ++w) {
                if (prefix && kept.WordView(w).substr(0, prefix) != start) break;
                test(w);
            }
        }
        std::sort(met.begin(), met.end());
        size_t at = 0;
        uint8_t answer = kNo;
        for (uint32_t field = 0; answer == kNo && field < kept.fields; ++field) {
            scan.Reset();
            uint8_t v = 2;
            for (; at < met.size() && uint32_t(met[at].first >> 32) == field; ++at)
                if (v == 2) v = scan.Replay(met[at].second, uint32_t(met[at].first));
            answer = v == 2 ? scan.Evaluate(true) : v;
        }
        return answer;
    }

private:
    std::vector<uint8_t> tried;                      // per word of the document
    std::vector<std::pair<uint64_t, uint64_t>> met;  // place (field, number) and samples
};

}  // namespace

void ContextCondition::CheckLeftByKeptPlaces(DataBaseVolume* volume, const WordPlacesStamp& now, int underWay,
                                             const std::vector<uint32_t>& wanted, std::vector<uint8_t>& answers) {
    MainKeyIndex* key = volume->GetMainKey();
    if (!database || !key || std::find(answers.begin(), answers.end(), kUnknown) == answers.end()) return;
    KeptPlaces kept(database, volume, now, underWay >= 0 ? underWay != 0 : WordPlacesChangeUnderWay(volume, now));
    TextScan scan(*this, volume, TextScan::OwnState{});
    KeptReplay replay;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (answers[i] != kUnknown) continue;
        try {
            MainKeyIndex::Entry stored{};
            if (!key->FindEntry(wanted[i], stored) || stored.block == MainKeyIndex::kNoRecord) continue;
            if (const auto places = kept.Of(wanted[i], stored.block, stored.check))
                answers[i] = replay.Run(*places, *this, scan);
        } catch (const Error&) {
            // Left to the text, whose check meets the fault and reports it.
        }
    }
}

void ContextCondition::CheckLeftWithTexts(DataBaseVolume* volume, const std::vector<uint32_t>& wanted,
                                          std::vector<uint8_t>& answers) {
    // Those left (their records unreadable as places) are read here, so
    // that the others need not be: the search would check them all.
    if (!database) return;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (answers[i] != kUnknown) continue;
        try {
            FindDoc doc(database);
            doc.Read(wanted[i]);
            answers[i] = MatchDocument(volume, doc) ? kYes : kNo;
        } catch (const Error&) {
            return;  // the search's own check meets the fault and reports it
        }
    }
}

bool ContextCondition::CheckByPlaces(DataBaseVolume* volume, const DocArray& found, DocArray& result) {
    std::unique_ptr<WordPlaces> places =
        samples.size() <= kMaxMaskSamples && volume->GetMainKey() ? WordPlaces::Open(volume) : nullptr;
    if (!places) {
        result.Union(found);
        return false;
    }
    std::vector<uint32_t> wanted;
    wanted.reserve(size_t(found.Count()));
    found.ForEach([&](uint32_t d) { wanted.push_back(d); });

    TextScan scan(*this, volume, TextScan::OwnState{});
    const std::vector<std::pair<uint32_t, uint64_t>> matching = MatchingWords(*places, *this, scan);
    std::vector<WordPlaces::Run> runs(matching.size());
    for (size_t w = 0; w < matching.size(); ++w) {
        if (!(runs[w] = places->ReadRun(matching[w].first))) {
            result.Union(found);  // a damaged run: nothing of the file is trusted
            return false;
        }
    }

    MainKeyIndex& key = *volume->GetMainKey();
    MainKeyReadLock lock(key);
    std::vector<uint8_t> answers(wanted.size(), kUnknown);
    // The documents the list of changes names are left to their texts (a
    // change under way included: its stamp may not show yet); without a
    // list every entry holds while the volume is as the file saw it; else
    // each must show that its record is still the one it was made from.
    const WordPlacesStamp now = WordPlacesStamp::Of(volume);
    std::vector<uint32_t> changed;
    bool listUnderWay = false;
    const int changes = ReadWordPlacesChanges(volume, places->Identity(), now, changed, &listUnderWay);
    Confirm confirm;
    // The record check reads the volume, which one thread reads at a time.
    bool parallel = true;
    if (changes == kChangesKnown && !changed.empty()) {
        // The changed ones are passed over by the places' walk, and go
        // straight to the places kept of them.
        std::vector<uint32_t> placed;
        placed.reserve(wanted.size());
        std::set_difference(wanted.begin(), wanted.end(), changed.begin(), changed.end(), std::back_inserter(placed));
        std::vector<uint8_t> placedAnswers(placed.size(), kUnknown);
        DecideAll(*this, volume, *places, runs, matching, placed, nullptr, true, placedAnswers);
        for (size_t i = 0, p = 0; i < wanted.size() && p < placed.size(); ++i)
            if (wanted[i] == placed[p]) answers[i] = placedAnswers[p++];
    } else if (changes == kChangesUnknown || !(now == places->Stamp())) {
        confirm = [&](uint32_t d, const WordPlaces::Document& entry) {
            MainKeyIndex::Entry stored{};
            return key.FindEntry(d, stored) && stored.block == entry.block && stored.check == entry.check &&
                   WordPlacesRecordHash(volume, stored.block) == entry.hash;
        };
        parallel = false;
    }
    if (changes != kChangesKnown || changed.empty())
        DecideAll(*this, volume, *places, runs, matching, wanted, confirm, parallel, answers);
    CheckLeftByKeptPlaces(volume, now, changes == kChangesKnown ? int(listUnderWay) : -1, wanted, answers);
    CheckLeftWithTexts(volume, wanted, answers);
    DocArrayBatch batch(&result);
    bool all = true;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (answers[i] == kUnknown) all = false;
        if (answers[i] != kNo) batch.Add(wanted[i]);
    }
    batch.Flush();
    return all;
}
