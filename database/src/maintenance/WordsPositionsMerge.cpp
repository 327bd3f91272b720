// Merging an update volume's word index into a volume's.
#include <cstring>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/DataBaseYield.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordsPositions.h"
#include "maintenance/IndexBuilder.h"
#include "maintenance/TreeMerge.h"

using namespace word_keys;

namespace {

// Steps of the caller's progress the walk over this tree counts for.
constexpr uint32_t kProgressSteps = 10;

}  // namespace

// Progress isn't reported on this path: with a null yield the base and total of 0 are never used.
// A tree of another class ends in kErrInternal before anything is read.
void WordsPositions::Merge(BTree* other, const DocArray& removed, DocArray& released) {
    auto* words = dynamic_cast<WordsPositions*>(other);
    if (!words) ThrowError(kErrInternal, attribute, volume->Name());
    MergePostings(words, removed, nullptr, 0, 0, released);
}

// Walks both trees in step, decoding each key into a posting list. MergeLists picks the postings
// to keep; they collect in run and reach the builder as newly encoded keys.
void WordsPositions::MergePostings(WordsPositions* other, const DocArray& removed, DataBaseYield* yield,
                                   uint32_t base, uint32_t total, DocArray& released) {
    VarKeyIndexBuilder builder(this);
    TreeMerge merge(this, other, released);
    auto append = [&](const uint8_t* key) { builder.AddKey(key, merge.RecordBuffer(), merge.Work()); };
    uint8_t key[kKeyBufferSize];
    auto emit = [&](WordPostingList& list) {
        // An empty list must not reach EncodeKey, as the loop below would append a key before
        // testing anything.
        if (!list.count) return;
        uint32_t start = 0;
        // One list may need several keys: EncodeKey answers where the next key starts, and 0 ends
        // the loop.
        do {
            start = list.EncodeKey(start, key);
            append(key);
        } while (start);
        list.count = 0;
    };

    uint8_t tKey[VarSizeKey::kKeyBufferSize], oKey[VarSizeKey::kKeyBufferSize];
    WordPostingList& t = list;  // the tree's working list holds this tree's key
    WordPostingList o, run;
    uint32_t rootPage = 0;
    int32_t rootKeys = 0;
    auto advanceT = [&] {
        const int more = Next(tKey, nullptr, 1);
        merge.ReleaseCurrent();
        if (more) t.DecodeKey(tKey);
        // Reports only when the walk stands on a key of the root itself. With 4 root keys, index 2
        // gives base + 2 * 10 / 4 = base + 5.
        if (more && yield && rootKeys > 0 && currentPage == rootPage)
            yield->Progress(0, base + uint32_t(currentIndex) * kProgressSteps / uint32_t(rootKeys), total);
        return more;
    };
    auto advanceO = [&] {
        const int more = other->Next(oKey, nullptr, 1);
        if (more) o.DecodeKey(oKey);
        return more;
    };
    int hasO = other->First(oKey);
    if (hasO) o.DecodeKey(oKey);
    int hasT = First(tKey);
    merge.ReleaseCurrent();
    if (hasT) {
        t.DecodeKey(tKey);
        // Climbs from the first key's page to the one without a parent, the root.
        for (rootPage = currentPage; cache->EntryOf(rootPage)->parent;) rootPage = cache->EntryOf(rootPage)->parent;
        rootKeys = btree_format::KeyCount(cache->EntryOf(rootPage)->LoadPage());
    }

    // A document of both sides takes the update's value.
    auto keep = [&](const WordPostingList& from, uint32_t i) {
        run.documents[run.count] = from.documents[i];
        run.values[run.count++] = from.values[i];
        // Emptying a full run here keeps the next posting within the arrays; emit resets the count
        // but leaves the word, so the run goes on.
        if (run.count == kMaxDocuments) emit(run);
    };
    MergeLists(
        merge, t, o, hasT, hasO, advanceT, advanceO, [&] { return CompareWordKeys(oKey, tKey, kSameWord); },
        [&](const WordPostingList& l) { return !strcmp(l.word, run.word); }, [&] { append(oKey); }, removed,
        [&](const WordPostingList& from) { run.SetWord(from.word); }, keep, [&] { emit(run); });
    merge.Finish(builder);
}
