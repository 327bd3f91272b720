// Arbitrary bytes as the root page of a tree of variable-size keys (the
// string index): stored as a plain page record with the check value the
// reader expects, so the key table and the keys themselves are parsed; the
// tree is then searched and walked both ways. Errors are answers; anything
// else is a crash.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Crc16.h"
#include "core/Error.h"
#include "core/File.h"
#include "database/btree/BTreeFormat.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/keys/StringKey.h"

namespace {

class FuzzStringKey : public StringKey {
public:
    FuzzStringKey(DataBaseVolume* v, uint16_t attribute, uint16_t area, uint32_t rootBlock)
        : StringKey(v, attribute, area) {
        root = rootBlock;
    }
};

void Walk(BTree& tree) {
    std::vector<uint8_t> key(tree.KeySize(), 0);
    if (tree.Find(key.data(), 1)) {
        for (int i = 0; i < 2000 && tree.Next(key.data(), nullptr, i & 1); ++i) {
        }
    }
    if (tree.Last(key.data())) {
        for (int i = 0; i < 2000 && tree.Prev(key.data(), nullptr); ++i) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 8 || size > 8192) return 0;
    // Owned, so that the temporary volume goes with the process.
    static const std::unique_ptr<File> name([] {
        File* f = new File;
        f->CreateTemp("FUZXXXXX", OnClose::Delete, UniqueName::Yes);
        return f;
    }());
    std::vector<uint8_t> page(bytes, bytes + size);
    page.resize(btree_format::kStoredSize, 0);
    const uint16_t check = Crc16(page.data(), btree_format::kStoredSize, 0);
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
            DataBaseVolumeIO io(&volume, btree_format::kStoredSize, volume_format::kRecordPage, check);
            io.Write(page.data(), btree_format::kStoredSize);
            block = io.Record();
        }
        FuzzStringKey tree(&volume, btree_format::Get16(page.data()), btree_format::Get16(page.data() + 2), block);
        Walk(tree);
    } catch (const Error&) {
    }
    return 0;
}
