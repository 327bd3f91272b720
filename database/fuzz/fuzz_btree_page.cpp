// Arbitrary bytes as the root page record of a tree: the first byte chooses
// a plain ('L') or packed ('S') record and the key size; the rest is the
// record's data, given the check value the reader expects so that the page
// itself is parsed. The tree is then searched and walked both ways. Errors
// are answers; anything else is a crash.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Crc16.h"
#include "core/Error.h"
#include "core/File.h"
#include "database/btree/BTreeCache.h"
#include "database/keys/FixedSizeKey.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

namespace {

class FuzzKey : public FixedSizeKey {
public:
    FuzzKey(DataBaseVolume* v, uint16_t attribute, uint16_t area, uint32_t keySize, int packed, uint32_t rootBlock)
        : FixedSizeKey(v, attribute, area, keySize) {
        compressed = packed;
        root = rootBlock;
    }
    void MakeKey(void* key, const void*, uint32_t document) override {
        memset(key, 0, keySize);
        btree_format::Put32(static_cast<uint8_t*>(key) + 4, document);
    }
    uint32_t SplitKey(const void* key, void*) override {
        return btree_format::Get32(static_cast<const uint8_t*>(key) + 4);
    }
    int CompareKeys(const void* a, const void* b, int) override {
        int r = memcmp(a, b, 8);
        return r < 0 ? -1 : r > 0;
    }
};

void Walk(FuzzKey& tree) {
    std::vector<uint8_t> key(tree.KeySize(), 0);
    BTreeCursor cursor{};
    if (tree.Find(key.data(), 1)) {
        tree.Revalidate(&cursor, key.data());
        for (int i = 0; i < 2000 && tree.Next(key.data(), &cursor, i & 1); ++i) {
        }
    }
    if (tree.Last(key.data())) {
        for (int i = 0; i < 2000 && tree.Prev(key.data(), &cursor); ++i) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 5 || size > 8192) return 0;
    // Owned, so that the temporary volume goes with the process.
    static const std::unique_ptr<File> name([] {
        File* f = new File;
        f->CreateTemp("FUZXXXXX", OnClose::Delete, UniqueName::Yes);
        return f;
    }());
    const int packed = bytes[0] & 1;
    const uint32_t keySizes[4] = {8, 10, 200, 1000};
    const uint32_t keySize = keySizes[(bytes[0] >> 1) & 3];
    std::vector<uint8_t> data(bytes + 1, bytes + size);
    if (data.size() < btree_format::kStoredSize + 4) data.resize(btree_format::kStoredSize + 4, 0);
    uint32_t checked = btree_format::kStoredSize;
    if (packed) checked = std::min<uint32_t>(uint32_t(data.size()), btree_format::Get16(data.data() + 2) + 4u);
    const uint16_t check = Crc16(data.data(), checked, 0);
    try {
        DataBaseVolume volume;
        volume.CreateFile(name->Name());
        {
            // Block 0 holds the key roots in every volume.
            DataBaseVolumeIO first(&volume, 1, volume_format::kRecordReserved, uint16_t(0));
            first.Write("", 1);
        }
        uint32_t block;
        {
            DataBaseVolumeIO io(&volume, uint32_t(data.size()),
                                packed ? volume_format::kRecordPackedPage : volume_format::kRecordPage, check);
            io.Write(data.data(), uint32_t(data.size()));
            block = io.Record();
        }
        const uint8_t* page = packed ? nullptr : data.data();
        const uint16_t attribute = page ? btree_format::Get16(page) : 0, area = page ? btree_format::Get16(page + 2) : 0;
        FuzzKey tree(&volume, attribute, area, keySize, packed, block);
        Walk(tree);
    } catch (const Error&) {
    }
    return 0;
}
