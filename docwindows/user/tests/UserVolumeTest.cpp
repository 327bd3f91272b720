// The user volume: made on first start, checked and kept up to date, never
// given up when it cannot be attached, and its setting record.
#include "UserFixture.h"
#include "core/Saved.h"
#include "core/VirtualText.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/files.h"
#include "shell/MainWindow.h"
#include "userfolders/FolderDialogs.h"
#include "testsupport/ChildProcess.h"
#include "userfolders/UserVolume.h"

namespace user_test {
namespace {

using UserVolumeTest = UserTest;

// What the main window asks for 2613, 2615 and 2617.
bool FolderCommandsOn() {
    // Unset hooks count as off: userVolumeReady is tested before it is called, and
    // userVolumeCommand is only tested for being there, not run.
    const ShellCommands& commands = GetShellCommands();
    return commands.userVolumeReady && commands.userVolumeReady() && commands.userVolumeCommand;
}

// The name part of a system path.
std::string NamePart(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

TEST_F(UserVolumeTest, FirstStartMakesTheVolumeWithRootFormsAndAreaLists) {
    // The file must not exist yet. Otherwise the open below could attach an existing volume and
    // the first start would go untested.
    ASSERT_EQ(GetFileAttributesA(UserPath().c_str()), INVALID_FILE_ATTRIBUTES);
    OpenUserVolume(0);
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_EQ(UserVolumeReady(), 1);
    DataBaseVolume* volume = FindUserVolume();
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->Flags() & kVolumeUser);

    uint8_t header[volume_format::kHeaderSize];
    volume->ReadHeader(header);
    char title[129];
    DataBaseVolume::TitleFromHeader(header, title);
    EXPECT_STREQ(title, "User folders");

    Doc root(database.get());
    root.Read(kRootFolder);
    EXPECT_EQ(root.Area(), kFolderArea);
    char name[64] = "";
    root.FindField(kStringFieldType, kFolderName)->GetText(name, sizeof name);
    EXPECT_STREQ(name, "Main folder");
    EXPECT_EQ(root.FindField(kLinkFieldType, kFolderParent), nullptr);

    // The run of form numbers has a gap: 1900001001 must stay absent, which the check after the
    // loop covers.
    for (uint32_t form : {1900001000u, 1900001002u, 1900001003u, 1900001010u, 2000000001u})
        EXPECT_TRUE(Holds(form)) << form;
    EXPECT_FALSE(Holds(1900001001u));

    const DefFields* folders = volume->Structure()->FindByNumber(kFolderArea);
    // The folder area has one list attribute per linked area, numbered 20 plus the area: 21 lists
    // area 1, 25 area 5 and 27 area 7.
    for (uint16_t attribute : {21, 25, 27}) {
        const DefNumField* f = folders->FindByNumber(attribute);
        ASSERT_NE(f, nullptr) << attribute;
        EXPECT_EQ(f->type, kArrayFieldType);
        EXPECT_EQ(f->linkedArea, attribute - 20);
        EXPECT_TRUE(f->flags & DefNumField::kIndexed);
    }
    // Field 3 of a bookmark is its link to the marked document; here only its containment flag is
    // checked.
    EXPECT_TRUE(volume->Structure()->FindByNumber(kBookmarkArea)->FindByNumber(3)->flags & DefNumField::kContainment);

    Doc form(database.get());
    form.Read(1900001000u);
    // This link holds the area number with 0x10000 added, unlike the visited form below, whose
    // link is the bare area number.
    EXPECT_EQ(form.FindField(kLinkFieldType, kFormLink)->GetValue(), 0x10000u + kFolderArea);
    const std::string text = FieldText(form, kFormTemplate);
    EXPECT_NE(text.find("\\listauto %1000"), std::string::npos) << text;
    // Each expected string spans two lines, so a match also proves that the caption stands
    // directly above the list of its own area.
    for (const char* line : {"\\autotext Area 1\n\\list %21\\edit\n", "\\autotext Area 5\n\\list %25\\edit\n",
                             "\\autotext Area 7\n\\list %27\\edit\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;

    Doc visited(database.get());
    visited.Read(kVisitedForm);
    EXPECT_EQ(visited.FindField(kLinkFieldType, kFormLink)->GetValue(), kFolderArea);
    EXPECT_NE(FieldText(visited, kFormTemplate).find("\\list %25\\noweight\n"), std::string::npos);

    // The main window's folder commands follow the volume.
    EXPECT_TRUE(FolderCommandsOn());
}

TEST_F(UserVolumeTest, OrphanedFormsGoAtAttachAndANewAreaGetsItsFolderList) {
    OpenUserVolume(0);
    {
        // A form linked to area 1234, which nothing in this test creates. Its number is taken from
        // the user range, so the checks ask the document for it.
        UserScreenDoc orphan(database.get());
        orphan.SetArea(kFormArea);
        orphan.SetStringField(1, "orphan");
        auto* link = new LinkField(kFormLink, 0x10000u + 1234);
        orphan.AddField(link);
        DocNumberRange range(kUserNumbers);
        orphan.BeginSave(&range, nullptr, Doc::LockNumber::kYes);
        orphan.Store(nullptr);
        orphan.EndSave();
        // Without this the later EXPECT_FALSE would also pass for a form that was never stored.
        ASSERT_TRUE(Holds(orphan.Number()));
        // The orphan is expected to go when the volume is attached, so the volume has to be
        // detached and opened again before looking.
        DetachUserVolume();
        OpenUserVolume(0);
        EXPECT_FALSE(Holds(orphan.Number()));
        EXPECT_TRUE(Holds(1900001000u));
    }
    // A volume bringing area 9 changes the structure: its list appears.
    AddBaseVolume("more.db4", {9});
    // Area 9 gets attribute 20 + 9 = 29. The form read below must have gained the matching \list
    // line as well.
    const DefNumField* list = FindUserVolume()->Structure()->FindByNumber(kFolderArea)->FindByNumber(29);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type, kArrayFieldType);
    Doc form(database.get());
    form.Read(1900001000u);
    EXPECT_NE(FieldText(form, kFormTemplate).find("\\list %29\\edit"), std::string::npos);
}

TEST_F(UserVolumeTest, SettingRecordRoundTripsAndIsTheDefaultUnderConfig) {
    struct Case {
        const char* path;
        int config;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {nullptr, 0, {1, 0}},
        {"C:\\u.cfd", 0, {0, 0, 8, 0, 'C', ':', '\\', 'u', '.', 'c', 'f', 'd'}},
        {"C:\\u.cfd", 1, {1, 0}},
    };
    for (const Case& c : cases) {
        UserStyle& style = GetUserStyle();
        style.SetPath(c.path);
        shell.configMode = c.config;
        VirtualText out;
        SavedHeader header{0, UserStyle::kId, 0};
        ASSERT_EQ(style.Save(header, out), 1);
        std::vector<uint8_t> bytes(out.Size());
        out.Seek(0);
        out.Read(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(bytes, c.bytes);
        out.Seek(0);
        // Clearing the style first makes sure that the values compared below come from the loaded
        // bytes and are not left over from SetPath.
        style.SetDefaults();
        // The size in the header is 8 more than the data: the 12-byte path record is announced as
        // 20, the 2-byte default record as 10.
        style.Load(SavedHeader{uint32_t(bytes.size() + 8), UserStyle::kId, 0}, out);
        EXPECT_EQ(style.useDefault, c.bytes[0]);
        if (!style.useDefault) {
            EXPECT_STREQ(style.GetVolumePath(), c.path);
        }
    }
    // The last case left config mode on.
    shell.configMode = 0;
    // Lengths outside 1..256 are refused.
    for (uint16_t length : {0, 257}) {
        VirtualText in;
        // A first byte of 0 says that a path follows, so the length gets read. 257 is split into
        // the bytes 1 and 1, and 0 into 0 and 0.
        const uint8_t head[4] = {0, 0, uint8_t(length), uint8_t(length >> 8)};
        in.Write(head, 4);
        // As many characters are written as the length promises, so the refusal is due to the
        // length itself and not to data that ends early.
        std::string path(length, 'x');
        in.Write(path.data(), length);
        in.Seek(0);
        EXPECT_EQ(CodeOf([&] { GetUserStyle().Load(SavedHeader{uint32_t(4 + length + 8), 155, 0}, in); }), 600);
    }
}

TEST_F(UserVolumeTest, DamagedFileIsKeptAsideAndNamedBeforeANewVolume) {
    const std::string path = UserPath();
    // These bytes are no volume, and they are in place before the first open, so the open meets
    // them under the default path.
    folder.Write(NamePart(path), std::string(600, 'Z'));
    OpenUserVolume(0);
    const std::string aside = path + ".1";
    // The old bytes must survive unchanged under the new name.
    EXPECT_EQ(folder.Read(NamePart(aside)), std::string(600, 'Z'));
    ASSERT_EQ(shell.errors.size(), 1u);
    // errors and texts are read side by side: entry 0 of texts is the text that came with entry 0
    // of errors.
    EXPECT_EQ(shell.errors[0], kRenamedAside);
    EXPECT_EQ(shell.texts[0], aside);
    EXPECT_NE(FindUserVolume(), nullptr);
    EXPECT_EQ(UserVolumeReady(), 1);
}

TEST_F(UserVolumeTest, FileHeldByAnotherProcessMakesNothing) {
    OpenUserVolume(0);
    // The volume is made first so that there is a sound file to lose, then detached so that the
    // child can take it exclusively.
    DetachUserVolume();
    // Cleared by hand, so that the 0 expected below shows that the failed open did not set it.
    UserVolumeReady() = 0;
    const std::string before = folder.Read(NamePart(UserPath()));
    {
        // The child lives only in this block. The checks that read the file again come after it,
        // when the hold has ended.
        ChildProcess child(folder, ChildProcess::kExclusive, UserPath());
        OpenUserVolume(0);
        EXPECT_EQ(FindUserVolume(), nullptr);
        EXPECT_EQ(UserVolumeReady(), 0);
        EXPECT_EQ(shell.errors.size(), 1u);
    }
    // A file that is merely held is not treated as a damaged one: it is neither renamed aside nor
    // rewritten.
    EXPECT_FALSE(folder.Exists(NamePart(UserPath()) + ".1"));
    EXPECT_EQ(folder.Read(NamePart(UserPath())), before);
    EXPECT_FALSE(FolderCommandsOn());
}

TEST_F(UserVolumeTest, SetupDialogRefusesLongPathsAndKeepsTheAttachedFile) {
    OpenUserVolume(0);
    int changed = 0;
    // The file already attached: the dialog closes, nothing reattaches.
    DataBaseVolume* attached = FindUserVolume();
    // Steps are queued before the dialog runs, and each receives its window. A step must post OK
    // or Cancel, since RunUserSetupDlg returns only once the dialog has closed.
    steps.push_back([](Window* w) { PostMessageA(w->handle, WM_COMMAND, IDOK, 0); });
    RunUserSetupDlg(&changed);
    // The same object, not just some volume, shows that nothing was detached and attached again.
    EXPECT_EQ(FindUserVolume(), attached);
    EXPECT_EQ(changed, 0);

    // 257 characters: refused, the dialog stays open.
    const std::string longPath = "C:\\" + std::string(254, 'p');
    steps.push_back([&](Window* w) {
        auto* dialog = dynamic_cast<UserSetupDlg*>(w);
        dialog->useDefault.SetCheck(0);
        // SetCheck only changes the box, so the command that a click would send is given by hand.
        dialog->OnCommand(UserSetupDlg::kDefaultId);
        dialog->pathEdit.SetText(longPath.c_str());
        // OnOK is called directly so that its result can be seen while the dialog is still open;
        // the posted Cancel then closes it.
        EXPECT_EQ(dialog->OnOK(), 0);
        EXPECT_TRUE(IsWindow(w->handle));
        PostMessageA(w->handle, WM_COMMAND, IDCANCEL, 0);
    });
    RunUserSetupDlg(&changed);
    // The length is 3 + 254 = 257, one above the limit of 256. The list holds just this error, so
    // the first run of the dialog reported none.
    EXPECT_EQ(shell.errors, std::vector<int>{kPathTooLong});
    EXPECT_EQ(FindUserVolume(), attached);

    // A file that cannot be attached: the folder commands go off.
    const std::string blocked = folder.SystemPath("locked.cfd");
    folder.Write("locked.cfd", std::string(600, 'Z'));
    // The hold matters: the same bytes in a free file would be renamed aside and a new volume
    // made. The child stays until the test ends, so the file is blocked throughout the checks.
    ChildProcess child(folder, ChildProcess::kExclusive, blocked);
    steps.push_back([&](Window* w) {
        auto* dialog = dynamic_cast<UserSetupDlg*>(w);
        dialog->useDefault.SetCheck(0);
        dialog->OnCommand(UserSetupDlg::kDefaultId);
        dialog->pathEdit.SetText(blocked.c_str());
        PostMessageA(w->handle, WM_COMMAND, IDOK, 0);
    });
    RunUserSetupDlg(&changed);
    // The change is reported although the attach failed, because the volume attached before is
    // gone.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(FindUserVolume(), nullptr);
    EXPECT_EQ(UserVolumeReady(), 0);
    EXPECT_FALSE(FolderCommandsOn());
}

TEST_F(UserVolumeTest, RebuildIndexesKeepsTheFolders) {
    OpenUserVolume(0);
    // A folder made before the rebuild is what shows that contents are kept; the root folder alone
    // could have come from making a new volume.
    const uint32_t folderNumber = CreateFolder("Kept", kRootFolder);
    int changed = 0;
    ReindexUserVolume(&changed);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(shell.errors.empty());
    // The volume is looked up again after the rebuild instead of relying on a pointer taken
    // earlier.
    ASSERT_NE(FindUserVolume(), nullptr);
    EXPECT_EQ(UserVolumeReady(), 1);
    EXPECT_TRUE(Holds(folderNumber));
    EXPECT_TRUE(Holds(kRootFolder));
}

}  // namespace
}  // namespace user_test
