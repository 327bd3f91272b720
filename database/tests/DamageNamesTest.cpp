// A damaged volume's message names its file, and the document where one is
// known: the user must learn which file to restore.
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "DocFixture.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/VolumeFormat.h"

namespace doc_test {
namespace {

std::string gLogName;
std::vector<std::string> gShown;  // what the database showed the user

class DamageNamesTest : public DocTestBase {
protected:
    void SetUp() override {
        DocTestBase::SetUp();
        gLogName = Path("errors.log");
        oldLogName = GetErrorHooks().logFileName;
        GetErrorHooks().logFileName = [] { return gLogName.c_str(); };
        GetDataBaseHooks().showError = [](const Error& e) {
            char text[1024];
            gShown.emplace_back(Error::GetText(e, text, sizeof text));
        };
        gShown.clear();
    }
    void TearDown() override {
        GetDataBaseHooks().showError = nullptr;
        GetErrorHooks().logFileName = oldLogName;
        DocTestBase::TearDown();
    }
    const char* (*oldLogName)() = nullptr;

    std::string Bytes() { return folder.Read("v.db4"); }
    void Put(const std::string& name, const std::string& bytes) { folder.Write(name, bytes); }

    // The message of what opening the volume and reading every document
    // threw, else the first one the database showed, the last close's
    // check of the allocation map among them; empty when none.
    std::string FirstMessage(const std::string& name, const std::vector<uint32_t>& numbers) {
        gShown.clear();
        try {
            DataBase db;
            db.AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            for (uint32_t n : numbers) {
                Doc doc(&db);
                doc.Read(n);
            }
        } catch (const Error& e) {
            char text[1024];
            return Error::GetText(e, text, sizeof text);
        }
        return gShown.empty() ? std::string() : gShown.front();
    }
};

TEST_F(DamageNamesTest, EachDamageNamesTheVolumeAndTheDocument) {
    Open();
    const uint32_t first = SaveNew("first");
    const uint32_t second = SaveNew(std::string(200, 'x'));
    DataBaseVolume* volume = database->GetVolume(0);
    uint32_t block = 0;
    ASSERT_TRUE(volume->LocateDocument(second, block));
    const uint64_t record = volume->BlockOffset(block);
    // The map bytes from the second document's blocks on, and the main
    // key's root page.
    const uint32_t perGroup = volume->BlocksPerGroup();
    const uint64_t mapFirst = volume->MapOffset(block / perGroup) + block % perGroup / 8;
    const uint64_t mapEnd = volume->MapOffset(block / perGroup) + volume->MapSize();
    const uint64_t rootPage = volume->BlockOffset(volume->MainKeyTree()->Root());
    database.reset();
    const std::string good = Bytes();
    ASSERT_EQ(FirstMessage("v.db4", {first, second}), "");

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool namesDocument;
    };
    std::mt19937 random(7);
    const Case cases[] = {
        {"record bytes",
         [&](std::string& b) {
             for (uint64_t i = record + volume_format::kFrameSize; i < record + 300 && i < b.size(); ++i)
                 b[i] = char(random());
         },
         true},
        {"signature", [](std::string& b) { b[1] = 'X'; }, false},
        {"allocation map: a live record's blocks free",
         [&](std::string& b) {
             for (uint64_t i = mapFirst; i < mapEnd; ++i) b[i] = 0;
         },
         false},
        {"allocation map: blocks past the end used",
         [&](std::string& b) { b[mapEnd - 1] = char(0x80); },
         false},
        {"main key page",
         [&](std::string& b) {
             for (uint64_t i = rootPage + volume_format::kFrameSize; i < rootPage + 64 && i < b.size(); ++i)
                 b[i] = char(random());
         },
         false},
        {"truncation", [&](std::string& b) { b.resize(size_t(record) + 20); }, false},
    };
    // A file of its own for each: the user hears of a volume's damaged map
    // once a run.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "d" + std::to_string(++n) + ".db4";
        std::string bytes = good;
        c.damage(bytes);
        Put(name, bytes);
        const std::string message = FirstMessage(name, {first, second});
        ASSERT_NE(message, "");
        EXPECT_NE(message.find(Path(name)), std::string::npos) << message;
        if (c.namesDocument) {
            EXPECT_NE(message.find("document " + std::to_string(second)), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace doc_test
