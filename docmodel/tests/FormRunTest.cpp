// Screen-form generation and the interpreter that writes generated texts.
#include "FormFixture.h"
#include "MarkerKind.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"

namespace formtest {
namespace {

// Runs screen templates over a card and checks both the items announced and the texts written. The
// overridden callbacks log each item as a string, in order, while generated texts become text
// fields of the card itself, the first numbered 0xF000 (61440 in the log). Generate builds the
// form and runs it, then Generated fetches a text by its number. Since the output lands in the
// card, the tests that loop over cases start each one with a fresh card.
class RecordingForm : public Form {
public:
    using Form::Form;
    void AddInputItem(uint16_t field, const char* caption, uint32_t command, uint32_t, uint32_t) override {
        calls.push_back("input " + std::to_string(field) + " " + caption + " " + std::to_string(command));
    }
    void AddTextItem(DocTextField* field, const char* caption, uint32_t command, uint32_t, uint32_t) override {
        calls.push_back("text " + std::to_string(field->FieldNumber()) + " " + caption + " " + std::to_string(command));
    }
    std::vector<std::string> calls;
};

class FormRunTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        card = Card();
        // Three fields share number 2, which gives the group test something to repeat, in this
        // order.
        for (const char* tag : {"one", "two", "three"}) AddString(*card, kTags, tag);
    }

    // Generates the screen form over card.
    RecordingForm& Generate(std::unique_ptr<Doc> formDoc, uint32_t flags) {
        // The holder takes over the form document, while the value borrows the card. Both local
        // references are released once the form is built, so the form lives on its own references.
        SharedDoc* holder = new SharedDoc(formDoc.release());
        auto* value = new FormDocHolder(card.get(), false);
        // Replaces and destroys the previous form, so a reference returned by an earlier call must
        // not be used after this one.
        form = std::make_unique<RecordingForm>(value, holder, nullptr);
        value->Release();
        holder->Release();
        form->Generate(flags, nullptr, nullptr);
        return *form;
    }

    DocTextField* Generated(uint16_t number) {
        // Null when the run wrote no text under this number.
        return dynamic_cast<DocTextField*>(card->FindField(kTextFieldType, number));
    }

    // Members are destroyed in reverse order, so the form goes before the card it borrows; keep
    // the card declared first.
    std::unique_ptr<Doc> card;
    std::unique_ptr<RecordingForm> form;
};

TEST_F(FormRunTest, TextItemThenGeneratedText) {
    // The rest of the line after the autotext command is the caption, and the body starts on the
    // next line.
    RecordingForm& f = Generate(FormDoc({"\\text 12 Comment\n\\autotext Summary\nBy %1."}), 0);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"input 12 Comment 1", "text 61440 Summary 2"}));
    ASSERT_EQ(f.ItemCount(), 2u);
    EXPECT_EQ(f.Item(0).attribute, kComment);
    EXPECT_EQ(f.Item(0).flags, FormInfo::kInput);
    EXPECT_EQ(f.Item(1).attribute, 0xF000);
    EXPECT_STREQ(f.Item(1).caption, "Summary");
    EXPECT_EQ(f.Item(1).flags, FormInfo::kInput);  // the text shows the name
    ASSERT_TRUE(Generated(0xF000));
    EXPECT_EQ(Paragraphs(*Generated(0xF000)), std::vector<std::string>{"By Smith."});
}

TEST_F(FormRunTest, PartsFollowTheFlags) {
    struct Case {
        uint32_t flags;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, {"input 13 Shown 1", "text 61440 A 2"}},
        {kFormIncludeHidden, {"input 12 Hidden 1", "input 13 Shown 1", "text 61440 A 2"}},
        {kFormEdit, {"input 13 Shown 1", "text 61440 A 2", "text 63488 B 2"}},
    };
    for (const Case& c : cases) {
        card = Card();
        // The part opened by "{[" runs with kFormIncludeHidden and the one opened by a plain "{"
        // with kFormEdit; what stands outside both runs in each case. Text B opens a second
        // generated field, 0xF800 or 63488, and must add nothing to text A.
        RecordingForm& f = Generate(FormDoc({"{[\\text 12 Hidden}\\text 13 Shown\n\\autotext A\nx", "{\\autotext B\ny}"}),
                                    c.flags);
        EXPECT_EQ(f.calls, c.calls) << c.flags;
        EXPECT_EQ(Paragraphs(*Generated(0xF000)), std::vector<std::string>{"x"}) << c.flags;
        if (c.flags & kFormEdit) {
            EXPECT_EQ(Paragraphs(*Generated(0xF800)), std::vector<std::string>{"y"});
        }
    }
}

TEST_F(FormRunTest, MissingCloseAfterASkippedPartEndsTheRun) {
    // The skipped part is never closed, so the hunt for its end runs on into the second paragraph
    // and uses up the item there. What was written before it stays.
    RecordingForm& f = Generate(FormDoc({"\\autotext S\nbefore{[hidden", "\\text 12 Never"}), 0);
    EXPECT_EQ(f.calls, std::vector<std::string>{"text 61440 S 2"});
    EXPECT_EQ(Paragraphs(*Generated(0xF000)), std::vector<std::string>{"before"});
}

TEST_F(FormRunTest, ConditionalPartsAndGroups) {
    AddString(*card, kNo, "12", kNumberFieldType);
    // The card has no date, so the first angle-bracket part vanishes along with its literal "Date:
    // ", while the number keeps "No. 12". The group repeats "%2; " for each tag, separator
    // included, giving "one; two; three; ". %32766 writes the card's own number, 2000000123.
    Generate(FormDoc({"\\autotext S\nA<Date: %7>B<No. %3>|<\\group %2; >|<\\group %32766>"}), 0);
    EXPECT_EQ(Paragraphs(*Generated(0xF000)), std::vector<std::string>{"ABNo. 12|one; two; three; |2000000123"});
}

TEST_F(FormRunTest, TableCellsEachGetAParagraph) {
    // The body is empty up to the table, and that leaves no paragraph of its own: the table comes
    // out as object 0.
    auto formDoc = FormDoc({"\\autotext T\n"});
    auto* screen = dynamic_cast<DocTextField*>(formDoc->FindField(kTextFieldType, kFormScreen));
    auto* table = new DocObjTable(screen);
    screen->InsertObject(table, -1);
    auto* row = new TableRow;
    table->Rows().InsertRow(row, -1);
    row->InsertCells(0, 2);
    // The cells hold a width, a count of objects and the borders. The counts split the table's
    // objects among the cells in order, so the two paragraphs inserted below must match 1 + 1.
    row->cells[0] = TableCell{80, 1, kAllBorders};
    row->cells[1] = TableCell{40, 1, kBorderTop};
    for (const char* text : {"%1", "<%7>"}) {
        auto* p = new DocObjText(table, int32_t(table->Count()));
        table->InsertObject(p, -1);
        p->Text().Write(text, uint32_t(strlen(text)));
    }
    AddParagraph(*screen, "after");
    Generate(std::move(formDoc), 0);
    DocTextField* out = Generated(0xF000);
    ASSERT_EQ(Paragraphs(*out), (std::vector<std::string>{"<obj 7>", "after"}));
    auto* copy = dynamic_cast<DocObjTable*>(out->ObjectAt(0));
    ASSERT_EQ(copy->Rows().Count(), 1u);
    const TableRow& r = *copy->Rows()[0];
    ASSERT_EQ(r.cells.Count(), 2u);
    EXPECT_EQ(uint16_t(r.cells[0].width), 80);
    EXPECT_EQ(uint8_t(r.cells[1].borders), kBorderTop);
    EXPECT_EQ(uint16_t(r.cells[0].objects), 1);
    EXPECT_EQ(uint16_t(r.cells[1].objects), 1);
    // The second cell's condition fails, yet its empty paragraph stays; without it the cell's
    // count of 1 would point past the table's objects.
    EXPECT_EQ(Paragraphs(*copy), (std::vector<std::string>{"Smith", ""}));
}

TEST_F(FormRunTest, ListOfLinkedDocuments) {
    auto target = Card("Target");
    const uint32_t number = SaveDoc(*target);
    struct Case {
        bool linked;
        uint32_t flags;
        int32_t documents;  // -1: no list
    };
    // With no linked document, reading leaves the list out, while editing keeps an empty one.
    const Case cases[] = {{false, 0, -1}, {false, kFormEdit, 0}, {true, 0, 1}};
    for (const Case& c : cases) {
        card = Card();
        if (c.linked) AddLink(*card, kAuthor, number);
        Generate(FormDoc({"\\autotext L\nhead\n\\list 4 \\noweight", "tail"}), c.flags);
        DocTextField* out = Generated(0xF000);
        // When the list is left out, object 1 is the "tail" paragraph and the cast gives null.
        auto* list = out->Count() > 1 ? dynamic_cast<DocObjList*>(out->ObjectAt(1)) : nullptr;
        if (c.documents < 0) {
            EXPECT_EQ(Paragraphs(*out), (std::vector<std::string>{"head", "tail"}));
            continue;
        }
        ASSERT_TRUE(list) << c.flags;
        EXPECT_EQ(list->Documents().Count(), c.documents);
        EXPECT_EQ(list->LinkField(), kAuthor);
        EXPECT_EQ(list->Area(), kCards);
        EXPECT_EQ(list->Options(), 2u);
        EXPECT_EQ(list->Flags(), 0x200);
    }
}

TEST_F(FormRunTest, TemplateRunsReachTheOutputWithTheirMarkers) {
    auto author = Card("Petrov");
    const uint32_t number = SaveDoc(*author);
    AddLink(*card, kAuthor, number);
    auto formDoc = FormDoc({});
    DocTextField& screen = AddText(*formDoc, kFormScreen, {});
    // Byte 0 opens a run and byte 1 closes it. The letters after \0 are not octal digits, so they
    // end the escape. The length comes from sizeof less the final zero, because strlen would stop
    // at the first run.
    static const char text[] = "\\autotext S\nsee \0here\1, \0b %4 t\1.";
    DocObjText* p = AddParagraph(screen, std::string(text, sizeof text - 1));
    p->Markers().Grow(2);
    // Markers pair with runs by order of opening: the first covers "here", the second the run
    // around %4. A font marker's value is an index into the paragraph's fonts.
    p->Markers()[0] = DocMarker{kMarkLink, 777};
    p->Markers()[1] = DocMarker{kMarkFont, 0};
    p->Fonts().Grow(1);
    p->Fonts()[0].attributes = 1;
    Generate(std::move(formDoc), 0);
    auto* out = dynamic_cast<DocObjText*>(Generated(0xF000)->ObjectAt(0));
    ASSERT_TRUE(out);
    auto run = [](const std::string& inside) { return std::string(1, '\0') + inside + "\1"; };
    // The linked value closes the bold run and the bold run goes on after it.
    EXPECT_EQ(BytesOf(out), "see " + run("here") + ", " + run("b ") + run("Petrov") + run(" t") + ".");
    // Two template runs become four, since the bold one is split around the linked name. Its
    // second half needs a marker of its own, and the fonts grow to two entries with the same
    // attribute.
    ASSERT_EQ(out->Markers().Count(), 4u);
    const uint16_t kinds[] = {kMarkLink, kMarkFont, kFormLinkRun, kMarkFont};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(uint16_t(out->Markers()[i].kind), kinds[i]) << i;
    EXPECT_EQ(uint32_t(out->Markers()[0].value), 777u);
    EXPECT_EQ(uint32_t(out->Markers()[2].value), number);
    ASSERT_EQ(out->Fonts().Count(), 2u);
    EXPECT_EQ(out->Fonts()[uint32_t(out->Markers()[3].value)].attributes, 1);
}

TEST_F(FormRunTest, AnAttachmentShowsItsTitleAsAnAnchorInEveryMode) {
    auto run = [](const std::string& inside) { return std::string(1, '\0') + inside + "\1"; };
    struct Case {
        const char* what;
        const char* title;  // null: no attachment
        uint32_t flags;
        std::string text;
    };
    const Case cases[] = {
        {"reading", "Form", 0, "File: " + run("Form") + "."},
        {"editing, a place for one more after it", "Form", kFormEdit,
         "File: " + run("Form") + ", " + run(std::string(30, '_')) + "."},
        {"no title", "", 0, "File: " + run("???") + "."},
        {"none, reading", nullptr, 0, "File: ."},
        {"none, editing", nullptr, kFormEdit, "File: " + run(std::string(30, '_')) + "."},
    };
    for (const Case& c : cases) {
        card = Card();
        BinField* file = nullptr;
        if (c.title) {
            file = new BinField(kFile, 0);
            // An empty title in the table means a field whose title was never set, unlike null,
            // which means no field.
            if (*c.title) file->SetTitle(c.title);
            card->AddField(file);
        }
        Generate(FormDoc({"\\autotext S\nFile: %14."}), c.flags);
        auto* out = dynamic_cast<DocObjText*>(Generated(0xF000)->ObjectAt(0));
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(BytesOf(out), c.text) << c.what;
        // Nothing was anchored in this case, so there is no marker to look at.
        if (!c.title && !(c.flags & kFormEdit)) continue;
        ASSERT_GE(out->Markers().Count(), 1u) << c.what;
        EXPECT_EQ(uint16_t(out->Markers()[0].kind), kFormAnchorRun) << c.what;
        const uint32_t value = out->Markers()[0].value;
        // An existing attachment's anchor leads back to that very field. With none, the value
        // carries the field number instead, kMissingFieldAnchor + 14.
        EXPECT_EQ(value, file ? FieldAnchorValue(*card, file) : kMissingFieldAnchor + kFile) << c.what;
        if (file) {
            EXPECT_EQ(FieldOfAnchor(*card, value), file) << c.what;
        }
    }
}

TEST_F(FormRunTest, AnAttachmentPaneIsEmptyWithoutOne) {
    // The condition drops the whole body when the attachment is missing, so the generated text
    // counts as empty.
    EXPECT_EQ(Generate(FormDoc({"\\autotext S\n<%14>"}), 0).IsItemEmpty(0), 1);
    card = Card();
    auto* file = new BinField(kFile, 0);
    file->SetTitle("Form");
    card->AddField(file);
    EXPECT_EQ(Generate(FormDoc({"\\autotext S\n<%14>"}), 0).IsItemEmpty(0), 0);
}

TEST_F(FormRunTest, ItemEmptinessIsDecidedOnce) {
    RecordingForm& f = Generate(FormDoc({"\\text 12 Comment"}), 0);
    EXPECT_EQ(f.IsItemEmpty(0), 1);
    AddText(*card, kComment, {"now written"});
    // The first answer is kept by the form although the field now has text; a newly generated form
    // decides afresh. An index past the last item answers 0, not empty.
    EXPECT_EQ(f.IsItemEmpty(0), 1);
    EXPECT_EQ(f.IsItemEmpty(5), 0);
    RecordingForm& g = Generate(FormDoc({"\\text 12 Comment"}), 0);
    EXPECT_EQ(g.IsItemEmpty(0), 0);
}

TEST_F(FormRunTest, ResetRewritesAGeneratedText) {
    RecordingForm& f = Generate(FormDoc({"\\autotext S\nBy %1."}), 0);
    DocTextField* out = Generated(0xF000);
    card->FindField(kStringFieldType, kNameField)->SetText("Jones");
    // The text is rewritten within the same field, so the pointer taken earlier stays good, and
    // the old paragraph is replaced rather than added to.
    f.ResetInputItem(*out, 0, 0);
    EXPECT_EQ(Paragraphs(*out), std::vector<std::string>{"By Jones."});
}

}  // namespace
}  // namespace formtest
