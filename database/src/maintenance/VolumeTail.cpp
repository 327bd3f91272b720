// Cutting the free tail of a volume at its last close. The allocation map
// says where the used data ends; the records say what is still needed. The
// file is cut only where both agree, so that a damaged map never takes
// records with it, and it never grows.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/Error.h"
#include "database/app/DataBaseHooks.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/keys/MainKey.h"
#include "database/volume/DataBaseVolume.h"
#include "maintenance/OwnRecords.h"

using namespace volume_format;

namespace {

// A record the volume names: its first block, the type its frame has and
// whether the header names it.
struct NamedRecord {
    uint32_t block;
    uint8_t type;
    bool header;
};

const char* KindOf(uint8_t type) {
    switch (type) {
        case kRecordDocument: return "a document record";
        case kRecordPage:
        case kRecordPackedPage: return "an index page";
        case kRecordStructure: return "the structure record";
        case kRecordKeyRoots: return "the key-roots record";
        case kRecordLanguage: return "the language record";
        case kRecordDocSet: return "a document set of the main key";
        default: return "a record";
    }
}

void LogTail(const char* volume, const char* what) {
    char text[1200];
    snprintf(text, sizeof text, "Volume %s:\n%s\nThe file was left as it was.", volume ? volume : "", what);
    WriteLog(text, 1);
    // The log may be read by nobody: the user hears of each such volume
    // once a run, with what to do about it.
    static std::set<std::string> told;
    const std::string name = volume ? volume : "";
    if (!GetDataBaseHooks().showError || !told.insert(name).second) return;
    snprintf(text, sizeof text, "%s\n(%s The file was left as it was; check or pack the volume.)", name.c_str(), what);
    try {
        GetDataBaseHooks().showError(Error(kErrCorrupted, 0, text));
    } catch (...) {
        // A box that cannot be shown is no new failure: the file was left as it was.
    }
}

}  // namespace

void BTree::CollectPageBlocks(std::vector<uint32_t>& blocks) {
    BTreeReadLock lock(this);
    if (root == 0) return;
    blocks.push_back(root);
    std::vector<uint8_t> page(btree_format::kPageSize);
    std::vector<uint32_t> level{root};
    while (!level.empty()) {
        std::vector<uint32_t> children;
        for (uint32_t block : level) {
            ReadPage(page.data(), block);
            if (!btree_format::IsInner(page.data())) continue;
            const int32_t count = btree_format::KeyCount(page.data());
            for (int32_t i = 0; i <= count; ++i) children.push_back(ChildAt(page.data(), uint32_t(i)));
        }
        blocks.insert(blocks.end(), children.begin(), children.end());
        if (children.empty()) break;
        // Every leaf lies on one level: the first child tells whether the
        // next level still has inner pages to read.
        ReadPage(page.data(), children.front());
        if (!btree_format::IsInner(page.data())) break;
        level.swap(children);
    }
}

bool DataBaseVolume::CutFreeTail() {
    const uint32_t size = Size();
    const uint32_t end = UsedDataEnd();
    char what[600];
    if (end >= size) {
        // The padding of the last record need not be in the file; a used
        // block that starts behind its end is the map's error.
        if (end - uint32_t(blockSize) >= size) {
            snprintf(what, sizeof what,
                     "The allocation map marks blocks used up to offset %u, past the end of the file (%u).", end, size);
            LogTail(Name(), what);
        }
        return false;
    }
    // A volume opened without its main key (none registered: it holds no
    // documents) names only its own records; one whose main key is missing
    // or no tree cannot tell which documents the file holds.
    BTree* mainTree = FindIndex(kVolumeArea, 0);
    if (!mainTree && (mainKey || GetMainKeyFactory())) return false;

    std::vector<NamedRecord> named;
    try {
        uint8_t header[kHeaderSize];
        ReadHeader(header);
        ForOwnRecords(header, mainTree, wordIndex, indexes,
                      [&](uint32_t block, uint8_t type, bool byHeader) { named.push_back({block, type, byHeader}); });
        if (mainTree) {
            BTreeReadLock lock(mainTree);
            uint8_t key[MainKey::kEntrySize] = {};
            for (int more = mainTree->First(key); more; more = mainTree->Next(key, nullptr, 0)) {
                const MainKeyIndex::Entry e = MainKey::UnpackEntry(key);
                if (e.block != MainKeyIndex::kNoRecord) named.push_back({e.block, kRecordDocument, false});
            }
        }
    } catch (const Error& e) {
        snprintf(what, sizeof what, "Its records could not be checked before the free tail was cut (error %d, %d).",
                 e.Code(), e.Argument());
        LogTail(Name(), what);
        return false;
    }

    // Named records do not overlap: of the pages and documents only the one
    // that starts last can reach past the cut; the few records the header
    // names are each measured. A name whose block holds no frame of its
    // type names nothing and is passed over.
    std::sort(named.begin(), named.end(), [](const NamedRecord& a, const NamedRecord& b) { return a.block > b.block; });
    bool lastMeasured = false;
    for (const NamedRecord& r : named) {
        if (lastMeasured && !r.header) continue;
        const uint64_t start = BlockOffset(r.block);
        if (start + kFrameSize > size) continue;
        uint8_t frame[kFrameSize];
        uint16_t check = 0;
        uint32_t length = 0;
        try {
            ReadFrameAt(r.block, check, frame, length);
        } catch (const Error&) {
            continue;
        }
        if (frame[kFrameType] != r.type) continue;
        if (!r.header) lastMeasured = true;
        const uint64_t last = uint64_t(kFrameSize) + length - 1;
        const uint64_t lastBlock = uint64_t(r.block) + last / uint32_t(blockSize);
        const uint64_t lastByte =
            lastBlock > UINT32_MAX ? UINT64_MAX : BlockOffset(uint32_t(lastBlock)) + last % uint32_t(blockSize);
        if (lastByte < end) continue;
        const uint32_t freeBlock = start >= end ? r.block : uint32_t(std::min<uint64_t>(lastBlock, UINT32_MAX));
        snprintf(what, sizeof what,
                 "The allocation map marks block %u free, which %s at block %u still uses "
                 "(the map ends the used data at offset %u of %u).",
                 freeBlock, KindOf(r.type), r.block, end, size);
        LogTail(Name(), what);
        return false;
    }
    SetSize(end);
    return true;
}
