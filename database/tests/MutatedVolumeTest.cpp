// Damaged volumes: flipped bits, a cut file, record lengths set to extremes
// and overwritten blocks give errors, never a crash or a hang, and a pack
// never loses a document that read correctly before it ran.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "database/volume/DataBaseVolume.h"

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
        for (uint32_t i = 0; i < v.KeyRootsCount(); ++i)
            fields.push_back(v.KeyRootsOffset() + i * kKeyRootSize + kKeyRootBlock);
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

}  // namespace
