// Damaged volumes: flipped bits, a cut file, record lengths set to extremes
// and overwritten blocks give errors, never a crash or a hang, and a pack
// never loses a document that read correctly before it ran.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "core/Crc16.h"
#include "database/btree/BTreeFormat.h"
#include "database/volume/DataBaseVolume.h"
#include "volume/VolumeInternals.h"

namespace {

using namespace doc_test;
using namespace volume_format;

class MutatedVolumeTest : public DocTestBase {
protected:
    // Which documents read, and as what.
    std::map<uint32_t, std::string> Readable(const std::vector<uint32_t>& numbers) {
        std::map<uint32_t, std::string> out;
        try {
            DataBase& db = Open();
            for (uint32_t n : numbers) {
                const std::string name = NameOf(db, n);
                if (name.rfind("error", 0) != 0) out[n] = name;
            }
        } catch (const Error&) {
        }
        database.reset();
        return out;
    }


    // Damages every record frame, bits and the file's end from a table; opens,
    // reads and packs each damaged volume. With checkLosses every document that
    // read before the pack must read the same after it.
    void Sweep(bool checkLosses);
};

void MutatedVolumeTest::Sweep(bool checkLosses) {
    std::vector<uint32_t> numbers;
    {
        Open();
        for (uint32_t i = 0; i < 8; ++i) numbers.push_back(SaveNew("DOCUMENT NUMBER " + std::string(1, char('A' + i))));
        // A re-save leaves an older record of the same number behind.
        Doc doc(database.get());
        doc.Read(numbers[2]);
        doc.SetStringField(kName, "RESAVED");
        Save(doc);
        database.reset();
    }
    const std::string good = folder.Read("v.db4");

    // The file offsets of every record frame.
    std::vector<uint32_t> frames;
    {
        DataBaseVolume v;
        v.OpenFile(Path().c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
        uint16_t check;
        uint8_t header[kFrameSize];
        uint32_t block, length;
        for (bool more = v.FirstRecord(check, header, block, length); more;
             more = v.NextRecord(check, header, 0, block, length))
            frames.push_back(uint32_t(v.BlockOffset(block)));
    }
    ASSERT_GT(frames.size(), 5u);

    struct Damage {
        std::string what;
        std::function<void(std::string&)> apply;
    };
    std::vector<Damage> damages;
    for (uint32_t f : frames) {
        for (uint32_t length : {0u, 1u, 0x7FFFu, 0x10000000u, 0xFFFFFFFFu}) {
            damages.push_back({"length " + std::to_string(length) + " at " + std::to_string(f), [=](std::string& b) {
                                   for (int i = 0; i < 4; ++i) b[f + i] = char(length >> (8 * i));
                               }});
        }
        damages.push_back({"bit flip in the length at " + std::to_string(f),
                           [=](std::string& b) { b[f + 2] = char(b[f + 2] ^ 0x20); }});
        damages.push_back({"block overwritten at " + std::to_string(f),
                           [=](std::string& b) { b.replace(f, 128, std::string(128, '\xFF')); }});
    }
    for (uint32_t at = kHeaderSize; at < good.size(); at += uint32_t(good.size() / 40))
        damages.push_back({"bit flip at " + std::to_string(at), [=](std::string& b) { b[at] = char(b[at] ^ 1); }});
    for (uint32_t cut : {frames[frames.size() / 2], uint32_t(good.size() - 100), uint32_t(good.size() / 2)})
        damages.push_back({"cut at " + std::to_string(cut), [=](std::string& b) { b.resize(cut); }});

    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string bad = good;
        damage.apply(bad);
        folder.Write("v.db4", bad);
        const auto before = Readable(numbers);
        try {
            DataBase& db = Open();
            db.GetVolume(0)->Pack(&db, nullptr, nullptr);
        } catch (const Error&) {
        }
        EXPECT_FALSE(folder.Exists("v.db4.unpacked"));
        database.reset();
        const auto after = Readable(numbers);
        if (!checkLosses) continue;
        for (const auto& [number, name] : before) {
            auto it = after.find(number);
            EXPECT_TRUE(it != after.end() && it->second == name) << number << " read as " << name << " before";
        }
    }
}

TEST_F(MutatedVolumeTest, DamagedVolumesGiveErrorsOnly) { Sweep(false); }

// A pack that fails puts the file back as it was; one that finishes keeps
// every document that read, also those whose record length was damaged.
TEST_F(MutatedVolumeTest, PackKeepsEveryDocumentThatReadBefore) { Sweep(true); }

// A header field or key-roots entry naming a block past the file (or past
// any file) is damage: every error on the volume says 601, with a detail,
// never the 600 of a program fault.
TEST_F(MutatedVolumeTest, DamagedHeaderFieldsAndRootEntriesAre601) {
    uint32_t number = 0;
    {
        Open();
        number = SaveNew("DOCUMENT");
        database.reset();
    }
    const std::string good = folder.Read("v.db4");
    std::vector<uint32_t> fields = {kOffStructure, kOffKeyRoots, kOffLanguage, kOffPresentSet, kOffDeletedSet};
    {
        DataBaseVolume v;
        v.OpenFile(Path().c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
        v.LoadKeyRoots(kDetailKeyRootsCheck);
        for (uint32_t i = 0; i < VolumeInternals::KeyRootsCount(v); ++i)
            fields.push_back(VolumeInternals::KeyRootsOffset(v) + i * kKeyRootSize + kKeyRootBlock);
    }
    for (uint32_t at : fields) {
        for (uint32_t value : {0x7FFFFFFFu, 0xFFFFFFF0u, uint32_t(good.size())}) {
            SCOPED_TRACE("field at " + std::to_string(at) + " = " + std::to_string(value));
            std::string bad = good;
            for (int i = 0; i < 4; ++i) bad[at + i] = char(value >> (8 * i));
            folder.Write("v.db4", bad);
            for (int step = 0; step < 3; ++step) {
                try {
                    DataBase& db = Open();
                    if (step == 0) NameOf(db, number);
                    if (step == 1) SaveNew("ANOTHER");
                    if (step == 2) db.GetVolume(0)->Pack(&db, nullptr, nullptr);
                } catch (const Error& e) {
                    EXPECT_NE(e.Code(), kErrInternal) << "step " << step << " detail " << e.Argument();
                }
                database.reset();
            }
        }
    }
}

// A main-key page that lists one document twice, over the entry of its
// neighbour, with the page's check value made right: every document that
// read before the pack reads the same after it, the one listed twice too.
TEST_F(MutatedVolumeTest, ADocumentAMainKeyPageListsTwiceKeepsReadingAfterPack) {
    std::vector<uint32_t> numbers;
    {
        Open();
        for (uint32_t i = 0; i < 640; ++i) numbers.push_back(SaveNew("DOCUMENT " + std::to_string(i)));
        database.reset();
    }
    const std::string good = folder.Read("v.db4");
    // The main key's leaf pages ('L' records of attribute 0, area 0xFFFF):
    // the file offset of each one's frame.
    std::vector<uint32_t> leaves;
    {
        DataBaseVolume v;
        v.OpenFile(Path().c_str(), OpenSharing::kShared, OpenAccess::kReadWrite);
        uint16_t check;
        uint8_t frame[kFrameSize];
        uint32_t block, length;
        for (bool more = v.FirstRecord(check, frame, block, length); more;
             more = v.NextRecord(check, frame, 0, block, length)) {
            const uint32_t at = uint32_t(v.BlockOffset(block));
            const auto* page = reinterpret_cast<const uint8_t*>(good.data()) + at + kFrameSize;
            if (frame[kFrameType] == kRecordPage && Get16(page) == 0 && Get16(page + 2) == 0xFFFF &&
                !btree_format::IsInner(page) && btree_format::KeyCount(page) >= 4)
                leaves.push_back(at);
        }
    }
    ASSERT_GE(leaves.size(), 2u);
    constexpr uint32_t kEntry = 10;
    // At the start and the end of every leaf: the entries next to the
    // separators of the parent.
    struct Case {
        std::string what;
        uint32_t leaf, from, to;  // frame offset, entries of the page
    };
    std::vector<Case> cases;
    for (uint32_t leaf : leaves) {
        const auto* page = reinterpret_cast<const uint8_t*>(good.data()) + leaf + kFrameSize;
        const uint32_t n = uint32_t(btree_format::KeyCount(page));
        const std::string at = " in the leaf at " + std::to_string(leaf);
        cases.push_back({"the first over the second" + at, leaf, 0, 1});
        cases.push_back({"the second over the first" + at, leaf, 1, 0});
        cases.push_back({"the last over the one before" + at, leaf, n - 1, n - 2});
        cases.push_back({"the one before the last over the last" + at, leaf, n - 2, n - 1});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        const uint32_t at = c.leaf;
        char* page = bad.data() + at + kFrameSize;
        std::memcpy(page + btree_format::kKeyArea + c.to * kEntry, page + btree_format::kKeyArea + c.from * kEntry,
                    kEntry);
        Put16(reinterpret_cast<uint8_t*>(bad.data()) + at + kFrameCheck,
              Crc16(page, btree_format::kStoredSize, 0));
        folder.Write("v.db4", bad);
        const auto before = Readable(numbers);
        const uint32_t twice = Get32(reinterpret_cast<const uint8_t*>(page) + btree_format::kKeyArea + c.from * kEntry);
        EXPECT_TRUE(before.count(twice)) << twice;
        {
            DataBase& db = Open();
            ASSERT_EQ(CodeOf([&] { db.GetVolume(0)->Pack(&db, nullptr, nullptr); }), 0);
            database.reset();
        }
        const auto after = Readable(numbers);
        for (const auto& [number, name] : before) {
            auto it = after.find(number);
            EXPECT_TRUE(it != after.end() && it->second == name) << number << " read as " << name << " before";
        }
        EXPECT_GE(before.size(), numbers.size() - 1);
    }
}

}  // namespace
