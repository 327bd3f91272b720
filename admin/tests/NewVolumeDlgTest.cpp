// The new-volume wizard and the structure copy wizard on the headless
// backend: the ways through the pages, the header spins, the area page's
// candidates, creation with the link copy, and what Cancel leaves.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "NewVolumeDlg.h"
#include "NewVolumeFixture.h"
#include "gui/MessageLoop.h"

namespace list_test {
namespace {

// Drives the modal wizards without a user: a test hands WizardSteps a list of lambdas, one per
// idle turn, which check the page now up, fill in its controls and usually post OK or Cancel.
// Because the click is posted, the wizard acts on it after the lambda has returned, and the
// following lambda meets the resulting page. Page numbers gather in seen, so a test can also prove
// which pages never came up. Once the modal loop has ended, the tests look at finished, the
// database's volume set, the documents and the file on disk.
class NewVolumeDlgTest : public NewVolumeTest {
protected:
    void SetUp() override {
        NewVolumeTest::SetUp();
        LoadMainResourceLibrary();
    }
    // Runs the wizard, giving each idle turn to the next step; notes every
    // page shown.
    void WizardSteps(Dialog& dialog, std::vector<std::function<void(NewVolumeDlg&)>> steps) {
        std::vector<std::function<void(Window*)>> windowSteps;
        for (auto& step : steps)
            windowSteps.push_back([this, step](Window* modal) {
                auto* wizard = dynamic_cast<NewVolumeDlg*>(modal);
                // A failed ASSERT leaves this lambda and not the test, so the step is skipped
                // while the modal loop goes on.
                ASSERT_NE(wizard, nullptr) << "another dialog is up";
                seen.insert(wizard->shownPage);
                step(*wizard);
            });
        RunSteps(dialog, windowSteps);
    }
    // Posted and not sent: a sent command would change the page while the calling step still holds
    // pointers into the old one.
    static void Next(NewVolumeDlg& wizard) { PostMessageA(wizard.handle, WM_COMMAND, IDOK, 0); }
    template <class Page>
    static Page* PageOf(NewVolumeDlg& wizard, int index) {
        // Gives null when the object at index is of another class than Page, so a step that
        // asserts on the result also checks the kind of page.
        return dynamic_cast<Page*>(wizard.Get(index, 1));
    }
    static bool OkEnabled(NewVolumeDlg& wizard) { return IsWindowEnabled(GetDlgItem(wizard.handle, IDOK)) != 0; }
    std::string FileBytes(const std::string& name) {
        // Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty
        // string.
        std::ifstream in(folder.HostPath(name), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Keeps growing over several WizardSteps calls in one test; clear it before a second run whose
    // pages are to be judged alone.
    std::set<int> seen;
};

TEST_F(NewVolumeDlgTest, AUserDefinedStructureSkipsTheVolumeArticleAndAreaPages) {
    OpenSource();
    DataBaseVolume& volume = NewVolume("own.db4", new DefAreas);
    NewVolumeDlg wizard(&volume, database.get());
    // Header values beyond the spins' ranges are shown and written clamped.
    volume_format::Put32(wizard.header.bytes + volume_format::kOffDocumentBase, 70000);
    volume_format::Put16(wizard.header.bytes + volume_format::kOffUpdateNumber, 60);
    WizardSteps(wizard, {
        [&](NewVolumeDlg& w) {
            auto* main = PageOf<DlgBaseMain>(w, NewVolumeDlg::kMain);
            ASSERT_NE(main, nullptr);
            // 70000 comes out as 32767 and 60 as 55. The same two numbers are expected in the
            // file's header after the wizard has ended.
            EXPECT_EQ(main->document.value, 32767);
            EXPECT_EQ(main->update.value, 55);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(w.handle, WizardDlg::kBackButton)));
            main->title.SetText("Own volume");
            Next(w);
        },
        [&](NewVolumeDlg& w) {
            auto* ask = PageOf<DlgBaseAsk>(w, NewVolumeDlg::kAsk);
            ASSERT_NE(ask, nullptr);
            EXPECT_TRUE(ask->existing.GetCheck());
            // Both buttons are set by hand, so that exactly one choice is on when the posted OK is
            // handled.
            ask->existing.SetCheck(0);
            ask->userDefined.SetCheck(1);
            Next(w);
        },
        [&](NewVolumeDlg& w) {
            EXPECT_EQ(w.currentPage, NewVolumeDlg::kStructure);
            const DefAreas* structure = volume.Structure();
            // The volume began with an empty DefAreas. By the time this page is up it has a single
            // area, number 0, with three attributes, and the editor's three rows stand for these.
            ASSERT_EQ(structure->Count(), 1u);
            EXPECT_EQ(structure->NumberAt(0), 0);
            EXPECT_EQ(structure->AreaAt(0)->Count(), 3u);
            auto* page = PageOf<DlgBaseStruct>(w, NewVolumeDlg::kStructure);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->fields.rowCount, 3) << "the editor shows the new structure";
            Next(w);
        },
        [&](NewVolumeDlg& w) {
            EXPECT_EQ(w.currentPage, NewVolumeDlg::kDone) << "no area 5, no source";
            EXPECT_TRUE(OkEnabled(w));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(PageOf<DlgBaseOK>(w, NewVolumeDlg::kDone)->handle,
                                                   DlgBaseOK::kDone)));
            Next(w);
        },
    });
    EXPECT_EQ(wizard.finished, 1);
    // The four steps note one page each. A stop at one of the skipped pages would add its number
    // here and also shift the later steps onto the wrong page.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 3, 6}));
    EXPECT_EQ(database->VolumeCount(), 1u) << "out of the set again";
    EXPECT_TRUE(Shown().empty());

    // The result is judged through a second DataBase opened on the path, not through the wizard's
    // objects. The structure page still showed area 0 alone, so finding 1002, 1003 and 1010 here
    // proves that the service areas were added after that page.
    DataBase reread;
    reread.AddVolume(Path("own.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
    DataBaseVolume* made = reread.GetVolume(0);
    for (uint16_t area : {uint16_t(0), kForms, kMenus, kScripts}) EXPECT_TRUE(made->Structure()->FindByNumber(area));
    uint8_t header[volume_format::kHeaderSize];
    made->ReadHeader(header);
    EXPECT_EQ(volume_format::Get32(header + volume_format::kOffDocumentBase), 32767u);
    EXPECT_EQ(volume_format::Get16(header + volume_format::kOffUpdateNumber), 55);
    // Room for the 128 title bytes of the header and a terminating zero.
    char title[129];
    DataBaseVolume::TitleFromHeader(header, title);
    EXPECT_STREQ(title, "Own volume");
}

TEST_F(NewVolumeDlgTest, ACopiedStructureWithAnArticleRelinksTheChosenArea) {
    OpenSource();
    // Both documents link to razdel 500, which makes their areas 10 and 1 candidates. The test
    // chooses just area 10, so 300 must be copied and 310 must not.
    Put({300, kPlain, "linked", {kRazdelSrc}});
    Put({310, kActs, "act", {kRazdelSrc}});
    DataBaseVolume& volume = NewVolume("copy.db4", new DefAreas);
    NewVolumeDlg wizard(&volume, database.get());
    WizardSteps(wizard, {
        [&](NewVolumeDlg& w) {
            PageOf<DlgBaseMain>(w, NewVolumeDlg::kMain)->title.SetText("Copied");
            Next(w);
        },
        [&](NewVolumeDlg& w) { Next(w); },  // the structure of an existing volume
        [&](NewVolumeDlg& w) {
            auto* page = PageOf<DlgBaseVol>(w, NewVolumeDlg::kVolume);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->grid.rowCount, 1);
            EXPECT_TRUE(OkEnabled(w));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(w.handle, WizardDlg::kBackButton)));
            const std::string row = page->grid.text.Text(0);
            // The 15 characters compared are the blank that follows the empty title, the text in
            // brackets and the line break. The file name is looked for in the rest of the row.
            EXPECT_EQ(row.substr(0, 15), " (update No 0)\n") << "an empty title and the update number";
            EXPECT_NE(row.find("src.db4"), std::string::npos) << row;
            Next(w);
        },
        [&](NewVolumeDlg& w) {
            EXPECT_EQ(w.currentPage, NewVolumeDlg::kArticle) << "method 0 skips the editor";
            auto* page = PageOf<DlgBaseR>(w, NewVolumeDlg::kArticle);
            char text[300] = "";
            page->name.GetText(text, sizeof text);
            EXPECT_STREQ(text, "Copied") << "the volume's title";
            Next(w);
        },
        [&](NewVolumeDlg& w) {
            auto* page = PageOf<DlgBaseClass>(w, NewVolumeDlg::kAreas);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->candidates, (std::vector<uint16_t>{kActs, kPlain}))
                << "areas with a razdel link, without 8 and the service areas";
            SetFocus(page->grid.handle);
            // Row 1 is the second candidate, area 10. The step ends without Next, so the wizard
            // stays on this page and the following step can see what the key did.
            page->grid.SetCurrentCell(1, 1, 0);
            headless::PressKey(VK_RETURN);  // chooses area 10
        },
        [&](NewVolumeDlg& w) {
            auto* page = PageOf<DlgBaseClass>(w, NewVolumeDlg::kAreas);
            // One flag for each candidate, in the same order: 0 for area 1 and 1 for area 10. On
            // the last page the flags have become the list of chosen area numbers, {10}.
            EXPECT_EQ(page->selected, (std::vector<int>{0, 1}));
            EXPECT_EQ(page->grid.marks.FrameOf(1), 0);
            Next(w);
        },
        [&](NewVolumeDlg& w) {
            EXPECT_EQ(w.currentPage, NewVolumeDlg::kDone);
            EXPECT_EQ(w.chosenAreas, std::vector<uint16_t>{kPlain});
            Next(w);
        },
    });
    EXPECT_EQ(wizard.finished, 1);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(HeldIn(volume, kForm), "record");
    auto copy = CopyOf(volume, 300);
    // A single link that no longer names 500 shows that the old link was replaced and no second
    // one added. The number it holds leads to the document named after the volume's title.
    const std::vector<uint32_t> links = Values(*copy, kLinkFieldType, kRazdel);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_NE(links[0], kRazdelSrc);
    EXPECT_EQ(Text(*CopyOf(volume, links[0]), kName), "Copied") << "the new razdel";
    EXPECT_EQ(HeldIn(volume, 310), "-");
}

TEST_F(NewVolumeDlgTest, WithoutAnArticleTheAreaPageIsSkippedAndCancelDeletesTheFile) {
    OpenSource();
    DataBaseVolume& volume = NewVolume("plain.db4", new DefAreas);
    NewVolumeDlg wizard(&volume, database.get());
    WizardSteps(wizard, {
        [&](NewVolumeDlg& w) { Next(w); },
        [&](NewVolumeDlg& w) { Next(w); },
        [&](NewVolumeDlg& w) { Next(w); },
        [&](NewVolumeDlg& w) {
            auto* page = PageOf<DlgBaseR>(w, NewVolumeDlg::kArticle);
            page->create.SetCheck(0);
            // The handler is called directly after the box is cleared, so that the page reacts as
            // to a click and disables the name field.
            page->OnCommand(DlgBaseR::kCreate);
            EXPECT_FALSE(IsWindowEnabled(page->name.handle));
            Next(w);
        },
        [&](NewVolumeDlg& w) {
            EXPECT_EQ(w.currentPage, NewVolumeDlg::kDone);
            Next(w);
        },
    });
    EXPECT_EQ(seen.count(NewVolumeDlg::kAreas), 0u);
    // The six are forms 600 and 601, menu 700 with its target 710, script 800 and the area-8
    // document 900. A new razdel would make seven.
    EXPECT_EQ(volume.GetMainKey()->PresentSet().Count(), 6) << "the service documents and area 8, no razdel";

    const std::string path = Path("gone.db4");
    seen.clear();
    // Set to 0 in a statement of its own, because a static's initializer runs once and a repeated
    // test would go on counting from the old value.
    static int steps;
    steps = 0;
    headless::SetIdleHook([&] {
        // Turns before the dialog has a window are not counted. A count of 1 at the end therefore
        // means that the first Cancel closed the wizard.
        Window* modal = ModalDialog();
        if (!modal || !modal->handle) return false;
        ++steps;
        PostMessageA(modal->handle, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_TRUE(std::filesystem::exists(folder.HostPath("plain.db4")));
    EXPECT_EQ(CreateNewVolumeFile(path.c_str(), database.get()), 0);
    // The hook must go before the test ends, or it would cancel dialogs opened later.
    headless::SetIdleHook(nullptr);
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.HostPath("gone.db4")));
}

TEST_F(NewVolumeDlgTest, TheStructureCopyGivesStructureAndServiceDocuments) {
    OpenSource();
    // A second source without the service areas.
    DefAreas* bare = ListStructure();
    MakeVolumeFile(Path("bare.db4"), bare);
    bare->Release();
    // The database now has two volumes, which are the rows of the volume page: src.db4 in row 0
    // and bare.db4 in row 1.
    database->AddVolume(Path("bare.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    for (const char* name : {"t1.db4", "t2.db4"}) {
        DefAreas* own = new DefAreas;
        auto* area = new DefFields;
        area->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
        own->AddArea(kPlain, area);
        MakeVolumeFile(Path(name), own);
        own->Release();
    }
    for (int row : {0, 1}) {
        const std::string name = row == 0 ? "t1.db4" : "t2.db4";
        // The target is held by its own handle and stays outside the database. The page therefore
        // offers two rows and the count is still 2 afterwards.
        VolumeHandle target(Path(name).c_str(), OpenAccess::kReadWrite, 0);
        CopyStructDlg wizard(target.Get(), database.get());
        WizardSteps(wizard, {
            [&](NewVolumeDlg& w) {
                EXPECT_EQ(w.currentPage, NewVolumeDlg::kVolume);
                char caption[100] = "";
                GetWindowTextA(w.handle, caption, sizeof caption);
                EXPECT_STREQ(caption, "Copy database volume structure");
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(w.handle, WizardDlg::kBackButton)));
                auto* page = PageOf<DlgBaseVol>(w, NewVolumeDlg::kVolume);
                ASSERT_EQ(page->grid.rowCount, 2);
                page->grid.SetCurrentCell(1, row, 0);
                Next(w);
            },
            [&](NewVolumeDlg& w) {
                EXPECT_EQ(w.currentPage, NewVolumeDlg::kDone);
                Next(w);
            },
        });
        EXPECT_EQ(wizard.finished, 1);
        EXPECT_EQ(database->VolumeCount(), 2u);
        const DefAreas* structure = target.Get()->Structure();
        // Areas kActs and kOther come from the chosen source, as the target was made with area
        // kPlain alone. The three service areas must be there even for t2.db4, whose source has
        // none; documents such as form 600 arrive just from src.db4.
        for (uint16_t area : {kActs, kOther, kForms, kMenus, kScripts})
            EXPECT_TRUE(structure->FindByNumber(area)) << name << " " << area;
        EXPECT_EQ(HeldIn(*target.Get(), kForm), row == 0 ? "record" : "-") << name;
        EXPECT_EQ(HeldIn(*target.Get(), kRazdelSrc), "-") << "no razdel is written";
    }
    EXPECT_TRUE(Shown().empty());

    const std::string before = FileBytes("t1.db4");
    {
        // The inner block closes the wizard and the handle before the bytes are read again, so
        // anything written while closing would show up in the comparison too.
        VolumeHandle target(Path("t1.db4").c_str(), OpenAccess::kReadWrite, 0);
        CopyStructDlg wizard(target.Get(), database.get());
        WizardSteps(wizard, {[&](NewVolumeDlg& w) { PostMessageA(w.handle, WM_COMMAND, IDCANCEL, 0); }});
        EXPECT_EQ(wizard.finished, 0);
    }
    EXPECT_EQ(FileBytes("t1.db4"), before);
}

}  // namespace
}  // namespace list_test
