// The last close cuts the free tail of a volume only where the allocation
// map and the records agree; a damaged map leaves the file as it was and
// says so in the error log.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "database/app/DataBaseHooks.h"

using namespace doc_test;

namespace {

std::string gLogName;
std::vector<std::pair<int, std::string>> shown;

// The file offset just after the last block that map group 0 marks used.
uint32_t MappedEnd(const std::string& bytes) {
    using namespace volume_format;
    const uint32_t bs = kNewBlockSize, mb = kNewMapBlocks;
    for (uint32_t k = 8 * bs * mb; k-- > 0;)
        if (uint8_t(bytes[kHeaderSize + k / 8]) >> (k % 8) & 1) return kHeaderSize + bs * (k + 1 + mb);
    return kHeaderSize;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

class VolumeTailTest : public DocTestBase {
protected:
    void SetUp() override {
        DocTestBase::SetUp();
        gLogName = Path("errors.log");
        oldLogName = GetErrorHooks().logFileName;
        GetErrorHooks().logFileName = [] { return gLogName.c_str(); };
        GetDataBaseHooks().showError = [](const Error& e) { shown.emplace_back(e.Code(), e.Text() ? e.Text() : ""); };
    }
    void TearDown() override {
        GetDataBaseHooks().showError = nullptr;
        GetErrorHooks().logFileName = oldLogName;
        DocTestBase::TearDown();
    }

    // What every document reads as, through a read-only open that cuts
    // nothing.
    std::map<uint32_t, std::string> Names(const std::string& name, const std::vector<uint32_t>& numbers) {
        DataBase db;
        db.AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
        std::map<uint32_t, std::string> out;
        for (uint32_t n : numbers) out[n] = NameOf(db, n);
        return out;
    }

    const char* (*oldLogName)() = nullptr;
};

TEST_F(VolumeTailTest, TheLastCloseCutsOnlyWhereTheMapAndTheRecordsAgree) {
    using namespace volume_format;
    Open();
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 12; ++i) numbers.push_back(SaveNew("Document " + std::to_string(i)));
    database.reset();
    const std::string sound = folder.Read("v.db4");
    // The padding of the last record is not in the file.
    ASSERT_GE(MappedEnd(sound), sound.size());
    ASSERT_LT(MappedEnd(sound), sound.size() + kNewBlockSize);
    ASSERT_LT(sound.size(), kHeaderSize + kNewMapBlocks * kNewBlockSize + 1024u * kNewBlockSize);  // map block 0 only

    // The same volume after a large document was saved and deleted again:
    // its record lies freed at the end.
    Open();
    {
        Doc doc(database.get());
        Fill(doc, "Large");
        doc.SetStringField(9, std::string(30000, 'x').c_str());
        DeleteDocument(Save(doc), database.get(), nullptr, nullptr, 1);
    }
    const std::string withTail = folder.Read("v.db4");
    database.reset();
    ASSERT_LT(MappedEnd(withTail), withTail.size());

    struct Case {
        const char* name;
        std::string bytes;
        bool damaged;
    };
    std::string zeros = sound, random = sound, past = sound;
    std::mt19937 rng(87);
    for (uint32_t i = 0; i < kNewBlockSize; ++i) {
        zeros[kHeaderSize + i] = 0;
        random[kHeaderSize + i] = char(rng());
    }
    past[kHeaderSize + 15 * kNewBlockSize + 5] = 0x10;  // a block of the group's last map block
    const Case cases[] = {
        {"zeros.db4", zeros, true},
        {"random.db4", random, true},
        {"past.db4", past, true},
        {"tail.db4", withTail, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(c.name, c.bytes);
        const std::map<uint32_t, std::string> before = Names(c.name, numbers);
        for (uint32_t n : numbers) EXPECT_EQ(before.at(n).rfind("Document ", 0), 0u) << n;
        const std::string logBefore = folder.Exists("errors.log") ? folder.Read("errors.log") : "";
        shown.clear();

        Open({c.name});
        database.reset();

        const std::string log = folder.Exists("errors.log") ? folder.Read("errors.log") : "";
        const std::string after = folder.Read(c.name);
        if (c.damaged) {
            EXPECT_TRUE(after == c.bytes);
            EXPECT_EQ(Count(log, Path(c.name)) - Count(logBefore, Path(c.name)), 1u);
            // The user is told once, the file named.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].first, kErrCorrupted);
            EXPECT_NE(shown[0].second.find(Path(c.name)), std::string::npos) << shown[0].second;
            Open({c.name});
            database.reset();
            EXPECT_EQ(shown.size(), 1u) << "not told twice";
        } else {
            EXPECT_EQ(after.size(), MappedEnd(c.bytes));
            EXPECT_TRUE(after == c.bytes.substr(0, after.size()));
            EXPECT_EQ(log, logBefore);
        }
        EXPECT_EQ(Names(c.name, numbers), before);
    }
}
