// Filling a new volume over a database whose source volume holds forms,
// menu and script documents, an area-8 document and a razdel; and the link
// copy that re-points documents of chosen areas to the new razdel.
#include <algorithm>

#include "NewVolumeFill.h"
#include "NewVolumeFixture.h"
#include "core/Error.h"
#include "gui/MessageLoop.h"

namespace list_test {
namespace {

// Calls FillNewVolume and CopyLinkAttributes directly, with no wizard in between. A test opens the
// source database, makes a target volume and runs Fill, which sets the title in the header, passes
// it on and hands back the new razdel's number and, through sourceRazdel, the source's. The link
// copy needs both numbers, so it has to come after Fill. Results are read from the target's main
// key and its documents, and in one test from the file opened again.
class NewVolumeFillTest : public NewVolumeTest {
protected:
    // The new volume's own structure: area 10 and its own area 1002.
    DataBaseVolume& Target() {
        auto* structure = new DefAreas;
        DefAreas* source = ListStructure();
        // Each area is copied into a new DefFields, since the structure it is taken from is
        // released right after the loop.
        for (uint16_t area : {kActs, razdels::kArea, kPlain})
            structure->AddArea(area, new DefFields(*source->FindByNumber(area)));
        source->Release();
        auto* forms = new DefFields;
        forms->SetName("Own forms");
        forms->AddAttribute(1, new DefNumField("Name", kStringFieldType, DefNumField::kIndexed));
        // With Name this makes two attributes. That count and the name "Own forms" let a test tell
        // this area 1002 from the one in the service structure.
        auto* link = new DefNumField("Area", kLinkFieldType, 3);
        forms->AddAttribute(3, link);
        structure->AddArea(kForms, forms);
        return NewVolume("new.db4", structure);
    }
    uint32_t Fill(DataBaseVolume& target, DataBaseVolume* source, const char* article, uint32_t& sourceRazdel) {
        uint8_t header[volume_format::kHeaderSize];
        target.ReadHeader(header);
        SetTitle(header, "New volume");
        return FillNewVolume(*database, target, source, header, article, sourceRazdel);
    }
};

TEST_F(NewVolumeFillTest, ServiceAreasHeaderDocumentsAndRazdelAreWritten) {
    OpenSource();
    DataBaseVolume& target = Target();
    // Starts at 0, so the 500 expected below can come from the call alone.
    uint32_t sourceRazdel = 0;
    const uint32_t razdel = Fill(target, Volume(0), "New razdel", sourceRazdel);
    ASSERT_EQ(database->VolumeCount(), 2u);
    EXPECT_EQ(database->GetVolume(1), &target) << "inserted at the end";
    EXPECT_EQ(sourceRazdel, kRazdelSrc);
    ASSERT_NE(razdel, 0u);

    // Structure and header, read back from the file.
    {
        DataBase reread;
        reread.AddVolume(Path("new.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
        const DefAreas* structure = reread.GetVolume(0)->Structure();
        ASSERT_TRUE(structure->FindByNumber(kForms));
        EXPECT_STREQ(structure->FindByNumber(kForms)->Name(), "Own forms") << "the volume's own 1002 stays";
        EXPECT_EQ(structure->FindByNumber(kForms)->Count(), 2u);
        ASSERT_TRUE(structure->FindByNumber(kMenus));
        // Target has neither 1003 nor 1010, so these attribute counts belong to areas the fill
        // added, while 1002 keeps its own two attributes.
        EXPECT_EQ(structure->FindByNumber(kMenus)->Count(), 10u);
        ASSERT_TRUE(structure->FindByNumber(kScripts));
        EXPECT_EQ(structure->FindByNumber(kScripts)->Count(), 2u);
        uint8_t header[volume_format::kHeaderSize];
        reread.GetVolume(0)->ReadHeader(header);
        char title[129];
        DataBaseVolume::TitleFromHeader(header, title);
        EXPECT_STREQ(title, "New volume");
    }

    // The service documents came from the source, and area 8 with them.
    for (uint32_t n : {kForm, kDefaultForm, kMenu, kMenuTarget, kScript, kAreaEight})
        EXPECT_EQ(HeldIn(target, n), "record") << n;
    EXPECT_EQ(HeldIn(target, kRazdelSrc), "-");
    auto made = CopyOf(target, razdel);
    EXPECT_EQ(made->Area(), razdels::kArea);
    EXPECT_EQ(Text(*made, kName), "New razdel");
    // The new razdel links to document 900, the area-8 document copied in the same fill, although
    // Target's own structure has no area 8.
    EXPECT_EQ(Values(*made, kLinkFieldType, razdels::kFirstCopied), std::vector<uint32_t>{kAreaEight});
}

TEST_F(NewVolumeFillTest, TheLinkCopyRepointsChosenAreasWithoutASecondLink) {
    OpenSource();
    Put({300, kPlain, "linked", {kRazdelSrc}});
    // A document with two links: the one to 500 must be changed and the one to 77 left alone.
    Put({301, kPlain, "linked twice", {kRazdelSrc, 77}});
    Put({302, kPlain, "elsewhere", {77}});
    Put({310, kActs, "act", {kRazdelSrc}});
    DataBaseVolume& target = Target();
    uint32_t sourceRazdel = 0;
    const uint32_t razdel = Fill(target, Volume(0), "New razdel", sourceRazdel);
    ASSERT_NE(razdel, 0u);

    CopyLinkAttributes(*database, target, {kPlain}, razdel, sourceRazdel);
    EXPECT_EQ(Values(*CopyOf(target, 300), kLinkFieldType, kRazdel), std::vector<uint32_t>{razdel});
    std::vector<uint32_t> twice = Values(*CopyOf(target, 301), kLinkFieldType, kRazdel);
    // Sorted because the order of the links is not part of the check. The new razdel's number is
    // not known beforehand, so the expected pair is ordered with min and max: a razdel 1000 would
    // give {77, 1000}.
    std::sort(twice.begin(), twice.end());
    EXPECT_EQ(twice, (std::vector<uint32_t>{std::min(razdel, 77u), std::max(razdel, 77u)}))
        << "the re-pointed link is the razdel link: none is added";
    EXPECT_EQ(HeldIn(target, 302), "-") << "not linked to the source razdel";
    EXPECT_EQ(HeldIn(target, 310), "-") << "area 1 was not chosen";
    EXPECT_EQ(HeldIn(*Volume(0), 300), "record") << "the source keeps its own copy";
    // The change of link is made in the target's copy; document 300 in the source still points to
    // 500.
    EXPECT_EQ(Values(*CopyOf(*Volume(0), 300), kLinkFieldType, kRazdel), std::vector<uint32_t>{kRazdelSrc});
    EXPECT_TRUE(Shown().empty());
}

TEST_F(NewVolumeFillTest, WithoutSourceOrArticle) {
    OpenSource();
    {
        DataBaseVolume& target = Target();
        // Starts at 9 to show that the call itself sets it to 0 when there is no source volume.
        uint32_t sourceRazdel = 9;
        const uint32_t razdel = Fill(target, nullptr, "Alone", sourceRazdel);
        EXPECT_EQ(sourceRazdel, 0u);
        ASSERT_NE(razdel, 0u) << "a razdel document is still written";
        EXPECT_EQ(target.GetMainKey()->PresentSet().Count(), 1) << "no service documents";
        EXPECT_EQ(Text(*CopyOf(target, razdel), kName), "Alone");
        // Takes the first target, at index 1 behind the source, out again, so that the second fill
        // starts from a database with the source alone.
        EXPECT_EQ(database->RemoveVolume(1), 0);
    }
    DataBaseVolume& second = NewVolume("second.db4", ListStructure());
    uint32_t sourceRazdel = 0;
    // An empty article leaves out just the razdel: the result is 0, yet the service documents are
    // still copied, as form 600 shows.
    EXPECT_EQ(Fill(second, Volume(0), "", sourceRazdel), 0u) << "an empty article gives no razdel";
    EXPECT_EQ(HeldIn(second, kForm), "record");
}

TEST_F(NewVolumeFillTest, CancelDuringTheLinkCopyKeepsWhatWasStored) {
    OpenSource();
    for (uint32_t n : {300u, 301u, 303u}) Put({n, kPlain, "linked", {kRazdelSrc}});
    DataBaseVolume& target = Target();
    uint32_t sourceRazdel = 0;
    const uint32_t razdel = Fill(target, Volume(0), "New razdel", sourceRazdel);
    // Static, so that the hook lambdas can reach them without a capture. They outlive the test,
    // which is why steps is cleared before use.
    static std::vector<std::string> steps;
    static std::string right;
    steps.clear();
    GetDataBaseHooks().statusProgressActive = [] { return 0; };
    GetDataBaseHooks().beginStatusProgress = [](const char* text, const char* r, uint32_t total) {
        right = std::string(text) + "|" + r + "|" + std::to_string(total);
    };
    GetDataBaseHooks().stepStatusProgress = [](const char* text, uint32_t) {
        steps.push_back(text);
        StoreCancel();  // as the wizard's Cancel does while the copy runs
    };
    // The cancel stored during the first step surfaces as ErrCancel from the copy itself. The
    // total of 3 counts the linked documents 300, 301 and 303, and "1/3" stays the single step
    // reported.
    EXPECT_THROW(CopyLinkAttributes(*database, target, {kPlain}, razdel, sourceRazdel), ErrCancel);
    EXPECT_EQ(right, "Copying attributes|99999/99999|3");
    EXPECT_EQ(steps, std::vector<std::string>{"1/3"});
    // The two answers are joined: "record" for 300 and "-" for 301. The cancel thus takes effect
    // after the first document is stored and before the second, and nothing is rolled back.
    EXPECT_EQ(HeldIn(target, 300) + HeldIn(target, 301), "record-") << "the first stays, the rest never came";
}

}  // namespace
}  // namespace list_test
