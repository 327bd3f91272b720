// The natural-language dialog over a volume with a word index: the phrase
// taken from a reopened list, the Search button following the phrase,
// noise words and empty results told with the dialog staying, a result
// handed to the list, Abort, and "Look in".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SearchUiFixture.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/Update.h"
#include "database/documents/Doc.h"
#include "database/fields/StringField.h"
#include "database/fields/TermWeights.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"
#include "platform/headless.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "search/SearchObjects.h"
#include "searchui/LTextCombo.h"
#include "CondAssotDlg.h"
#include "searchcards/WhereDlg.h"
#include "CondDlg.h"
#include "searchcards/SearchCards.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"

namespace {

namespace headless = platform::headless;
// Both areas use the same two field numbers: kTitle is the indexed string field and kBody the text
// field that the phrases are searched in.
constexpr uint16_t kLaws = 10, kActs = 11, kTitle = 1, kBody = 4;

// Takes the place of the message boxes: error codes are collected in the order shown, so a test
// can ask for certain codes or for none at all.
class ErrorShell : public ShellServices {
public:
    void ShowError(const Error& error) override { shown.push_back(error.Code()); }
    std::vector<int32_t> shown;
};

// Each test gets a new volume of three documents, an empty weighted list and a form document, and
// builds its dialog with Dialog(). The steps given to Script run while Execute is busy, so checks
// on open windows belong in the steps and checks on the outcome after Execute.
class NaturalTest : public searchui_test::SearchUiTest {
protected:
    static void SetUpTestSuite() {
        SearchUiTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void SetUp() override {
        SearchUiTest::SetUp();
        LoadMainResourceLibrary();  // the animation's bitmap 105
        // Done for each test and not once per suite, because TearDown removes the word index
        // factory again.
        RegisterWordIndex();
        RegisterSearchCards();
        SetShellServices(&shell);
        const std::string path = folder.SystemPath("laws.db4");
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("Laws");
        fields->AddAttribute(kTitle, new DefNumField("Title", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kBody, new DefNumField("Text", kTextFieldType, 0));
        structure->AddArea(kLaws, fields);
        const IndexedAttribute indexed[] = {{kLaws, kTitle}};
        MakeVolumeFile(path, structure, indexed, 1);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // Code that is given no database, such as RunWhereDlg with a null one, falls back on the
        // application's.
        SetAppDataBase(database.get());
        // The expected counts rest on these words: "contract" is in two documents, "employer" and
        // "worker" only in the second, and "unicorn" in none.
        Save("civil code", "CONTRACT PROPERTY OBLIGATION");
        Save("labour code", "CONTRACT EMPLOYER WORKER");
        Save("tax code", "TAX PAYER DUTY");
        // Flushed so that the updates of these saves are carried out before a test searches.
        FlushDocUpdates();
        list = std::make_unique<ScrObjList>(nullptr);
        list->SetQuery(kLaws, 0, ScrObjList::kKindNewSearch | ScrObjList::kKindWeighted);
        form = std::make_unique<Doc>(database.get());
    }
    // The order matters. The dialog goes first because it was built on the form and the list, and
    // the form before the base class takes the rest down. The shell is a member of this fixture,
    // so it must not stay registered after the test.
    void TearDown() override {
        dialog.reset();
        list.reset();
        form.reset();
        SetShellServices(nullptr);
        SearchUiTest::TearDown();
        UpdList::Instance().Free();
        SetWordIndexFactory(nullptr);
    }

    // Stores a document with a title and a single paragraph in the given area. New words count for
    // a search after FlushDocUpdates, which the caller runs once after its last save.
    void Save(const char* title, const char* text, uint16_t area = kLaws) {
        Doc doc(database.get());
        doc.SetArea(area);
        doc.SetStringField(kTitle, title);
        auto field = std::make_unique<DocTextField>(kBody);
        auto* paragraph = new DocObjText(field.get(), 0);
        field->InsertObject(paragraph, -1);
        paragraph->Text().Write(text, uint32_t(strlen(text)));
        doc.AddField(field.get());
        // Given up only after AddField has returned, so the field is still freed if that call
        // throws; from here on the document owns it.
        field.release();
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
    }

    // Replaces any earlier dialog and limits its scope to the Laws area, so a test can search at
    // once without asking where to look. A test that needs another scope changes objects before
    // Execute.
    CondAssotDlg& Dialog() {
        dialog = std::make_unique<CondAssotDlg>(form.get(), *list, 1);
        dialog->objects = std::make_unique<WhereObjs>();
        AddSearchObjectOfArea(*dialog->objects, kLaws, *database, nullptr);
        return *dialog;
    }
    HWND Item(int id) { return GetDlgItem(dialog->handle, id); }
    bool SearchEnabled() { return IsWindowEnabled(Item(IDOK)) != 0; }
    // Types into the phrase as the user does.
    void Type(const char* text) {
        ::SetFocus(dialog->combo.edit ? dialog->combo.edit->handle : dialog->combo.handle);
        headless::TypeText(text);
        headless::Pump();
    }
    // Sets the whole phrase without key presses and reports the change by hand, so that the Search
    // button follows. Type goes through the keyboard instead, which matters where the list of
    // words has to open.
    void Phrase(const char* text) {
        dialog->combo.SetText(text);
        dialog->combo.OnEditChange();
    }

    ErrorShell shell;
    std::unique_ptr<ScrObjList> list;
    std::unique_ptr<Doc> form;
    std::unique_ptr<CondAssotDlg> dialog;
};

TEST_F(NaturalTest, ReopeningFillsThePhraseAndTheButtonFollowsIt) {
    // Builds the template that an earlier search would have left in the list: one context
    // condition over the whole text with one pattern. It is set before the dialog is made, which
    // has to turn the pattern back into the phrase.
    auto held = std::make_unique<Template>(kLaws);
    auto words = std::make_unique<ContextCondition>();
    words->SetFieldNumber(CondAssotDlg::kWholeText);
    words->AddPattern("contract");
    held->AddField(words.release());
    list->SetTemplate(held.release());
    Dialog();
    Script({[&] {
                EXPECT_EQ(dialog->combo.Text(), "contract");
                EXPECT_TRUE(SearchEnabled());
                EXPECT_EQ(TextOf(Item(IDOK)), "Search");
                EXPECT_EQ(TextOf(Item(CondAssotDlg::kHint)).substr(0, 10), "Tavrix wil");
                EXPECT_EQ(TextOf(Item(CondAssotDlg::kObjectNames)).empty(), false);
                // The button has to follow in both directions: an empty phrase disables it, and a
                // single typed letter enables it again, with buttonState going from 0 to 1.
                Phrase("");
                EXPECT_FALSE(SearchEnabled());
                EXPECT_EQ(dialog->buttonState, 0);
                Type("t");
                EXPECT_EQ(dialog->combo.Text(), "t");
                EXPECT_TRUE(SearchEnabled());
                EXPECT_EQ(dialog->buttonState, 1);
            },
            [&] { PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0); }});
    // Returns once the posted Cancel has closed the dialog. A cancelled dialog reports taken as 0,
    // and no error may have been shown on the way.
    dialog->Execute();
    EXPECT_EQ(dialog->taken, 0);
    EXPECT_TRUE(shell.shown.empty());
}

TEST_F(NaturalTest, ThePhraseMarksItsWordsAndHasNoEditButton) {
    using Edit = LTextCombo::TextEdit;
    Dialog();
    std::vector<int> marks;
    Script({[&] {
                EXPECT_EQ(dialog->combo.mode, LTextCombo::kWords);
                Edit* edit = dialog->combo.Editor();
                ASSERT_NE(edit, nullptr);
                ::SetFocus(edit->handle);
                headless::Pump();
                EXPECT_EQ(edit->picture, nullptr);
                // Having no button means a rectangle without width, not merely a missing picture.
                const RECT button = edit->ButtonRect();
                EXPECT_EQ(button.right, button.left);
                const char* text = "the contract unicorn";
                edit->SetText(text);
                edit->SetSel(int(strlen(text)), 0);
                // Words are looked up piece by piece on idle steps. The limit of eight keeps the
                // test from hanging should the steps never report that they are done.
                for (int i = 0; i < 8 && edit->IdleStep(); ++i) {
                }
                for (const Edit::WordPos& r : edit->wordPos) marks.push_back(r.mark);
                int start = 0, end = 0;
                // At least two ranges are asked for, one for the noise word and one for the
                // unknown word, so the test does not depend on whether the known word has a range
                // too.
                ASSERT_GE(edit->RangeCount(), 2);
                // Start and end are offsets into the text with the end excluded: "the" is 0 to 3
                // and "unicorn" is 13 to 20.
                EXPECT_EQ(edit->MarkedRange(0, &start, &end), Edit::kNoiseColour);
                EXPECT_EQ(std::string(text + start, size_t(end - start)), "the");
                EXPECT_EQ(edit->MarkedRange(edit->RangeCount() - 1, &start, &end), Edit::kUnknownColour);
                EXPECT_EQ(std::string(text + start, size_t(end - start)), "unicorn");
            },
            [&] { PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0); }});
    dialog->Execute();
    // One mark for each word in the order of the text. "contract" is known because saved documents
    // contain it; "unicorn" stands in none of them.
    EXPECT_EQ(marks, (std::vector<int>{Edit::kNoise, Edit::kKnown, Edit::kUnknown}));
}

TEST_F(NaturalTest, AFreshDialogStartsDisabled) {
    Dialog();
    Script({[&] {
                EXPECT_EQ(dialog->combo.Text(), "");
                EXPECT_FALSE(SearchEnabled());
                // Pressing a disabled Search does nothing.
                SendMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
                // A command message reaches the dialog even while its button is disabled, so the
                // dialog has to refuse by itself. The handle still being set shows that it stayed
                // open.
                EXPECT_NE(dialog->handle, nullptr);
            },
            [&] { PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0); }});
    dialog->Execute();
    EXPECT_EQ(dialog->taken, 0);
}

TEST_F(NaturalTest, NoiseWordsAndEmptyResultsAreToldAndTheDialogStays) {
    Dialog();
    Script({[&] {
                Phrase("the");
                // Sent and not posted: the call returns after the search is over, so its error
                // code can be checked on the next line.
                SendMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
                ASSERT_EQ(shell.shown.size(), 1u);
                // 952 answers a phrase of noise words alone, and 1602 below a phrase whose word is
                // in no document. The sizes are asserted first so that a missing error does not
                // lead to a read past the end.
                EXPECT_EQ(shell.shown[0], 952);
                Phrase("unicorn");
                SendMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
                ASSERT_EQ(shell.shown.size(), 2u);
                EXPECT_EQ(shell.shown[1], 1602);
                // The animation stopped and the controls are back.
                EXPECT_EQ(dialog->animation, 0);
                EXPECT_EQ(dialog->searching, 0);
                EXPECT_EQ(TextOf(Item(IDCANCEL)), "Close");
                EXPECT_TRUE(IsWindowEnabled(Item(CondAssotDlg::kLookIn)));
                EXPECT_TRUE(IsWindowEnabled(dialog->combo.handle));
                EXPECT_TRUE(SearchEnabled());
                EXPECT_NE(dialog->handle, nullptr);
            },
            [&] { PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0); }});
    dialog->Execute();
    EXPECT_EQ(dialog->taken, 0);
    // A search without a result must leave the list as it was, with neither weights nor a
    // template.
    EXPECT_EQ(list->Weights(), nullptr);
    EXPECT_EQ(list->GetTemplate(), nullptr);
}

// Follows one successful search through everything it leaves behind: the weights and documents in
// the list, the template, the scope, the name of the form document and the phrase history.
TEST_F(NaturalTest, AResultGoesToTheListAndThePhraseNamesTheSearch) {
    Dialog();
    Script({[&] {
        Phrase("contract worker");
        PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
    }});
    dialog->Execute();
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_EQ(dialog->taken, 1);
    EXPECT_EQ(dialog->handle, nullptr);
    // The list owns the weights now.
    EXPECT_EQ(dialog->weights, nullptr);
    ASSERT_NE(list->Weights(), nullptr);
    // One shared word is enough for a match: the civil code has "contract" and the labour code has
    // both words, while the tax code has neither, which makes 2.
    EXPECT_EQ(list->Weights()->Count(), 2u);
    EXPECT_EQ(list->Documents().Count(), 2);
    const Template* query = list->GetTemplate();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->Area(), kLaws);
    EXPECT_EQ(query->FieldCount(), 1u);
    auto* words = dynamic_cast<ContextCondition*>(query->FindField(kContextConditionType, 0xFFFE));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->GetMode(), 1);
    // The phrase is kept whole as one pattern and not split into one per word, so that a reopened
    // dialog can show it as it was typed.
    ASSERT_EQ(words->GetPatternCount(), 1u);
    EXPECT_STREQ(words->GetPattern(0), "contract worker");
    EXPECT_NE(list->Scope(), nullptr);
    // The phrase also becomes string field 1 of the form document, which is the name that document
    // is titled by.
    TavrixField* name = form->FindField(kStringFieldType, 1);
    ASSERT_NE(name, nullptr);
    char text[64] = "";
    name->GetText(text, sizeof text);
    EXPECT_STREQ(text, "contract worker");
    // The phrase went to the shared history.
    ASSERT_FALSE(queryTextHistory.texts.empty());
    // The newest phrase stands first, so phrases left by other tests do not matter here.
    EXPECT_EQ(queryTextHistory.texts[0], "contract worker");
}

// Enter typed in the phrase runs the search as the button does, on the
// words as typed: the open list of words neither changes the last word nor
// takes the key. Only after the user moved into the list does Enter take
// its row, and the next Enter searches.
TEST_F(NaturalTest, EnterSearchesThePhraseAsTypedUnlessARowWasChosen) {
    struct Case {
        std::vector<unsigned> keys;  // pressed with the list open
        const char* searched;
    };
    // The case of the letters tells the two apart. The documents hold EMPLOYER in capitals, so a
    // word taken from the list comes back in capitals, while a typed word keeps its small letters.
    // In the second case the first Enter takes the row and the second one searches.
    const Case cases[] = {
        {{VK_RETURN}, "contract employer"},
        {{VK_DOWN, VK_UP, VK_RETURN, VK_RETURN}, "contract EMPLOYER"},
    };
    for (const Case& c : cases) {
        Dialog();
        // Noted in a step and checked after the run: if the list never opened, the first case
        // would pass without having tested anything.
        bool listOpen = false;
        std::vector<std::function<void()>> steps{
            [&] { Type("contract employer"); },
            [&] {
                // The word is looked up on the edit's idle steps.
                LTextCombo::TextEdit* edit = dialog->combo.Editor();
                ASSERT_NE(edit, nullptr);
                for (int i = 0; i < 8 && edit->IdleStep(); ++i) {
                }
                auto* popup = dynamic_cast<LTextCombo::VocPopupWnd*>(edit->popup.get());
                listOpen = popup && popup->handle && IsWindowVisible(popup->handle);
            }};
        // One key a step, each through the program's loop.
        for (unsigned key : c.keys) steps.push_back([key] { headless::PressKey(key); });
        // No further key: a dialog still open here failed.
        steps.push_back([&] {
            // Execute would not return while the dialog is open, so a dialog left over is
            // cancelled here; the check of taken then fails instead of the test hanging.
            if (ModalDialog() == dialog.get()) PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
        });
        Script(steps);
        dialog->Execute();
        EXPECT_TRUE(listOpen) << c.searched;
        EXPECT_TRUE(shell.shown.empty()) << c.searched;
        EXPECT_EQ(dialog->taken, 1) << c.searched;
        const Template* query = list->GetTemplate();
        ASSERT_NE(query, nullptr);
        auto* words =
            dynamic_cast<ContextCondition*>(const_cast<Template*>(query)->FindField(kContextConditionType, 0xFFFE));
        ASSERT_NE(words, nullptr);
        EXPECT_STREQ(words->GetPattern(0), c.searched);
        dialog.reset();
    }
}

// Over the objects of two areas the list has no one area; the weights
// still order it, highest first.
TEST_F(NaturalTest, AResultOverSeveralAreasIsSortedByWeight) {
    {
        // A second volume with an area of its own joins the same database, so that one search can
        // run over both.
        const std::string path = folder.SystemPath("acts.db4");
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("Acts");
        fields->AddAttribute(kTitle, new DefNumField("Title", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kBody, new DefNumField("Text", kTextFieldType, 0));
        structure->AddArea(kActs, fields);
        const IndexedAttribute indexed[] = {{kActs, kTitle}};
        MakeVolumeFile(path, structure, indexed, 1);
        structure->Release();
        database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    }
    // Stored so that document numbers run against the weights.
    Save("one word", "CONTRACT", kActs);
    Save("two words", "CONTRACT WORKER", kActs);
    Save("three words", "CONTRACT WORKER EMPLOYER", kActs);
    Save("four words", "CONTRACT WORKER EMPLOYER PAYER", kActs);
    FlushDocUpdates();
    Dialog();
    AddSearchObjectOfArea(*dialog->objects, kActs, *database, nullptr);
    // Confirms the premise of the test: the scope holds Laws from Dialog() and now Acts, and
    // 0xFFFF means that they share no area.
    ASSERT_EQ(CommonAreaOfObjects(*dialog->objects, *database), 0xFFFF);
    Script({[&] {
        Phrase("contract worker employer payer property tax");
        PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
    }});
    dialog->Execute();
    EXPECT_TRUE(shell.shown.empty());
    ASSERT_NE(list->Weights(), nullptr);
    ASSERT_GE(list->Lines(), 3);
    std::vector<uint32_t> weights;
    for (int i = 0; i < list->Lines(); i++) weights.push_back(list->Weights()->Find(list->DocumentAt(i)));
    // Read from the back, the weights must ascend, which means that they never rise from the first
    // line to the last.
    EXPECT_TRUE(std::is_sorted(weights.rbegin(), weights.rend())) << ::testing::PrintToString(weights);
    // Equal weights would count as sorted too, so the first must be truly greater than the last
    // for the order to prove anything.
    EXPECT_GT(weights.front(), weights.back());
}

TEST_F(NaturalTest, AbortWhileSearchingEndsTheRun) {
    Dialog();
    Script({[&] {
        Phrase("contract");
        // Abort waits in the queue; the search's first yield takes it.
        PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
        // Messages are taken in the order they were posted, so the search has already begun when
        // this one is handled.
        PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
    }});
    dialog->Execute();
    EXPECT_EQ(dialog->taken, 0);
    EXPECT_EQ(dialog->handle, nullptr);
    // An aborted search hands nothing to the list and is not reported as an error.
    EXPECT_EQ(list->Weights(), nullptr);
    EXPECT_TRUE(shell.shown.empty());
}

TEST_F(NaturalTest, LookInShowsTheNewObjects) {
    Dialog();
    // An empty scope gives no object names to show, so any scope that "Look in" brings changes the
    // text.
    dialog->objects = std::make_unique<WhereObjs>();
    std::string before;
    Script({[&] {
                before = TextOf(Item(CondAssotDlg::kObjectNames));
                // Posted so that this step ends first; the next one can then run while the scope
                // dialog is open.
                PostMessageA(dialog->handle, WM_COMMAND, CondAssotDlg::kLookIn, 0);
            },
            [&] {
                // The scope dialog, when it shows, is confirmed as it stands.
                if (Window* modal = ModalDialog(); modal && modal != dialog.get())
                    PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
            },
            [&] {
                EXPECT_NE(TextOf(Item(CondAssotDlg::kObjectNames)), before);
                PostMessageA(dialog->handle, WM_COMMAND, IDCANCEL, 0);
            }});
    dialog->Execute();
    EXPECT_EQ(before, "");
    ASSERT_NE(dialog->objects, nullptr);
    // The scope has to be filled whether or not the scope dialog appeared, as RunWhereDlg skips it
    // when there are fewer than two objects to choose from.
    EXPECT_GT(dialog->objects->Count(), 0u);
}

TEST_F(NaturalTest, ASearchDocumentOfANaturalListOpensThisDialog) {
    // The search window's document as the main window's 2220 makes it.
    std::unique_ptr<ScreenDoc> doc(MakeSearchScreenDoc(1, "employer"));
    auto* body = dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, 4));
    ASSERT_NE(body, nullptr);
    auto* natural = dynamic_cast<ScrObjList*>(body->ObjectAt(0));
    ASSERT_NE(natural, nullptr);
    std::string phrase;
    // A new query would ask for the scope first; this test is about the
    // dialog that follows.
    const int32_t show = DefaultScope().show;
    // The default scope is shared by the whole program, so its flag is saved above and put back
    // after the run.
    DefaultScope().show = 0;
    Script({[&] {
        // This dialog is made inside RunSearchCardOnDocument and not by the fixture, so it can
        // only be reached as the current modal window.
        auto* shown = dynamic_cast<CondAssotDlg*>(ModalDialog());
        ASSERT_NE(shown, nullptr);
        phrase = shown->combo.Text();
        PostMessageA(shown->handle, WM_COMMAND, IDOK, 0);
    }});
    int newWindow = 0;
    EXPECT_EQ(RunSearchCardOnDocument(doc.get(), 1, &newWindow), 0);
    // Only EXPECT checks stand between the change and this line, so a failed check does not skip
    // it.
    DefaultScope().show = show;
    EXPECT_EQ(phrase, "employer");
    ASSERT_NE(natural->Weights(), nullptr);
    // Only the labour code contains "employer".
    EXPECT_EQ(natural->Documents().Count(), 1);
    EXPECT_TRUE(shell.shown.empty());
}

}  // namespace
