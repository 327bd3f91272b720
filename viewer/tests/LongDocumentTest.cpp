// Long documents of prose saved to a volume, read back as screen documents
// and shown whole: a paragraph of over 70 KB with thousands of links and font
// runs laid out and painted page by page, and more paragraphs than 64 KB of
// object pointers hold.
#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CorpusDocument.h"
#include "TextVolume.h"
#include "ViewerWindowFixture.h"
#include "platform/headless.h"
#include "testsupport/TestFolder.h"

namespace long_document_test {
namespace {

using namespace viewer_window_test;

constexpr uint16_t kArea = 10;
constexpr uint16_t kText = 5;
constexpr int kWidth = 800, kHeight = 600;

// Running Russian prose (Windows-1251): words of a legal text, now and then
// a number, commas and full stops.
std::string Prose(std::mt19937& random, size_t bytes) {
    const std::vector<std::string>& words = corpus_document::LegalWords();
    std::string text;
    while (text.size() < bytes) {
        const uint32_t roll = random() % 100;
        text += roll < 4 ? std::to_string(random() % 2000) : words[random() % words.size()];
        text += roll % 11 == 0 ? ". " : roll % 7 == 0 ? ", " : " ";
    }
    text.resize(bytes);
    return text;
}

class LongDocumentTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        database = OpenTextVolume(folder.SystemPath("v.db4"), kArea, kText);
        made = std::make_unique<ScreenDoc>(database.get());
        made->SetArea(kArea);
        made->SetStringField(1, "long");
        field = dynamic_cast<SDocTextField*>(made->GetTextField(kText, 1));
    }
    void TearDown() override {
        shown.reset();
        read.reset();
        made.reset();
        SetAppDataBase(nullptr);
        database.reset();
        ViewerWindowTest::TearDown();
    }

    // A paragraph of the prose with links and bold or red runs, each over
    // one word, spread evenly over its words.
    ScrObjText* Add(const std::string& prose, int links, int fonts, uint16_t style = kAlignJustified) {
        auto* p = new ScrObjText(field, int32_t(field->Count()));
        field->InsertObject(static_cast<DocObjText*>(p), -1);
        p->SetStyle(style);
        std::vector<std::string> words;
        for (size_t from = 0; from < prose.size();) {
            size_t end = prose.find(' ', from);
            if (end == std::string::npos) end = prose.size();
            words.push_back(prose.substr(from, end - from));
            from = end + 1;
        }
        const size_t runs = size_t(links + fonts);
        const size_t step = runs ? std::max<size_t>(1, words.size() / (runs + 1)) : words.size() + 1;
        std::string bytes;
        int linked = 0, styled = 0;
        for (size_t w = 0; w < words.size(); w++) {
            const bool run = (w + 1) % step == 0 && (linked < links || styled < fonts);
            if (!run) {
                bytes += words[w] + " ";
                continue;
            }
            const bool link = styled >= fonts || (linked < links && (linked + styled) % 2 == 0);
            uint32_t value = 1000 + uint32_t(w);
            if (link) {
                linked++;
            } else {
                FontAttrTable& table = p->Fonts();
                table.Insert(table.Count(), 1);
                table[table.Count() - 1] = FontRecord{uint8_t(styled % 3 ? 1 : 0), 0, 0, uint8_t(styled % 3 ? 0 : 0xC0)};
                value = table.Count() - 1;
                styled++;
            }
            auto& markers = p->Markers();
            markers.InsertAt(markers.Count(), 1);
            markers[markers.Count() - 1] = DocMarker{uint16_t(kRunMarker | (link ? kMarkLink : kMarkFont)), value};
            bytes += std::string(1, '\0') + words[w] + '\1' + " ";
        }
        StringsUser& c = p->Text();
        c.Write(bytes.data(), uint32_t(bytes.size()));
        return p;
    }
    // Saves the document and reads it back as a new screen document.
    SDocTextField* SaveAndRead() {
        made->BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        made->Store(nullptr);
        made->EndSave();
        read = std::make_unique<ScreenDoc>(database.get());
        read->Read(made->Number());
        return dynamic_cast<SDocTextField*>(read->GetTextField(kText, 0));
    }
    // Whether the viewer's window shows anything but its background on a
    // grid of sample points.
    bool ShowsText(Viewer& view) {
        const DWORD background = platform::headless::PixelAt(view.handle, kWidth - 4, 2);
        for (int y = 2; y < kHeight - 2; y += 3)
            for (int x = 10; x < kWidth / 2; x += 37)
                if (platform::headless::PixelAt(view.handle, x, y) != background) return true;
        return false;
    }
    // Pages down through the whole document as the user does, each page
    // scrolled and its uncovered band painted; answers the pages and
    // counts the pages that show nothing.
    int PageThrough(Viewer& view, int& blank) {
        int pages = 1;
        blank = ShowsText(view) ? 0 : 1;
        for (;;) {
            const int k = view.LinesInHeight(INT_MAX);
            const int distance = view.ScrollLines(k, k, 1);
            if (!distance) break;
            view.ScrollWindowBy(distance);
            UpdateWindow(view.handle);
            pages++;
            if (!ShowsText(view)) blank++;
        }
        return pages;
    }
    Viewer& Show(SDocTextField* text) {
        shown = std::make_unique<Viewer>(&pane, read.get(), text, nullptr);
        shown->MoveChild(RECT{0, 0, kWidth, kHeight});
        ShowWindow(shown->handle, SW_SHOW);
        UpdateWindow(shown->handle);
        return *shown;
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    std::unique_ptr<ScreenDoc> made, read;
    SDocTextField* field = nullptr;
    std::unique_ptr<Viewer> shown;
};

TEST_F(LongDocumentTest, ProseWithAParagraphOfSeventyKilobytesIsShownPageByPage) {
    std::mt19937 random(5);
    constexpr int kParagraphs = 400, kHuge = 150;
    for (int i = 0; i < kParagraphs; i++) {
        if (i == kHuge) {
            Add(Prose(random, 72000), 1500, 1500);
        } else if (i % 40 == 0) {
            Add(Prose(random, 60 + random() % 40), 0, 0, kTitleParagraph | kAlignCentreText);
        } else {
            Add(Prose(random, 100 + random() % 900), int(random() % 4), int(random() % 4));
        }
    }
    const uint32_t hugeLength = dynamic_cast<DocObjText*>(field->ObjectAt(kHuge))->Text().Length();
    SDocTextField* back = SaveAndRead();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(), uint32_t(kParagraphs));
    auto* huge = dynamic_cast<ScrObjText*>(back->ObjectAt(kHuge));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->Text().Length(), hugeLength);
    EXPECT_GT(hugeLength, 70000u);
    EXPECT_EQ(huge->Markers().Count(), 3000u);
    EXPECT_EQ(huge->Fonts().Count(), 1500u);

    Viewer& view = Show(back);
    // The huge paragraph wraps into hundreds of lines of the window's width.
    EXPECT_GT(huge->LineCount(), 400);
    int blank = 0;
    const int pages = PageThrough(view, blank);
    EXPECT_GT(pages, 60);
    EXPECT_EQ(blank, 0);
    // The last page shows the last paragraphs.
    EXPECT_GE(view.topObject, kParagraphs - 20);
}

TEST_F(LongDocumentTest, MoreParagraphsThanSixtyFourKilobytesOfPointersAreKept) {
    std::mt19937 random(9);
    constexpr int kParagraphs = 9000;
    for (int i = 0; i < kParagraphs; i++) Add(Prose(random, 20 + random() % 60), i % 50 == 0, 0);
    SDocTextField* back = SaveAndRead();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(), uint32_t(kParagraphs));
    Viewer& view = Show(back);
    SendMessageA(view.handle, WM_VSCROLL, SB_BOTTOM, 0);
    UpdateWindow(view.handle);
    EXPECT_GE(view.topObject, kParagraphs - 100);
    EXPECT_TRUE(ShowsText(view));
}

}  // namespace
}  // namespace long_document_test
