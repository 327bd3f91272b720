// Titles of search documents: a table of queries written out in words, the
// fallbacks, the buffer limit, and the caption and history entry of a search
// window.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "CondDlgFixture.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "gui/MDIframe.h"
#include "gui/ShellServices.h"
#include "search/Conditions.h"
#include "searchcards/SearchCards.h"
#include "Title.h"
#include "searchui/FindBtn.h"
#include "shell/Mdi.h"
#include "viewer/ScreenDoc.h"

namespace searchcards_test {
namespace {

ScrObjList* ListOf(Doc& doc) {
    auto* body = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
    return body && body->Count() ? dynamic_cast<ScrObjList*>(body->ObjectAt(0)) : nullptr;
}

// The list's template (made on first use) of area 10.
Template& QueryCard(ScrObjList& list) {
    if (!list.GetTemplate()) list.SetTemplate(new Template(kLawArea));
    return *list.GetTemplate();
}

void AddPatterns(ScrObjList& list, uint16_t field, std::initializer_list<const char*> patterns) {
    auto condition = std::make_unique<StringCondition>();
    condition->SetFieldNumber(field);
    for (const char* p : patterns) condition->AddPattern(p);
    QueryCard(list).AddField(condition.release());
}

// A string condition read from its stored form, so that one pattern may be
// longer than a card ever makes.
void AddStoredPattern(ScrObjList& list, const std::string& pattern) {
    VirtualText stored;
    WriteU16(stored, 1);
    WriteU32(stored, uint32_t(pattern.size() + 1));
    stored.Write(pattern.c_str(), uint32_t(pattern.size() + 1));
    WriteU32(stored, 1);
    WriteU16(stored, 0);
    WriteU16(stored, kTitle);
    stored.Seek(0);
    auto condition = std::make_unique<StringCondition>();
    condition->Read(stored);
    QueryCard(list).AddField(condition.release());
}

void Paragraph(Doc& doc, const std::string& bytes) {
    auto* field = dynamic_cast<DocTextField*>(doc.GetTextField(4, 1));
    ASSERT_NE(field, nullptr);
    auto* paragraph = new DocObjText(field, int32_t(field->Count()));
    field->InsertObject(paragraph, -1);
    StringsUser& text = paragraph->Text();
    text.Seek(text.Length());
    text.Write(bytes.data(), uint32_t(bytes.size()));
}

std::string Date(PackedDate date) {
    char text[64];
    return PackedDateToText(date, text, sizeof text);
}

class TitleTest : public CondDlgTest {
protected:
    void SetUp() override {
        CondDlgTest::SetUp();
        RegisterScreenFieldTypes();
    }
    // A new search document of area 0 with its query list.
    std::unique_ptr<ScreenDoc> SearchDoc() { return std::unique_ptr<ScreenDoc>(MakeSearchScreenDoc(0, nullptr)); }
};

TEST_F(TitleTest, QueriesWrittenOutInWords) {
    const PackedDate adopted = MakePackedDate(2001, 12, 30);
    std::string names;
    for (const Law& law : Laws()) names += std::string(names.empty() ? "" : ",") + law.title;
    struct Case {
        const char* what;
        std::function<void(ScreenDoc&, ScrObjList&)> build;
        int plain;
        std::string title;
    };
    auto dateAndPatterns = [&](ScreenDoc&, ScrObjList& list) {
        auto date = std::make_unique<DateCondition>();
        date->SetFieldNumber(7);  // not 2: conditions on field 2 stay out
        date->SetMode(2);
        date->SetFirstDate(adopted);
        AddPatterns(list, kTitle, {"a", "b"});
        QueryCard(list).AddField(date.release());  // the card orders its conditions by code
    };
    auto allLaws = [&](ScreenDoc&, ScrObjList& list) {
        auto link = std::make_unique<LinkCondition>(kRefers);
        for (uint32_t n : numbers) link->Targets().Insert(n);
        link->Targets().Insert(999999);  // unreadable: left out
        QueryCard(list).AddField(link.release());
    };
    const Case cases[] = {
        {"named",
         [](ScreenDoc& doc, ScrObjList& list) {
             doc.SetStringField(1, "My query");
             AddPatterns(list, kTitle, {"a"});
         },
         0, "My query"},
        {"date of mode 2 and two patterns", dateAndPatterns, 0, "Query after " + Date(adopted) + "'a OR b'"},
        {"plain", dateAndPatterns, 1, "after " + Date(adopted) + "a OR b"},
        {"many link targets", allLaws, 0, ("Query " + names).substr(0, 80) + "..."},
        {"union",
         [](ScreenDoc&, ScrObjList& list) {
             AddPatterns(list, kTitle, {"x"});
             list.lastCombination = 2;
         },
         0, "Query 'x' (union)"},
        {"field 2 left out",
         [](ScreenDoc&, ScrObjList& list) {
             AddPatterns(list, 2, {"hidden"});
             AddPatterns(list, kTitle, {"shown"});
         },
         1, "shown"},
        {"patterns cut once",
         [](ScreenDoc&, ScrObjList& list) {
             AddPatterns(list, kTitle, {std::string(70, 'p').c_str(), "second pattern", "third"});
             AddPatterns(list, kNumber, {"never"});
         },
         0, "Query '" + std::string(70, 'p') + " OR...'"},
        {"area 0 without a list: the first non-empty line",
         [](ScreenDoc& doc, ScrObjList&) {
             doc.DeleteAll();
             doc.SetArea(0);
             Paragraph(doc, "\r\n\n  First line  \nSecond line");
         },
         0, "  First line"},
        {"area 5 without a name", [](ScreenDoc& doc, ScrObjList&) { doc.SetArea(5); }, 0, ""},
    };
    for (const Case& c : cases) {
        auto doc = SearchDoc();
        ScrObjList* list = ListOf(*doc);
        ASSERT_NE(list, nullptr);
        c.build(*doc, *list);
        const char* title = GetTitleText(*doc, c.plain);
        EXPECT_EQ(title ? title : "", c.title) << c.what;
        if (c.title.empty()) {
            EXPECT_EQ(title, nullptr) << c.what;
        }
    }
    // The link title is exactly 83 characters.
    auto doc = SearchDoc();
    allLaws(*doc, *ListOf(*doc));
    EXPECT_EQ(strlen(GetTitleText(*doc, 0)), 83u);
}

TEST_F(TitleTest, LongTextsStayInsideTheSharedBuffer) {
    // One stored pattern of 600 bytes: cut after it is appended.
    auto doc = SearchDoc();
    AddStoredPattern(*ListOf(*doc), std::string(600, 'z'));
    const char* title = GetTitleText(*doc, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(title), "Query '" + std::string(73, 'z') + "...'");
    // A first line longer than the buffer is cut to 511 bytes.
    auto plain = SearchDoc();
    plain->DeleteAll();
    plain->SetArea(0);
    Paragraph(*plain, std::string(2000, 'w') + "\nnext");
    title = GetTitleText(*plain, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(strlen(title), size_t(kSharedTextSize - 1));
}

class TitleFrame : public MDIframe {
public:
    TitleFrame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE) {}
};

class TitleShell : public ShellServices {
public:
    MDIframe* MainWindow() override { return frame; }
    MDIframe* frame = nullptr;
};

// The card of a new search window: a query of two patterns on the title.
int PatternCard(ScreenDoc* doc, int, int*) {
    AddPatterns(*ListOf(*doc), kTitle, {"civil", "labour"});
    return 0;
}

TEST_F(TitleTest, ASearchWindowIsCaptionedByItsQuery) {
    RegisterDocWindows();
    RegisterSearchCards();
    TitleFrame frame;
    frame.Create(RECT{0, 0, 900, 700}, nullptr);
    TitleShell shell;
    shell.frame = &frame;
    SetShellServices(&shell);
    SetSearchCardHook(PatternCard);
    OpenSearchWindow(1, 0, nullptr);
    for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
    auto all = AllDocWindows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(TextOf(all[0]->handle), "Query 'civil OR labour'");
    EXPECT_EQ(all[0]->GetTitleText(), "Query 'civil OR labour'");
    // The cards' find button remembers the search by the same title.
    FindBtn* cards = FindButton(FindBtn::kCards);
    const int before = cards->Fill();
    EXPECT_EQ(RememberSearch(*all[0]->Document()), 1);
    EXPECT_EQ(cards->Fill(), before + 1);
    EXPECT_STREQ(cards->GetItemText(0), "Query 'civil OR labour'");
    EXPECT_EQ(all[0]->Document()->historyButton, FindBtn::kCards);
    ClosingAll() = 1;
    ::DestroyWindow(all[0]->handle);
    ClosingAll() = 0;
    for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
    DeleteQueuedWindows();
    frame.DestroyWindow();
    SetSearchCardHook(nullptr);
    SetDocTitleHook(nullptr);
    SetShellServices(nullptr);
}

}  // namespace
}  // namespace searchcards_test
