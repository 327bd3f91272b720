// The word tree: look-ups of words and prefixes, merging postings into the
// stored keys, commit and discard.
#include "database/wordindex/WordsPositions.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/BufferHash.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/TermWeights.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordSample.h"
#include "maintenance/WordIndexBuilder.h"
#include "wordindex/TemporaryWordFile.h"

using namespace word_keys;

namespace {

constexpr uint32_t kRemoveValue = word_keys::kRemove;

// Whether the in-memory key holds word (length bytes).
bool KeyWordIs(const uint8_t* key, const char* word, uint32_t length) {
    return (key[2] & 0x7F) == length && !memcmp(key + 3, word, length);
}

bool KeyWordBegins(const uint8_t* key, const char* prefix, uint32_t length) {
    return (key[2] & 0x7F) >= length && !memcmp(key + 3, prefix, length);
}

// The search key (word, document) with one entry and no value.
void MakeSearchKey(uint8_t* key, const char* word, uint32_t document) {
    const uint32_t length = uint32_t(strnlen(word, kMaxWord));
    uint8_t* stored = key + 2;
    stored[0] = uint8_t(length);
    memcpy(stored + 1, word, length);
    btree_format::Put32(stored + 1 + length, document);
    stored[5 + length] = 1;
    btree_format::Put16(key, uint16_t(6 + length - 4));
}

}  // namespace

WordsPositions::WordsPositions(DataBaseVolume* v, uint16_t ar, uint16_t attr)
    : VarSizeKey(v, attr, ar, kMaxKeyText) {
    compressed = 1;
}

WordsPositions::~WordsPositions() {
    // The file deletes itself on closing; the postings go with the index.
    tempFile.reset();
}

int WordsPositions::IsSameKind(BTree* other) { return dynamic_cast<WordsPositions*>(other) != nullptr; }

int WordsPositions::CompareRaw(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB, int mode) {
    // The pages count the first 4 bytes of a stored key as the entry's
    // document. A zeroed key buffer (text length 0, the lower bound of every
    // key) has only those 4 bytes: it reads as the empty word, document 0.
    uint8_t padA[6], padB[6];
    uint32_t sizeA = lengthA + 4, sizeB = lengthB + 4;
    if (sizeA < 5 && !(a[0] & 0x7F)) {
        memset(padA, 0, sizeof padA);
        memcpy(padA, a, sizeA);
        a = padA;
        sizeA = 5;
    }
    if (sizeB < 5 && !(b[0] & 0x7F)) {
        memset(padB, 0, sizeof padB);
        memcpy(padB, b, sizeB);
        b = padB;
        sizeB = 5;
    }
    return CompareStoredWordKeys(a, sizeA, b, sizeB, mode);
}

// --- Commit and discard ---

void WordsPositions::Flush(DataBaseYield* yield) { Commit(yield); }

void WordsPositions::Commit(DataBaseYield* yield) {
    if (tempFile) {
        FlushToRun(*tempFile);
        MergeRuns(yield);
    } else if (HasPostings()) {
        InsertDirect();
    }
    FreePostings();
    if (!IsHeld()) Reset(1);
    BTree::Flush(yield);
}

void WordsPositions::DiscardChanges() {
    FreePostings();
    if (!IsHeld()) Reset(1);
    BTree::DiscardChanges();
}

void WordsPositions::InsertDirect() {
    TakePostings(
        false,
        [](const char* word, const WordPosting* postings, uint32_t count, void* user) {
            static_cast<WordsPositions*>(user)->AddPostings(word, postings, count);
        },
        this);
}

// --- Holding and bulk rebuild ---

void WordsPositions::Release(DocWordValues* table) {
    Unhold(table);
    if (IsHeld()) return;
    FlushFull();
    if (!HasPostings()) Reset(1);
}

void WordsPositions::FlushIfFull() {
    if (!IsHeld()) FlushFull();
}

void WordsPositions::FlushFull() {
    if (!IsFull()) return;
    if (tempFile) {
        FlushToRun(*tempFile);
    } else if (flags & kWriteLocked) {
        InsertDirect();
    } else {
        // Without the write lock the postings wait for the next commit.
        return;
    }
    Reset(0);
}

void WordsPositions::BeginBulk() {
    if (tempFile) return;
    try {
        tempFile = std::make_unique<TemporaryWordFile>();
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    // Fewer, longer runs merge faster: a run may take a quarter of the
    // memory budget, in steps of the 4 MB that the limits of saves allow.
    constexpr uint64_t kStep = 4u << 20;
    const uint64_t scale = BufferHash::Budget() / 4 / kStep;
    SetLimitScale(uint32_t(std::clamp<uint64_t>(scale, 1, 16)));
}

uint32_t WordsPositions::RunCount() const { return tempFile ? tempFile->RunCount() : 0; }

void WordsPositions::MergeRuns(DataBaseYield* progress) {
    if (!tempFile) return;
    BTreeUse use(this);
    RefreshFromVolume();
    const uint16_t count = changeCount;
    // The old tree is left to the caller: a rebuild's record walk hands its
    // pages to the commit, a pack frees them, so its released blocks must
    // not be freed again here.
    Clear();
    ForgetReleased();
    positioned = 0;
    TemporaryWordFile& file = *tempFile;
    FlushToRun(file);
    if (!IsHeld()) Reset(1);

    file.ReadRunBlocks();
    const uint32_t total = file.TotalEntries();
    uint32_t shift = 0;
    while ((total >> shift) > 0x7FFF) ++shift;
    // The maps are locked once for all the page writes rather than read
    // and written again at every page, and written before the root entry
    // names the new pages.
    AllocationMapLock maps(volume->AllocationMap());
    WordIndexBuilder builder(*this);
    uint8_t key[kKeyBufferSize];
    auto writeList = [&] {
        // Removals left by a later run take their document out.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < list.count; ++i) {
            if (list.values[i] == kRemoveValue) continue;
            list.documents[kept] = list.documents[i];
            list.values[kept++] = list.values[i];
        }
        list.count = kept;
        for (uint32_t start = 0; list.count;) {
            start = list.EncodeKey(start, key);
            builder.AddKey(key);
            if (!start) break;
        }
        list.count = 0;
    };
    auto wordOrder = [&](uint32_t a, uint32_t b) {
        const TemporaryWordFile::TempFileBlock& x = file.Reading(a);
        const TemporaryWordFile::TempFileBlock& y = file.Reading(b);
        return CompareKeyBytes(reinterpret_cast<const uint8_t*>(x.word), x.wordLength,
                               reinterpret_cast<const uint8_t*>(y.word), y.wordLength);
    };

    // Runs ordered by their current word, the earlier run first on equal
    // words; a run's index in the reading set keeps the order of the runs.
    auto wordAfter = [&](uint32_t a, uint32_t b) {
        const int c = wordOrder(a, b);
        return c > 0 || (c == 0 && a > b);
    };
    std::vector<uint32_t> byWord;
    for (uint32_t i = 0; i < file.ReadingCount(); ++i) byWord.push_back(i);
    std::make_heap(byWord.begin(), byWord.end(), wordAfter);
    // Postings of the active runs by document, the earlier run first on
    // ties; an entry is {document, slot in active}.
    std::vector<uint32_t> active;
    constexpr uint32_t kGone = UINT32_MAX;  // an active run that left the set
    std::vector<std::pair<uint32_t, uint32_t>> byDocument;
    auto documentAfter = [](const std::pair<uint32_t, uint32_t>& a, const std::pair<uint32_t, uint32_t>& b) {
        return a > b;
    };

    for (uint32_t words = 0; !byWord.empty(); ++words) {
        const uint32_t smallest = byWord.front();
        if (progress && words % 4 == 0)
            progress->Progress(kStringCreatingTextIndex, (total - file.EntryCount()) >> shift, total >> shift);
        list.SetWord(file.Reading(smallest).word);
        active.clear();
        while (!byWord.empty() && wordOrder(byWord.front(), smallest) == 0) {
            std::pop_heap(byWord.begin(), byWord.end(), wordAfter);
            active.push_back(byWord.back());
            byWord.pop_back();
        }
        std::sort(active.begin(), active.end());
        byDocument.clear();
        for (uint32_t k = 0; k < active.size(); ++k) {
            const TemporaryWordFile::TempFileBlock& r = file.Reading(active[k]);
            byDocument.emplace_back(r.postings[r.next].document, k);
        }
        std::make_heap(byDocument.begin(), byDocument.end(), documentAfter);
        while (!byDocument.empty()) {
            std::pop_heap(byDocument.begin(), byDocument.end(), documentAfter);
            const uint32_t k = byDocument.back().second;
            byDocument.pop_back();
            TemporaryWordFile::TempFileBlock& r = file.Reading(active[k]);
            const WordPosting posting = r.postings[r.next];
            // A later run's value for the same document replaces it.
            if (list.count && list.documents[list.count - 1] == posting.document) {
                list.values[list.count - 1] = posting.value;
            } else {
                if (list.count == kMaxDocuments) writeList();
                list.documents[list.count] = posting.document;
                list.values[list.count++] = posting.value;
            }
            if (r.next + 1 < r.postings.size()) {
                ++r.next;
                byDocument.emplace_back(r.postings[r.next].document, k);
                std::push_heap(byDocument.begin(), byDocument.end(), documentAfter);
            }
        }
        // Every active run moves to its next entry, the last run first so
        // that a run leaving the reading set moves no index still to come.
        for (uint32_t k = uint32_t(active.size()); k-- > 0;) {
            const uint32_t i = active[k];
            if (file.NextRunBlock(i)) {
                continue;
            }
            // Later runs moved down one place: same order, so the heap holds.
            for (uint32_t& j : byWord) j -= j > i;
            for (uint32_t m = k + 1; m < active.size(); ++m) active[m] -= active[m] != kGone && active[m] > i;
            active[k] = kGone;
        }
        for (uint32_t i : active) {
            if (i == kGone) continue;
            byWord.push_back(i);
            std::push_heap(byWord.begin(), byWord.end(), wordAfter);
        }
        writeList();
    }
    root = builder.Finish();
    maps.Unlock();
    changeCount = count;
    SaveRoot();
    tempFile.reset();
    SetLimitScale(1);
}

// --- Look-ups ---

void WordsPositions::KeyHere(uint8_t* key) {
    LinkRef pin(*cache, currentPage);
    CopyKey(key, pin.Page());
}

int WordsPositions::SeekWordFrom(uint8_t* key, const char* word, uint32_t document) {
    uint8_t search[kKeyBufferSize];
    MakeSearchKey(search, word, document);
    positioned = 0;
    const int found = Search(search, 1);
    if (!currentPage) {
        memset(key, 0, kKeyBufferSize);
        return 0;
    }
    if (found) {
        KeyHere(key);
        if (CompareWordKeys(key, search, kCompareFull) > 0) {
            // The key before may be the word's key whose run covers the document.
            const uint32_t page = currentPage;
            const int32_t index = currentIndex;
            if (StepBackward()) {
                uint8_t before[kKeyBufferSize];
                KeyHere(before);
                if (CompareWordKeys(before, search, kSameWord) == 0) {
                    memcpy(key, before, kKeyBufferSize);
                } else {
                    currentPage = page;
                    currentIndex = index;
                }
            }
        }
    } else {
        // Nothing at or after the search key: only the last key can be the word's.
        if (!StepBackward()) {
            memset(key, 0, kKeyBufferSize);
            return 0;
        }
        KeyHere(key);
        if (CompareWordKeys(key, search, kSameWord) != 0) {
            memset(key, 0, kKeyBufferSize);
            return 0;
        }
    }
    positioned = 1;
    return CompareWordKeys(key, search, kSameWord) == 0;
}

int WordsPositions::StepToNext(uint8_t* key) {
    if (!positioned) return 0;
    if (!StepForward(0)) {
        positioned = 0;
        return 0;
    }
    KeyHere(key);
    return 1;
}

int WordsPositions::NextWord(uint8_t* key, const char* word) {
    const uint32_t length = uint32_t(strnlen(word, kMaxWord));
    while (StepToNext(key))
        if (!KeyWordIs(key, word, length)) return 1;
    memset(key, 0, kKeyBufferSize);
    return 0;
}

template <class Take>
void WordsPositions::WalkSample(const WordSample& sample, void* context, Take&& take) {
    uint8_t key[kKeyBufferSize];
    const WordForms* forms = sample.Forms();
    if (forms && forms->Count()) {
        for (const WordFormEntry& form : *forms) {
            const uint32_t length = uint32_t(strlen(form.text));
            if (!SeekWordFrom(key, form.text, 0)) continue;
            do {
                take(key);
            } while (StepToNext(key) && KeyWordIs(key, form.text, length));
        }
        return;
    }
    // Every word that can match begins with the sample's prefix.
    char prefix[33] = {};
    const uint32_t prefixLength = std::min<uint32_t>(sample.PrefixLength(), 32);
    memcpy(prefix, sample.Text(), prefixLength);
    SeekWordFrom(key, prefix, 0);
    char word[kMaxWord + 1];
    while (positioned && KeyWordBegins(key, prefix, prefixLength)) {
        const uint32_t length = key[2] & 0x7F;
        if (length > kMaxWord) ThrowError(kErrInternal);
        memcpy(word, key + 3, length);
        word[length] = 0;
        if (sample.Matches(word, context)) {
            take(key);
            StepToNext(key);
        } else {
            NextWord(key, word);
        }
    }
}

void WordsPositions::CollectDocuments(const WordSample& sample, DocArray& result, int fields, void* context) {
    BTreeReadLock lock(this);
    const KeyDocuments which = fields ? KeyDocuments::kInStringField : KeyDocuments::kInText;
    // Only the documents are wanted: the values are read to choose, not kept.
    uint32_t documents[kMaxDocuments];
    // A key's documents close together become the bit words they fill, each
    // written once, and go into the set together: setting them one by one
    // waits on every word's last write.
    constexpr uint32_t kMaxWords = 2 * kMaxDocuments;
    uint64_t words[kMaxWords + 1];
    WalkSample(sample, context, [&](const uint8_t* key) {
        const uint32_t n = DecodeKeyDocuments(key, which, documents);
        if (!n) return;
        const uint32_t base = documents[0] >> 6, span = (documents[n - 1] >> 6) - base + 1;
        if (span > kMaxWords) {
            result.InsertMany(documents, n);
            return;
        }
        memset(words, 0, span * sizeof(uint64_t));
        uint32_t at = 0;
        uint64_t bits = 0;
        // Two documents a step, so that the bits of the word so far wait on
        // one mask and one or per pair, not per document.
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            const uint32_t w0 = (documents[i] >> 6) - base, w1 = (documents[i + 1] >> 6) - base;
            const uint64_t b0 = uint64_t(1) << (documents[i] & 63), b1 = uint64_t(1) << (documents[i + 1] & 63);
            // Masks, not branches: whether the word changes is not guessable.
            const uint64_t m0 = uint64_t(0) - uint64_t(w0 == at), m1 = uint64_t(0) - uint64_t(w1 == w0);
            words[at] = bits;  // the word so far; the last write of each is whole
            words[w0] = (bits & m0) | b0;
            bits = (bits & (m0 & m1)) | (b0 & m1) | b1;
            at = w1;
        }
        for (; i < n; ++i) {
            const uint32_t word = (documents[i] >> 6) - base;
            words[at] = bits;
            bits = (bits & (uint64_t(0) - uint64_t(word == at))) | uint64_t(1) << (documents[i] & 63);
            at = word;
        }
        words[at] = bits;
        result.OrBits(base, words, span);
    });
}

void WordsPositions::CollectWeighted(const WordSample& sample, const DocArray& restriction, TermWeights& weights,
                                     void* context) {
    BTreeReadLock lock(this);
    DocArray fieldHits;
    WalkSample(sample, context, [&](const uint8_t* key) {
        list.DecodeKey(key);
        for (uint32_t i = 0; i < list.count; ++i) {
            const uint32_t value = list.values[i];
            const uint32_t document = list.documents[i];
            if (value == kRemoveValue || !restriction.ContainsCached(document)) continue;
            uint32_t weight = value;
            if (value & kInStringField) {
                fieldHits.Insert(document);
                weight &= ~0xFFu;
            }
            weights.Add(TermWeight{document, weight}, 1);
        }
    });
    if (!fieldHits.Count()) return;
    for (TermWeight& pair : weights)
        if (fieldHits.ContainsCached(pair.document)) pair.weight *= 4;
}

// --- Changing keys ---

void WordsPositions::WriteList() {
    uint8_t key[kKeyBufferSize];
    for (uint32_t start = 0;;) {
        start = list.EncodeKey(start, key);
        Insert(key);
        if (!start) break;
    }
}

void WordsPositions::MergePosting(const WordPosting& posting) {
    uint32_t lo = 0, hi = list.count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (list.documents[mid] < posting.document)
            lo = mid + 1;
        else
            hi = mid;
    }
    const bool present = lo < list.count && list.documents[lo] == posting.document;
    if (present) {
        if (posting.value != kRemoveValue) {
            list.values[lo] = posting.value;
            return;
        }
        memmove(list.documents + lo, list.documents + lo + 1, (list.count - lo - 1) * sizeof(uint32_t));
        memmove(list.values + lo, list.values + lo + 1, (list.count - lo - 1) * sizeof(uint32_t));
        --list.count;
        return;
    }
    if (posting.value == kRemoveValue) return;
    // Keys written here hold far fewer; a full list comes only from a damaged key.
    if (list.count >= kMaxDocuments) ThrowError(kErrInternal, attribute, volume->Name());
    memmove(list.documents + lo + 1, list.documents + lo, (list.count - lo) * sizeof(uint32_t));
    memmove(list.values + lo + 1, list.values + lo, (list.count - lo) * sizeof(uint32_t));
    list.documents[lo] = posting.document;
    list.values[lo] = posting.value;
    ++list.count;
}

void WordsPositions::AddPostings(const char* word, const WordPosting* postings, uint32_t count) {
    RequireWriteLock();
    if (!count) return;
    BTreeUse use(this);
    uint8_t key[kKeyBufferSize];
    if (!SeekWordFrom(key, word, postings[0].document)) {
        list.SetWord(word);
        for (uint32_t i = 0; i < count; ++i) {
            if (postings[i].value == kRemoveValue) continue;
            if (i && postings[i].document <= postings[i - 1].document) ThrowError(kErrInternal, attribute, volume->Name());
            list.documents[list.count] = postings[i].document;
            list.values[list.count++] = postings[i].value;
            if (list.count == kMaxDocuments) {
                WriteList();
                list.count = 0;
            }
        }
        if (list.count) WriteList();
        return;
    }
    for (uint32_t d = 0; d < count;) {
        const int found = SeekWordFrom(key, word, postings[d].document);
        uint32_t first = 0;
        if (found) {
            list.DecodeKey(key);
            first = list.documents[0];
        } else {
            list.SetWord(word);
        }
        // Every posting lands in the key whose run covers it; one beyond the
        // word's last key extends that key.
        do {
            MergePosting(postings[d++]);
        } while (list.count && d < count && postings[d].document <= list.documents[list.count - 1] &&
                 list.count < kMaxDocuments);
        if (found && (!list.count || list.documents[0] != first)) Delete(key);
        if (list.count) WriteList();
    }
    positioned = 0;
}
