// A damaged volume's message names its file, and the document where one is
// known: the user must learn which file to restore.
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "DocFixture.h"
#include "database/volume/VolumeFormat.h"

namespace doc_test {
namespace {

class DamageNamesTest : public DocTestBase {
protected:
    std::string Bytes() { return folder.Read("v.db4"); }
    void Put(const std::string& bytes) { folder.Write("v.db4", bytes); }

    // The message of what opening the volume and reading every document
    // threw; empty when nothing did.
    std::string FirstMessage(const std::vector<uint32_t>& numbers) {
        try {
            DataBase db;
            db.AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            for (uint32_t n : numbers) {
                Doc doc(&db);
                doc.Read(n);
            }
        } catch (const Error& e) {
            char text[1024];
            return Error::GetText(e, text, sizeof text);
        }
        return {};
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
    database.reset();
    const std::string good = Bytes();
    ASSERT_EQ(FirstMessage({first, second}), "");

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
        {"truncation", [&](std::string& b) { b.resize(size_t(record) + 20); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        Put(bytes);
        const std::string message = FirstMessage({first, second});
        ASSERT_NE(message, "");
        EXPECT_NE(message.find(Path()), std::string::npos) << message;
        if (c.namesDocument) {
            EXPECT_NE(message.find("document " + std::to_string(second)), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace doc_test
