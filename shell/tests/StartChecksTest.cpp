// What start-up says of a bad database, headless on the recorded message
// boxes and the status line's text: a database folder that does not exist
// or holds no volume, a volume whose file was cut short (named, still
// attached), a list line whose document cannot be read, and paths shown
// with one kind of separator.
#include "ShellFixture.h"

#include <filesystem>
#include <string>

#include "DataBaseFixture.h"
#include "StartChecks.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "search/SearchEngine.h"
#include "testsupport/ModalAnswers.h"
#include "viewer/ScrObjList.h"

namespace shell_test {
namespace {

// Every box shown is answered with OK and its text kept.
class StartChecksTest : public ShellTest, public ModalAnswers {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        headless::SetIdleHook([this] { return Answer(); });
    }
    void TearDown() override {
        headless::SetIdleHook(nullptr);
        ShellTest::TearDown();
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> shown = asked;
        asked.clear();
        return shown;
    }
};

TEST_F(StartChecksTest, AMissingOrEmptyDatabaseFolderIsNamedInOneBox) {
    const std::string missing = folder.HostPath("gone/db-d2").string();
    const std::string empty = folder.HostPath("empty").string();
    std::filesystem::create_directories(empty);
    struct Case {
        std::string folder;
        const char* says;
    } cases[] = {{missing, "does not exist"}, {empty, "holds no database volume"}};
    for (const Case& c : cases) {
        answers = {IDOK, IDOK};
        DataBaseFolder().SetFolder(c.folder.c_str());
        EXPECT_EQ(NoteDatabaseAtStart(), "No database volumes in " + c.folder);
        ReportDatabaseAtStart();
        ReportDatabaseAtStart();  // once only
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"The database folder\n" + c.folder + "\n" + c.says}));
    }
    // A volume's path in that folder goes on with the folder's separator.
    EXPECT_EQ(std::string(DataBaseFolder().MakePath("DEMO.DB4")), empty + "/DEMO.DB4");
    DataBaseFolder().SetFolder("C:\\base");
    EXPECT_EQ(std::string(DataBaseFolder().MakePath("DEMO.DB4")), "C:\\base\\DEMO.DB4");
}

TEST_F(StartChecksTest, AVolumeCutShortIsNamedStaysAttachedAndItsLostDocumentShowsItsNumber) {
    RegisterFieldTypes();
    RegisterSearchEngine();
    const std::string path = folder.SystemPath("cut.db4");
    DefAreas* structure = OneAttribute(1, 1, kStringFieldType);
    MakeVolumeFile(path, structure);
    structure->Release();
    uint32_t kept = 0, lost = 0;
    {
        myDataBase database;
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        for (uint32_t* number : {&kept, &lost}) {
            Doc doc(&database);
            doc.SetArea(1);
            doc.SetStringField(1, number == &kept ? "kept" : std::string(6000, 'x').c_str());
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            *number = doc.Number();
        }
    }
    const std::string host = folder.HostPath("cut.db4").string();
    std::filesystem::resize_file(host, std::filesystem::file_size(host) - 3000);

    myDataBase database;
    database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    SetAppDataBase(&database);
    dbaseStyles.entries.Insert(0, path.c_str(), 0);
    EXPECT_EQ(NoteDatabaseAtStart(), "");
    answers = {IDOK, IDOK};
    ReportDatabaseAtStart();
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(path), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("is cut short"), std::string::npos);
    EXPECT_EQ(database.VolumeCount(), 1u);
    {
        Doc doc(&database);
        EXPECT_NO_THROW(doc.Read(kept));
    }
    ScrObjList list(nullptr);
    std::string line;
    list.FormatLine(line, lost, 0);
    EXPECT_EQ(line, std::to_string(lost) + ": cannot be read");
    dbaseStyles.entries.FreeAll();
    SetAppDataBase(nullptr);
}

}  // namespace
}  // namespace shell_test
