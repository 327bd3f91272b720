// The search scope: record 20, the tree's states and toggling, the dialog's
// OK and Close, when it shows, and the card's "Look in" button.
#include <cstring>
#include <functional>

#include "CondDlgFixture.h"
#include "core/VirtualText.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "search/Conditions.h"
#include "search/ContextCondition.h"
#include "searchcards/WhereDlg.h"

namespace searchcards_test {
namespace {

class ScopeShell : public ShellServices {
public:
    void ShowError(const Error& error) override { shown.push_back(error.Code()); }
    int ConfigMode() override { return config; }
    std::vector<int32_t> shown;
    int config = 0;
};

bool Cancelled(const std::function<void()>& f) {
    try {
        f();
    } catch (const ErrCancel&) {
        return true;
    }
    return false;
}

std::vector<int32_t> Listed(const WhereObjs& objects) { return std::vector<int32_t>(objects.begin(), objects.end()); }

TEST(DefCondRecord, RoundTripOldVersionsDamageAndConfig) {
    ScopeShell shell;
    SetShellServices(&shell);
    EXPECT_EQ(FindSaved(DefCond::kId), &DefaultScope());

    DefCond written;
    written.Append(condSel{7, 3, 10});
    written.Append(condSel{0xFFFFFFFF, 0xFFFFFFFF, 12});
    written.show = 0;
    VirtualText text;
    SavedHeader header{0, DefCond::kId, 0};
    ASSERT_EQ(written.Save(header, text), 1);
    EXPECT_EQ(header.zero, 2);
    EXPECT_EQ(text.Size(), 4u + 2 * 10 + 4);
    header.length = uint32_t(text.Size() + 8);

    struct Case {
        const char* what;
        uint16_t version;
        uint32_t length;  // of the data
        uint32_t entries;
        int32_t show;
    } cases[] = {
        {"whole", 2, text.Size(), 2, 0},
        {"version 1", 1, text.Size(), 0, 1},
        {"version 0", 0, text.Size(), 0, 1},
        {"flag cut off", 2, text.Size() - 4, 2, 1},
        {"one entry cut", 2, text.Size() - 10, 1, 1},
        {"no count", 2, 2, 0, 1},
    };
    for (const Case& c : cases) {
        DefCond read;
        read.Append(condSel{1, 1, 1});
        read.show = 5;
        text.Seek(0);
        SavedHeader h{c.length + 8, DefCond::kId, c.version};
        EXPECT_EQ(read.Load(h, text), 1);
        ASSERT_EQ(read.Count(), c.entries) << c.what;
        EXPECT_EQ(read.show, c.show) << c.what;
        if (c.entries) {
            EXPECT_EQ(read[0].number, 7u);
            EXPECT_EQ(read[0].key, 3u);
            EXPECT_EQ(read[0].part, 10);
        }
        if (c.entries == 2) {
            EXPECT_EQ(read[1].part, 12);
        }
    }
    // A huge count is believed only as far as the record holds entries.
    VirtualText damaged;
    const uint32_t huge = 0xFFFFFFF0;
    damaged.Write(&huge, 4);
    damaged.Write("0123456789", 10);
    damaged.Seek(0);
    DefCond read;
    ASSERT_EQ(read.Load(SavedHeader{8 + 14, DefCond::kId, 2}, damaged), 1);
    EXPECT_EQ(read.Count(), 1u);
    EXPECT_EQ(read.show, 1);

    // Under "config" nothing is written.
    shell.config = 1;
    VirtualText none;
    EXPECT_EQ(written.Save(header, none), 0);
    EXPECT_EQ(none.Size(), 0u);
    SetShellServices(nullptr);
}

// A small tree: All (0), A (1) with A1, A2, B (1) with B1 holding B1x, C (1).
const std::vector<uint32_t> kLevels = {0, 1, 2, 2, 1, 2, 3, 1};

TEST(ScopeTree, StatesComeFromTheChildrenAndTogglingWalksUp) {
    struct Opening {
        std::vector<int> marked, states;
    } openings[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 1, 1, 0, 0, 0, 0}, {2, 1, 1, 1, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 1, 1, 1, 0}},
        {{0, 0, 1, 0, 0, 0, 0, 1}, {2, 2, 1, 0, 0, 0, 0, 1}},
        // A group marked alone follows its children.
        {{0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 1, 1, 0, 0, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Opening& o : openings) {
        std::vector<int> states = o.marked;
        WhereDlg::ObjGrid::ComputeStates(kLevels, states);
        EXPECT_EQ(states, o.states);
    }

    struct Step {
        int row;
        std::vector<int> states;
        int first, end;  // the rows changed
    } steps[] = {
        {1, {2, 1, 1, 1, 0, 0, 0, 0}, 0, 4},  // a group ticks its objects
        {3, {2, 2, 1, 0, 0, 0, 0, 0}, 1, 4},  // one unticked: partly chosen
        {2, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 3},  // none left
        {0, {1, 1, 1, 1, 1, 1, 1, 1}, 0, 8},  // everything
        {6, {2, 1, 1, 1, 0, 0, 0, 1}, 0, 7},  // up through B1 and B
        {4, {1, 1, 1, 1, 1, 1, 1, 1}, 0, 7},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 8},
        {7, {2, 0, 0, 0, 0, 0, 0, 1}, 0, 8},
        {5, {2, 0, 0, 0, 1, 1, 1, 1}, 4, 7},  // All stays 2: the walk stops at B
    };
    std::vector<int> states(kLevels.size(), 0);
    for (const Step& s : steps) {
        int end = -1;
        const int first = WhereDlg::ObjGrid::Toggle(kLevels, states, s.row, &end);
        EXPECT_EQ(states, s.states) << "row " << s.row;
        EXPECT_EQ(first, s.first) << "row " << s.row;
        EXPECT_EQ(end, s.end) << "row " << s.row;
    }
}

// The laws' volume with two objects under area 10: the table is All (0),
// the area (1), Кодексы (2) and Законы (3).
class WhereDlgTest : public CondDlgTest {
protected:
    void SetUp() override {
        CondDlgTest::SetUp();
        LoadMainResourceLibrary();  // the tick pictures
        SetShellServices(&shell);
        DefaultScope().Clear();
        PrepareSearchObjects(*database, nullptr);
        SearchObjectTable& table = SearchObjectTable::Of(*database);
        ASSERT_EQ(table.Count(), 2u);
        AddSearchObject(table, SearchObjectKey{1, 1, kLawArea}, kCodes, new Template(kLawArea), 1, nullptr, {});
        AddSearchObject(table, SearchObjectKey{1, 2, kLawArea}, kLaws, new Template(kLawArea), 1, nullptr, {});
        ASSERT_EQ(table.Count(), 4u);
    }
    void TearDown() override {
        DefaultScope().Clear();
        SetShellServices(nullptr);
        CondDlgTest::TearDown();
    }
    static WhereDlg* Open() { return dynamic_cast<WhereDlg*>(ModalDialog()); }
    // Space on a row of the tree.
    static void Toggle(WhereDlg* dialog, int row) {
        dialog->grid->SetCurrentCell(0, row, 0);
        SendMessageA(dialog->grid->handle, WM_CHAR, ' ', 0);
    }
    static bool OkEnabled(WhereDlg* dialog) { return IsWindowEnabled(GetDlgItem(dialog->handle, IDOK)); }

    static constexpr const char* kCodes = "\xCA\xEE\xE4\xE5\xEA\xF1\xFB";  // Кодексы
    static constexpr const char* kLaws = "\xC7\xE0\xEA\xEE\xED\xFB";       // Законы
    ScopeShell shell;
};

TEST_F(WhereDlgTest, TickingUntickingAndOkRebuildTheChoice) {
    auto objects = std::make_unique<WhereObjs>();
    objects->Add(2);
    Script({[&] {
        WhereDlg* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(TextOf(dialog->handle), "Look in");
        EXPECT_EQ(dialog->grid->states, (std::vector<int>{2, 2, 1, 0}));
        EXPECT_EQ(IsDlgButtonChecked(dialog->handle, WhereDlg::kShowCheck), BST_CHECKED);
        struct Step {
            int row;
            std::vector<int> states;
            bool ok;
        } steps[] = {
            {1, {1, 1, 1, 1}, true},   // the group ticks both
            {3, {2, 2, 1, 0}, true},   // one unticked: partly chosen
            {2, {0, 0, 0, 0}, false},  // nothing chosen: no OK
            {3, {2, 2, 0, 1}, true},
        };
        for (const Step& s : steps) {
            Toggle(dialog, s.row);
            EXPECT_EQ(dialog->grid->states, s.states) << s.row;
            EXPECT_EQ(OkEnabled(dialog), s.ok) << s.row;
        }
        // A name wider than the column wraps onto more lines.
        const int one = dialog->grid->RowHeight(3);
        dialog->grid->names[3] = std::string(60, 'W') + " " + std::string(60, 'W');
        EXPECT_GT(dialog->grid->RowHeight(3), one);
        dialog->grid->names[3] = kLaws;
        CheckDlgButton(dialog->handle, WhereDlg::kShowCheck, BST_UNCHECKED);
        // Tab leaves the tree for the check box.
        ::SetFocus(dialog->grid->handle);
        unsigned tab = VK_TAB;
        dialog->grid->OnKeyDown(&tab);
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog->handle, WhereDlg::kShowCheck));
        PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
    }});
    RunWhereDlg(&objects, 2, database.get());
    EXPECT_EQ(Listed(*objects), (std::vector<int32_t>{3}));
    ASSERT_EQ(DefaultScope().Count(), 1u);
    EXPECT_EQ(DefaultScope()[0].key, 1u);
    EXPECT_EQ(DefaultScope()[0].number, 2u);
    EXPECT_EQ(DefaultScope()[0].part, kLawArea);
    EXPECT_EQ(DefaultScope().show, 0);
    EXPECT_TRUE(shell.shown.empty());

    // The group ticked: its real objects, the heading without a condition
    // left out.
    Script({[&] {
        WhereDlg* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(IsDlgButtonChecked(dialog->handle, WhereDlg::kShowCheck), BST_UNCHECKED);
        Toggle(dialog, 0);
        PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
    }});
    RunWhereDlg(&objects, 2, database.get());
    EXPECT_EQ(Listed(*objects), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(DefaultScope().Count(), 3u);
}

// Keys in the tree as a user presses them: Space ticks the current row,
// Enter confirms the dialog with the choice as it stands.
TEST_F(WhereDlgTest, SpaceTicksInTheTreeAndEnterConfirms) {
    auto objects = std::make_unique<WhereObjs>();
    objects->Add(2);
    std::vector<int> afterSpace;
    Script({[&] {
                WhereDlg* dialog = Open();
                ASSERT_NE(dialog, nullptr);
                ::SetFocus(dialog->grid->handle);
                dialog->grid->SetCurrentCell(0, 3, 0);
                platform::headless::PressKey(VK_SPACE);
            },
            [&] {
                WhereDlg* dialog = Open();
                ASSERT_NE(dialog, nullptr);
                afterSpace = dialog->grid->states;
                platform::headless::PressKey(VK_RETURN);
            }});
    RunWhereDlg(&objects, 2, database.get());
    EXPECT_EQ(afterSpace, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(Listed(*objects), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(WhereDlgTest, CloseRaisesCancelAndKeepsTheList) {
    auto objects = std::make_unique<WhereObjs>();
    objects->Add(2);
    DefaultScope().Append(condSel{0xFFFFFFFF, 0xFFFFFFFF, kLawArea});
    Script({[&] {
        WhereDlg* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        Toggle(dialog, 0);
        PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_TRUE(Cancelled([&] { RunWhereDlg(&objects, 2, database.get()); }));
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(Listed(*objects), (std::vector<int32_t>{2}));
    ASSERT_EQ(DefaultScope().Count(), 1u);
    EXPECT_EQ(DefaultScope()[0].part, kLawArea);
    EXPECT_TRUE(shell.shown.empty());
}

// Which modes show the dialog, and the default scope of an empty choice.
TEST_F(WhereDlgTest, ModesTheShowFlagAndTheDefaultScope) {
    DefaultScope().Append(condSel{1, 1, kLawArea});  // Кодексы
    struct Case {
        int mode;
        int32_t show;
        bool shown;
    } cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}, {2, 0, true}};
    for (const Case& c : cases) {
        DefaultScope().show = c.show;
        int opened = 0;
        Script({[&] {
            WhereDlg* dialog = Open();
            if (!dialog) return;
            ++opened;
            EXPECT_EQ(dialog->grid->states, (std::vector<int>{2, 2, 1, 0}));
            PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
        }});
        std::unique_ptr<WhereObjs> objects;
        RunWhereDlg(&objects, c.mode, database.get());
        EXPECT_EQ(opened, c.shown ? 1 : 0) << c.mode << "/" << c.show;
        ASSERT_NE(objects, nullptr);
        EXPECT_EQ(Listed(*objects), (std::vector<int32_t>{2})) << c.mode << "/" << c.show;
    }
    // A scope naming nothing that exists takes the first real objects.
    DefaultScope().Clear();
    std::unique_ptr<WhereObjs> objects;
    RunWhereDlg(&objects, 0, database.get());
    EXPECT_EQ(Listed(*objects), (std::vector<int32_t>{1}));
}

TEST_F(WhereDlgTest, ADatabaseWithoutObjectsShows1763AndCancels) {
    const std::string path = folder.SystemPath("empty.db4");
    MakeVolumeFile(path);
    myDataBase empty;
    empty.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    std::unique_ptr<WhereObjs> objects;
    EXPECT_TRUE(Cancelled([&] { RunWhereDlg(&objects, 2, &empty); }));
    EXPECT_EQ(shell.shown, (std::vector<int32_t>{1763}));
    EXPECT_EQ(objects, nullptr);
}

// Objects of two areas share no attributes: the card offers the name and
// the context search over both.
TEST_F(WhereDlgTest, ObjectsOfSeveralAreasGiveTheNameAndTheContextRows) {
    SearchObjectTable& table = SearchObjectTable::Of(*database);
    AddSearchObject(table, SearchObjectKey{2, 1, 11}, "\xCF\xE8\xF1\xFC\xEC\xE0", new Template(11), 0, nullptr,
                    {});  // Письма
    ASSERT_EQ(table.Count(), 5u);
    form = std::make_unique<Doc>(database.get());
    card = std::make_unique<CondDlg>(form.get(), *list, 0, nullptr);
    card->objects = std::make_unique<WhereObjs>();
    card->objects->Add(2);
    card->objects->Add(4);
    ASSERT_TRUE(card->ChooseAreas());
    ASSERT_EQ(card->Count(), 2);
    EXPECT_EQ(card->RowName(0), "Name");
    EXPECT_EQ(card->RowName(1), "Context search");
    EXPECT_EQ(card->area, 0xFFFF);
}

// Another area from "Look in": the text and name conditions stay, the
// others go with the old area's rows.
TEST_F(WhereDlgTest, ChangingTheAreaKeepsTheTextAndNameConditions) {
    constexpr uint16_t kLetters = 11;
    const std::string path = folder.SystemPath("two.db4");
    DefAreas* structure = LawStructure();
    auto* letters = new DefFields;
    letters->SetName("\xCF\xE8\xF1\xFC\xEC\xEE");  // Письмо
    letters->AddAttribute(kTitle, new DefNumField(kTitleName, kStringFieldType, 1));
    letters->AddAttribute(kAdopted, new DefNumField(kAdoptedName, kDateFieldType, 1));
    structure->AddArea(kLetters, letters);
    const IndexedAttribute indexed[] = {{kLawArea, kTitle}, {kLawArea, kAdopted}, {kLetters, kTitle}, {kLetters, kAdopted}};
    MakeVolumeFile(path, structure, indexed, 4);
    structure->Release();
    myDataBase two;
    two.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    SetAppDataBase(&two);

    auto held = std::make_unique<Template>(kLawArea);
    auto text = std::make_unique<ContextCondition>();
    text->SetFieldNumber(0xFFFF);
    text->AddPattern("\xEA\xEE\xE4\xE5\xEA\xF1");  // кодекс
    held->AddField(text.release());
    auto name = std::make_unique<ContextCondition>();
    name->SetFieldNumber(kTitle);
    name->AddPattern("\xF2\xF0\xF3\xE4");  // труд
    held->AddField(name.release());
    auto date = std::make_unique<DateCondition>();
    date->SetFieldNumber(kAdopted);
    date->SetFirstDate(MakePackedDate(1998, 7, 31));
    held->AddField(date.release());
    ScrObjList query(nullptr);
    query.SetQuery(kLawArea, 0, ScrObjList::kKindNewSearch);
    query.SetTemplate(held.release());
    {
        CondDlg letterCard(nullptr, query, 0, nullptr);
        letterCard.objects = std::make_unique<WhereObjs>();
        AddSearchObjectOfArea(*letterCard.objects, kLawArea, two, nullptr);
        ASSERT_TRUE(letterCard.ChooseAreas());
        EXPECT_EQ(letterCard.card->FieldCount(), 3u);
        Script({[&] { PostMessageA(letterCard.handle, WM_COMMAND, CondDlg::kLookIn, 0); },
                [&] {
                    WhereDlg* dialog = Open();
                    ASSERT_NE(dialog, nullptr);
                    Toggle(dialog, 1);  // not the laws
                    Toggle(dialog, 2);  // the letters
                    PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
                },
                [&] {
                    EXPECT_EQ(letterCard.area, kLetters);
                    EXPECT_EQ(letterCard.card->FieldCount(), 2u);
                    EXPECT_NE(letterCard.card->FindField(kContextConditionType, 0xFFFF), nullptr);
                    EXPECT_NE(letterCard.card->FindField(kContextConditionType, kTitle), nullptr);
                    EXPECT_EQ(letterCard.card->FindField(kDateConditionType, kAdopted), nullptr);
                    int marked = 0;
                    for (int s : letterCard.state) marked += s != 0;
                    EXPECT_EQ(marked, 2);
                    PostMessageA(letterCard.handle, WM_COMMAND, IDCANCEL, 0);
                }});
        letterCard.Execute();
    }
    SetAppDataBase(database.get());
}

// The card asks a new query's objects first, and "Look in" changes them:
// the rows follow, the label names the objects, Close changes nothing.
TEST_F(WhereDlgTest, TheCardsLookInButton) {
    int asked = 0;
    Script({[&] {
        WhereDlg* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        ++asked;
        Toggle(dialog, 1);  // the area and both objects
        PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
    }});
    form = std::make_unique<Doc>(database.get());
    card = std::make_unique<CondDlg>(form.get(), *list, 1, nullptr);
    ASSERT_TRUE(card->ChooseAreas());
    EXPECT_EQ(asked, 1);
    ASSERT_NE(card->objects, nullptr);
    EXPECT_EQ(Listed(*card->objects), (std::vector<int32_t>{1, 2, 3}));
    const int rows = card->Count();
    EXPECT_GE(rows, 3);
    Script({[&] {
                EXPECT_EQ(TextOf(GetDlgItem(card->handle, CondDlg::kObjectNames)),
                          std::string("\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2, ") + kCodes + ", " + kLaws);  // Документ
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(card->handle, CondDlg::kLookIn)));
                PostMessageA(card->handle, WM_COMMAND, CondDlg::kLookIn, 0);
            },
            [&] {
                // Close: nothing changes.
                WhereDlg* dialog = Open();
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->grid->states, (std::vector<int>{1, 1, 1, 1}));
                Toggle(dialog, 3);
                PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
            },
            [&] {
                EXPECT_EQ(Listed(*card->objects), (std::vector<int32_t>{1, 2, 3}));
                PostMessageA(card->handle, WM_COMMAND, CondDlg::kLookIn, 0);
            },
            [&] {
                WhereDlg* dialog = Open();
                ASSERT_NE(dialog, nullptr);
                Toggle(dialog, 3);  // Кодексы alone
                PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
            },
            [&] {
                EXPECT_EQ(Listed(*card->objects), (std::vector<int32_t>{2}));
                EXPECT_EQ(TextOf(GetDlgItem(card->handle, CondDlg::kObjectNames)), kCodes);
                EXPECT_EQ(card->grid->currentRow, 0);
                PostMessageA(card->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    card->Execute();
}

}  // namespace
}  // namespace searchcards_test
