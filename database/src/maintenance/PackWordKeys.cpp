// SavedWordKeys: a volume's word-index keys kept aside while a pack moves records over its pages, and the new
// word index built from them for the documents kept.
#include "maintenance/PackWordKeys.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTreeLocks.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/UserDictionaries.h"
#include "database/wordindex/WordsPositions.h"
#include "maintenance/IndexBuilder.h"

namespace {

constexpr uint32_t kChunk = 1 << 20;  // bytes written or read at once
// An in-memory key: its u16 length counts the stored key less the 4 bytes
// the pages keep as the entry's document.
constexpr uint32_t kKeyHead = 6;

uint32_t KeyBytes(const uint8_t* key) { return kKeyHead + byte_order::Get16(key); }

}  // namespace

bool SavedWordKeys::Save(WordsPositions& words, UserDictionaries& dictionaries) {
    if (!dictionaries.stopWords) return false;
    // Stop words never reach the index: one in it was no stop word when it
    // was saved, and the texts would give other words now.
    std::string checked;
    auto stopped = [&](const char* word) {
        if (checked == word) return false;
        checked = word;
        char probe[word_keys::kMaxWord + 1] = {};
        memcpy(probe, checked.data(), std::min<size_t>(checked.size(), word_keys::kMaxWord));
        return dictionaries.IsStopWord(probe) != 0;
    };
    bool saved = true;
    try {
        file.CreateTemp(nullptr, OnClose::Delete, UniqueName::Yes);
        std::vector<uint8_t> pending;
        pending.reserve(kChunk + WordsPositions::kKeyBufferSize);
        WordPostingList list;
        uint8_t key[WordsPositions::kKeyBufferSize] = {};
        // The documents go into a plain bitmap first and into indexed in
        // order at the end: each posting added to indexed in key order cost
        // a page search of its own. Numbers past kDenseLimit go straight in.
        constexpr uint32_t kDenseLimit = 1u << 26;  // a bitmap of at most 8 MB
        std::vector<uint64_t> dense;
        DocArrayBatch documents(&indexed);
        auto mark = [&](uint32_t n) {
            if (n >= kDenseLimit) return documents.Add(n);
            const size_t at = n >> 6;
            if (at >= dense.size()) {
                try {
                    dense.resize(std::min(std::max(at + 1, dense.size() * 2), size_t(kDenseLimit / 64)));
                } catch (const std::bad_alloc&) {
                    ThrowError(kErrNoMemory);
                }
            }
            dense[at] |= uint64_t(1) << (n & 63);
        };
        auto take = [&](const uint8_t* k) {
            list.DecodeKey(k);
            saved = saved && !stopped(list.word);
            for (uint32_t i = 0; i < list.count; ++i) mark(list.documents[i]);
            pending.insert(pending.end(), k, k + KeyBytes(k));
        };
        BTreeReadLock lock(&words);
        if (words.First(key)) {
            take(key);
            // A leaf's keys at a time, in batches that end the walk soon
            // after a stop word.
            constexpr uint32_t kBatchKeys = 256;
            using Take = decltype(take);
            auto each = [](const void* k, void* to) { (*static_cast<Take*>(to))(static_cast<const uint8_t*>(k)); };
            while (saved) {
                if (pending.size() >= kChunk) {
                    size += file.Write(pending.data(), uint32_t(pending.size()));
                    pending.clear();
                }
                if (words.NextKeys(key, nullptr, kBatchKeys, each, &take, 1) < kBatchKeys) break;
            }
        }
        size += file.Write(pending.data(), uint32_t(pending.size()));
        documents.Flush();
        uint32_t run[128];
        uint32_t fill = 0;
        for (size_t at = 0; at < dense.size(); ++at) {
            for (uint64_t bits = dense[at]; bits; bits &= bits - 1) {
                run[fill++] = uint32_t(at * 64 + uint32_t(std::countr_zero(bits)));
                if (fill == std::size(run)) {
                    indexed.InsertMany(run, fill);
                    fill = 0;
                }
            }
        }
        indexed.InsertMany(run, fill);
    } catch (const Error&) {
        saved = false;
    }
    if (!saved) {
        try {
            file.Close(OnClose::Delete);
        } catch (const Error&) {
            // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
        }
    }
    return saved;
}

bool SavedWordKeys::Covers(const DocArray& kept) const {
    DocArray missing(kept);
    missing.Subtract(indexed);
    return missing.Count() == 0;
}

void SavedWordKeys::Build(WordsPositions& words, const DocArray& kept, DataBaseYield* progress) {
    AllocationMapLock maps(words.Volume()->AllocationMap());
    VarKeyIndexBuilder builder(&words, IndexBuilder::Pages::kQueued);
    auto append = [&](const uint8_t* key) { builder.AddKey(key, BTree::RecordBuffer(), BTree::WorkArea()); };
    // Every document of the saved keys kept: each key goes as it was, and
    // none needs decoding (each decoded when it was saved).
    DocArray gone(indexed);
    gone.Subtract(kept);
    const bool whole = gone.Count() == 0;
    WordPostingList list, run;
    uint8_t piece[WordsPositions::kKeyBufferSize];
    // Not zeroed: only bytes read from the file are looked at.
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunk + WordsPositions::kKeyBufferSize]);
    if (!chunk) ThrowError(kErrNoMemory);
    uint32_t have = 0, at = 0;  // bytes in chunk, and where the next key starts
    file.Seek(0);
    for (uint32_t read = 0, keys = 0;; ++keys) {
        if (progress && size && keys % 4 == 0)
            progress->Progress(WordsPositions::kStringCreatingTextIndex, read - (have - at), size);
        // Refill behind the keys not yet taken.
        if (have - at < WordsPositions::kKeyBufferSize && read < size) {
            memmove(&chunk[0], &chunk[at], have - at);
            have -= at;
            at = 0;
            const uint32_t n = file.Read(&chunk[have], std::min(kChunk, size - read), MustFill::Yes);
            read += n;
            have += n;
        }
        if (at == have) break;
        const uint8_t* key = &chunk[at];
        if (have - at < kKeyHead || KeyBytes(key) > have - at) ThrowError(kErrCorrupted, 0, file.Name());
        at += KeyBytes(key);
        if (whole) {
            append(key);
            continue;
        }
        list.DecodeKey(key);
        run.SetWord(list.word);
        for (uint32_t i = 0; i < list.count; ++i) {
            if (!kept.Contains(list.documents[i])) continue;
            run.documents[run.count] = list.documents[i];
            run.values[run.count++] = list.values[i];
        }
        if (run.count == list.count) {
            append(key);  // every document stays: the key as it was
            continue;
        }
        for (uint32_t start = 0; run.count;) {
            start = run.EncodeKey(start, piece);
            append(piece);
            if (!start) break;
        }
    }
    builder.Finish(BTree::RecordBuffer(), BTree::WorkArea());
    maps.Unlock();
    words.SaveRoot();
}
