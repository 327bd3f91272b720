// The application's database at start-up: the folder scan on first start, volumes that fail to attach, help
// volumes, start-up scripts, and the user's and shared volume lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "ListBytes.h"
#include "core/Resources.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/AllOpenVolums.h"
#include "platform/headless.h"
#include "platform/modules.h"
#include "testsupport/ResourceGuard.h"

namespace {

// Every call of the volume-script hook: file name and script name.
std::vector<std::string> gScripts;
// The volume file whose "startup" fails.
std::string gFailingStartup;
int gSetupRuns = 0;

int RecordScript(DataBase&, DataBaseVolume& volume, const char* name) {
    // Logged before the throw, so a failing startup still appears in gScripts, ahead of the
    // shutdown that follows it.
    gScripts.push_back(std::string(FileNamePart(volume.Name())) + ":" + name);
    if (gFailingStartup == FileNamePart(volume.Name()) && std::string(name) == "startup") ThrowError(1234);
    return 1;
}

class AppDataBaseTest : public DataBaseTest {
protected:
    void SetUp() override {
        platform::headless::Reset();
        DataBaseFolder().SetFolder(folder.SystemPath().c_str());
        ResetList();
        gScripts.clear();
        gFailingStartup.clear();
        gSetupRuns = 0;
        GetDataBaseHooks().runVolumeScript = RecordScript;
        GetDataBaseHooks().runSetupBaseDlg = [] { ++gSetupRuns; };
    }
    // The database closes first, while RecordScript is still the hook that its shutdown scripts
    // reach and the volume files still exist. Resetting the hooks or removing the files earlier
    // would take them from under open volumes.
    void TearDown() override {
        CloseAppDataBase();
        ResetList();
        GetDataBaseHooks() = DataBaseHooks();
        DataBaseFolder().SetFolder(nullptr);
        for (const std::string& name : programFiles) std::filesystem::remove(platform::ProgramFolder() + name);
        DataBaseTest::TearDown();
    }
    // dbaseStyles is one global shared by the tests; without this, entries and counters would
    // carry over into the next one. It doesn't close the database, so that has to come first where
    // one is open.
    static void ResetList() {
        dbaseStyles.entries.FreeAll();
        dbaseStyles.scanned = 0;
        dbaseStyles.changeCounter = 0;
        dbaseStyles.helpAttached = dbaseStyles.helpFlagged = 0;
    }

    // A volume file in the program folder, removed after the test.
    void MakeProgramVolume(const std::string& name) {
        // Noted before the file is made, so that TearDown also covers a creation that fails
        // halfway; removing a name that doesn't exist is no error.
        programFiles.push_back(name);
        MakeVolumeFile(platform::ToSystemPath(platform::ProgramFolder() + name));
    }
    void WriteSharedList(const std::string& bytes) { folder.Write(kVolumeListFileName, bytes); }

    // File names of the application database's volumes in set order.
    static std::vector<std::string> SetOrder() {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < AppDataBase()->VolumeCount(); ++i)
            names.push_back(FileNamePart(AppDataBase()->GetVolume(i)->Name()));
        return names;
    }
    static std::string ErrorText(const Error& e) {
        char text[1024];
        return Error::GetText(e, text, sizeof text);
    }

    std::vector<std::string> programFiles;
};

}  // namespace

TEST_F(AppDataBaseTest, FirstStartScansTheDatabaseFolderForVolumesAndAttachesThemAll) {
    MakeVolume("one.db4");
    MakeVolume("TWO.DB4");
    folder.Write("notes.txt", "not a volume");

    // No shared list was written, so the folder itself is searched. TWO.DB4 shows that the case of
    // the extension doesn't matter.
    ASSERT_EQ(dbaseStyles.SetDefaults(), 1);
    ASSERT_NE(AppDataBase(), nullptr);
    EXPECT_EQ(dbaseStyles.scanned, 1);
    ASSERT_EQ(dbaseStyles.entries.Count(), 2u);
    std::set<std::string> listed;
    for (const DBvolRec& e : dbaseStyles.entries) {
        listed.insert(e.name);
        EXPECT_EQ(e.state, DBvolRec::kAttached);
        // The entry takes the volume's flags: read-only volumes also hold their main key's read lock.
        EXPECT_EQ(e.flags, uint32_t(kVolumeReadOnly | kVolumeWritable | kVolumeSharedReadHeld));
    }
    EXPECT_EQ(listed, (std::set<std::string>{Path("one.db4"), Path("TWO.DB4")}));
    EXPECT_EQ(AppDataBase()->VolumeCount(), 2u);
    EXPECT_EQ(dbaseStyles.VolumeOfEntry(1), AppDataBase()->GetVolume(1));
    EXPECT_EQ(dbaseStyles.SetDefaults(), 1);  // once open, nothing more
    EXPECT_EQ(AppDataBase()->VolumeCount(), 2u);
}

TEST_F(AppDataBaseTest, VolumesThatFailToAttachKeepTheirErrorAndAreReportedAfterStartUp) {
    MakeVolume("good.db4");
    // The explicit length 5 keeps the zero byte, at which a plain literal would end. That fifth
    // byte decides: zero after INS_ gives kIncomplete, the X in odd.db4 gives kErrCorrupted.
    folder.Write("copy.db4", std::string("INS_\0", 5) + std::string(400, '\0'));  // an interrupted copy
    folder.Write("odd.db4", "INS_X" + std::string(400, '\0'));
    // Each entry is a path, flags and a value; the leading 3 is the change counter that
    // dbaseStyles takes over. Entries keep their places even when their volume fails, so e[0] to
    // e[3] follow this order.
    WriteSharedList(SharedList(3, {{Path("good.db4"), 0x02, 0},
                                   {Path("copy.db4"), 0x02, 0},
                                   {Path("missing.db4"), 0x02, 0},
                                   {Path("odd.db4"), 0x02, 0}}));
    ASSERT_EQ(dbaseStyles.SetDefaults(), 1);

    const DBvolRecs& e = dbaseStyles.entries;
    ASSERT_EQ(e.Count(), 4u);
    EXPECT_EQ(e[0].state, DBvolRec::kAttached);
    EXPECT_EQ(e[1].state, DBvolRec::kIncomplete);
    EXPECT_EQ(e[2].state, DBvolRec::kNotAttached);
    ASSERT_NE(e[2].errorText, nullptr);
    EXPECT_EQ(std::string(e[2].errorText), ErrorText(Error(kErrOpen, 2, Path("missing.db4").c_str())));
    EXPECT_EQ(e[3].state, DBvolRec::kNotAttached);
    ASSERT_NE(e[3].errorText, nullptr);
    EXPECT_EQ(std::string(e[3].errorText), ErrorText(Error(kErrCorrupted, 17, Path("odd.db4").c_str())));
    EXPECT_EQ(dbaseStyles.changeCounter, 3);
    EXPECT_EQ(SetOrder(), (std::vector<std::string>{"good.db4"}));

    // Not going on with the copy still reports the volumes that did not open.
    platform::headless::QueueMessageBoxReply(IDNO);
    CheckIncompleteVolumeCopies();
    auto boxes = platform::headless::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, LoadResString(4022));
    // It names them.
    EXPECT_EQ(boxes[1].text, std::string(LoadResString(1617)) + "\n" + e[2].name + "\n" + e[3].name);
    EXPECT_EQ(gSetupRuns, 1);

    platform::headless::QueueMessageBoxReply(IDYES);
    CheckIncompleteVolumeCopies();
    // The box list accumulates: Yes adds just the question and no second report, making 3. The
    // setup hook runs again.
    boxes = platform::headless::MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, LoadResString(4022));
    EXPECT_EQ(gSetupRuns, 2);
}

TEST_F(AppDataBaseTest, HelpVolumesOfTheProgramFolderGoToTheFrontInReverseNameOrder) {
    MakeProgramVolume("A.h__");
    MakeProgramVolume("b.h__");
    MakeVolume("main.db4");
    WriteSharedList(SharedList(1, {{Path("main.db4"), 0x02, 0}}));
    ASSERT_EQ(dbaseStyles.SetDefaults(), 1);

    // Each help volume goes to the front as it is attached: A.h__ before main.db4, then b.h__
    // before A.h__. The script log below shows that order of attachment.
    EXPECT_EQ(SetOrder(), (std::vector<std::string>{"b.h__", "A.h__", "main.db4"}));
    EXPECT_EQ(AppDataBase()->GetVolume(0)->Flags(), uint32_t(kVolumeReadOnly | kVolumeProgramFolder | kVolumeSharedReadHeld));
    // Entry numbers and set places differ here: two help volumes stand in front, so entry 0 is
    // found at place 2. Using the entry's number as the place would fetch b.h__.
    EXPECT_EQ(dbaseStyles.VolumeOfEntry(0), AppDataBase()->GetVolume(2));
    EXPECT_TRUE(IsHelpAvailable());
    EXPECT_FALSE(ShouldReportMissingTopic());
    EXPECT_EQ(gScripts, (std::vector<std::string>{"main.db4:startup", "A.h__:startup", "b.h__:startup"}));

    dbaseStyles.AttachHelperVolumes();  // already attached: not again
    EXPECT_EQ(AppDataBase()->VolumeCount(), 3u);
    EXPECT_TRUE(IsHelpAvailable());
}

TEST_F(AppDataBaseTest, StartupScriptsRunUnlessTheEntrySaysNotAndAFailingOneDetachesItsVolume) {
    for (const char* name : {"s1.db4", "s2.db4", "s3.db4"}) MakeVolume(name);
    // 0x82 is 0x02 plus 0x80, and the added bit keeps the startup script of s2.db4 from running.
    // The volume is attached all the same.
    WriteSharedList(SharedList(1, {{Path("s1.db4"), 0x02, 5}, {Path("s2.db4"), 0x82, 0}, {Path("s3.db4"), 0x02, 0}}));
    gFailingStartup = "s3.db4";
    ASSERT_EQ(dbaseStyles.SetDefaults(), 1);

    // The failed startup is followed by a shutdown as s3.db4 is detached. The volume leaves the
    // set, but its entry stays and holds the error's text.
    EXPECT_EQ(gScripts, (std::vector<std::string>{"s1.db4:startup", "s3.db4:startup", "s3.db4:shutdown"}));
    EXPECT_EQ(SetOrder(), (std::vector<std::string>{"s1.db4", "s2.db4"}));
    const DBvolRecs& e = dbaseStyles.entries;
    EXPECT_EQ(e[0].value, 5);
    EXPECT_EQ(e[1].flags, 0x82u);
    EXPECT_EQ(e[2].state, DBvolRec::kNotAttached);
    EXPECT_NE(e[2].errorText, nullptr);
    // The failing script's error code is the test's own: its message has no text.
    DrainMadeUpResources({"string 1234"});

    gScripts.clear();
    CloseAppDataBase();
    EXPECT_EQ(AppDataBase(), nullptr);
    // The 0x80 bit stops the startup alone, so s2.db4 still gets its shutdown. s3.db4, already
    // detached, gets no second one.
    EXPECT_EQ(gScripts, (std::vector<std::string>{"s1.db4:shutdown", "s2.db4:shutdown"}));
    EXPECT_EQ(AllOpenVolums::Count(), 0u);
}

TEST_F(AppDataBaseTest, TheUsersRecordServesUntilTheSharedListChanges) {
    for (const char* name : {"shared.db4", "own.db4"}) MakeVolume(name);
    WriteSharedList(SharedList(5, {{Path("shared.db4"), 0x02, 0}}));
    const std::string record = Le16(5) + ListBody({{Path("own.db4"), 0x01, 0}}, 2, "upd");
    // The shared list has counter 5. A record that also says 5 matches and is used, with its own
    // update folder; one that says 4 gives way to the shared list.
    for (uint16_t recordCounter : {5, 4}) {
        SCOPED_TRACE(recordCounter);
        std::string bytes = record;
        // Le16 puts the low byte first, so this one byte replaces the whole counter as long as it
        // is below 256.
        bytes[0] = char(recordCounter);
        VirtualText text;
        text.Write(bytes.data(), uint32_t(bytes.size()));
        text.Seek(0);
        SavedHeader header{uint32_t(bytes.size() + 8), kDBaseStylesId, 2};
        ASSERT_EQ(dbaseStyles.Load(header, text), 1);
        const bool own = recordCounter == 5;
        EXPECT_EQ(SetOrder(), (std::vector<std::string>{own ? "own.db4" : "shared.db4"}));
        EXPECT_EQ(dbaseStyles.entries[0].flags & kVolumeReadOnly, own ? uint32_t(kVolumeReadOnly) : 0u);
        EXPECT_EQ(dbaseStyles.changeCounter, 5);
        EXPECT_STREQ(GetUpdateFolder(), own ? "upd" : "operup");
        // Each pass has to start without a database and with an empty list, or the first pass's
        // entries would still be there when the second record is loaded.
        CloseAppDataBase();
        ResetList();
    }
}

TEST_F(AppDataBaseTest, TheSharedListIsReplacedWholeOrNotAtAll) {
    MakeVolume("a.db4");
    WriteSharedList(SharedList(7, {{Path("a.db4"), 0x02, 0}}));
    ASSERT_EQ(dbaseStyles.SetDefaults(), 1);

    // Writing raises the counter from 7 to 8, so a user's record that still says 7 no longer
    // matches and gives way to the new list.
    dbaseStyles.WriteSharedList();
    EXPECT_EQ(dbaseStyles.changeCounter, 8);
    std::string expected = SharedList(8, {{Path("a.db4"), 0x02, 0}}, 2, GetUpdateFolder());
    EXPECT_EQ(folder.Read(kVolumeListFileName), expected);

    // The new list can't be written: the old one stays as it was.
    std::filesystem::create_directory(folder.HostPath("tavrix.cf~"));
    EXPECT_EQ(RaisedBy([] { dbaseStyles.WriteSharedList(); }).code, kErrCreate);
    EXPECT_EQ(dbaseStyles.changeCounter, 8);
    EXPECT_EQ(folder.Read(kVolumeListFileName), expected);

    // The record: generation 2, and none without the database.
    VirtualText text;
    SavedHeader header{8, kDBaseStylesId, 0};
    ASSERT_EQ(dbaseStyles.Save(header, text), 1);
    EXPECT_EQ(header.zero, 2);
    EXPECT_EQ(text.Size(), expected.size() - 4);
    CloseAppDataBase();
    EXPECT_EQ(dbaseStyles.Save(header, text), 0);
}

TEST_F(AppDataBaseTest, EntriesMoveWithTheirVolumesAndNewOnesAttachWhereTheirPlaceMapsTo) {
    for (const char* name : {"a.db4", "b.db4", "c.db4"}) MakeVolume(name);
    WriteSharedList(SharedList(1, {{Path("a.db4"), 0x02, 0}, {Path("b.db4"), 0x02, 0}}));
    ASSERT_EQ(dbaseStyles.SetDefaults(), 1);

    // The path finds the listed entry, and entry and volume move together: kAppend puts a.db4
    // behind b.db4.
    EXPECT_EQ(dbaseStyles.MoveEntry(Path("a.db4").c_str(), kAppend, 0), 1);
    EXPECT_EQ(SetOrder(), (std::vector<std::string>{"b.db4", "a.db4"}));
    EXPECT_STREQ(dbaseStyles.entries[0].name, Path("b.db4").c_str());

    // c.db4 isn't listed yet, so the same call adds it at place 0 and attaches its volume.
    EXPECT_EQ(dbaseStyles.MoveEntry(Path("c.db4").c_str(), 0, 0x02), 1);
    EXPECT_STREQ(dbaseStyles.entries[0].name, Path("c.db4").c_str());
    EXPECT_EQ(dbaseStyles.entries[0].state, DBvolRec::kAttached);
    EXPECT_EQ(SetOrder(), (std::vector<std::string>{"c.db4", "b.db4", "a.db4"}));

    // Past the end nothing is listed or moved: the list stays as it was.
    MakeVolume("d.db4");
    // Three entries allow a new one the places 0 to 3, so 4 is refused. A listed entry gives up
    // its own place, which leaves 0 to 2, so 3 is refused. The check has to come before anything
    // changes.
    EXPECT_EQ(CodeOf([&] { dbaseStyles.MoveEntry(Path("d.db4").c_str(), 4, 0x02); }), 600);
    EXPECT_EQ(CodeOf([&] { dbaseStyles.MoveEntry(Path("c.db4").c_str(), 3, 0x02); }), 600);
    EXPECT_EQ(SetOrder(), (std::vector<std::string>{"c.db4", "b.db4", "a.db4"}));
    ASSERT_EQ(dbaseStyles.entries.Count(), 3u);
    EXPECT_STREQ(dbaseStyles.entries[0].name, Path("c.db4").c_str());
    // The last place of a listed entry, the place after the last of a new one.
    EXPECT_EQ(dbaseStyles.MoveEntry(Path("c.db4").c_str(), 2, 0x02), 1);
    EXPECT_EQ(SetOrder(), (std::vector<std::string>{"b.db4", "a.db4", "c.db4"}));
    EXPECT_EQ(dbaseStyles.MoveEntry(Path("c.db4").c_str(), 0, 0x02), 1);
    EXPECT_EQ(dbaseStyles.MoveEntry(Path("d.db4").c_str(), 3, 0x02), 1);
    EXPECT_EQ(SetOrder(), (std::vector<std::string>{"c.db4", "b.db4", "a.db4", "d.db4"}));
    EXPECT_EQ(dbaseStyles.RemoveEntry(Path("d.db4").c_str()), 1);

    EXPECT_EQ(dbaseStyles.RemoveEntry(Path("b.db4").c_str()), 1);
    EXPECT_EQ(SetOrder(), (std::vector<std::string>{"c.db4", "a.db4"}));
    // Removing b.db4 moved a.db4 from 2 to 1 among the entries and in the set alike. No help
    // volume stands in front, so the two numbers agree.
    EXPECT_EQ(dbaseStyles.VolumeOfEntry(1), AppDataBase()->GetVolume(1));
    EXPECT_EQ(dbaseStyles.entries.Count(), 2u);
    EXPECT_EQ(dbaseStyles.RemoveEntry(Path("nothing.db4").c_str()), 0);
}
