// Refining links to places: references before a link, anchors in a target that links back, UpdatePositions on
// the engine's own links, and the reference reader's slots.
#include "AutoLinkFixture.h"
#include "References.h"

namespace {

using namespace autolink_test;

// Windows-1251 words of the texts.
#define ARTICLES "\xF1\xF2\xE0\xF2\xFC\xE8"           // статьи
// The cited acts carry their article headings in capitals, while the references in the citing text
// use the lower-case ARTICLES, so a match has to bridge both case and word ending.
#define HEADING "\xD1\xD2\xC0\xD2\xDC\xDF"            // СТАТЬЯ
#define AND "\xE8"                                    // и
#define ITEM "\xEF."                                  // п.
#define ACT "\xE7\xE0\xEA\xEE\xED\xE0"                // закона
// Keeps the \0 bytes that open a link in a paragraph, where a string built from a plain char
// pointer would end at the first one. It works on literals only, since sizeof of a pointer gives
// the pointer's size. In the expected texts "\0" and "6 " are separate literals because "\06"
// would be read as one octal escape.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)
#define BY "\xF1\xEE\xE3\xEB\xE0\xF1\xED\xEE"         // согласно

// Where a context mark leads: the index of the cited paragraph whose
// string holds the words its anchor finds, -1 when it finds none.
int AnchorParagraph(DataBase* database, uint32_t target, const WordAnchor& anchor) {
    // The act is read anew from the database, so the anchor is tried against what was saved.
    Doc cited(database);
    cited.Read(target);
    auto* text = dynamic_cast<DocTextField*>(cited.FieldOfAttribute(kTextAttr));
    if (!text || !text->FindAnchor(anchor)) return -1;
    // FindAnchor leaves the text's position at the words it found. The paragraph sought is the one
    // whose half-open range from Start() to Start() + Length() holds that position.
    const uint32_t at = text->Text().Tell();
    for (uint32_t i = 0; i < text->Count(); i++)
        if (auto* p = dynamic_cast<DocObjText*>(text->ObjectAt(i));
            p && p->Text().Start() <= at && at < p->Text().Start() + p->Text().Length())
            return int(i);
    // Also reached when the position found lies in no text paragraph.
    return -1;
}

// One row of the table. In linked, \0 opens a link and \1 closes it. The size of anchors is also
// the number of links expected.
struct PlaceCase {
    const char* name;
    std::vector<std::string> cited;  // paragraphs of the cited act
    std::string text;                // before the act's word
    std::string linked;              // the paragraph afterwards
    std::vector<int> anchors;        // per link in text order: cited paragraph found
};

TEST_F(AutoLinkTest, ReferencesBeforeALinkTurnItIntoLinksToPlaces) {
    // In the first row "5" and "6" each get a link: the first covers the article word and 5, the
    // second covers 6 and the act's word, and the "and" between them stays plain. Their anchors
    // lead to paragraphs 0 and 1. In the third row the bracket opens in paragraph 0 and closes in
    // paragraph 1, so the heading that counts is in paragraph 2.
    const std::vector<PlaceCase> cases = {
        {"two articles", {HEADING " 5\nfive", HEADING " 6\nsix"}, BY " " ARTICLES " 5 " AND " 6 ",
         BYTES(BY " \0" ARTICLES " 5\1 " AND " \0" "6 " ACT "\1"), {0, 1}},
        {"an item before an article goes", {"   3 item", HEADING " 5\nfive"}, ITEM " 3 " ARTICLES " 5 ",
         BYTES(ITEM " 3 \0" ARTICLES " 5 " ACT "\1"), {1}},
        {"headings in brackets are passed over",
         {"(" HEADING " 5 in brackets", HEADING " 5) too", "  " HEADING " 5\nreal"}, ARTICLES " 5 ",
         BYTES("\0" ARTICLES " 5 " ACT "\1"), {2}},
        {"an empty line ends the window", {HEADING " 5\nfive", HEADING " 6\nsix"},
         ARTICLES " 6\n\n" ARTICLES " 5 ", BYTES(ARTICLES " 6\n\n\0" ARTICLES " 5 " ACT "\1"), {0}},
        {"only items", {"intro", "   3 item"}, ITEM " 3 ", BYTES("\0" ITEM " 3 " ACT "\1"), {1}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t target = SavedAct("cited", c.cited);
        // The word list is static and outlives the engine, so each row replaces it with the one
        // word that leads to its own target.
        WordMethod::words = {{ACT, target}};
        AutoLinker engine(database.get());
        engine.refine = 1;
        // With back anchors off, a place can come only from the references in the text.
        engine.backAnchor = 0;
        ASSERT_EQ(engine.AddMethod(4, 7), 1);
        auto doc = NewAct("current");
        DocObjText* p = Paragraph(Text(*doc), c.text + ACT);
        EXPECT_EQ(engine.ProcessDocument(*doc, 4, 7), 1);
        EXPECT_EQ(Bytes(*p), c.linked);
        // Must stop the test on failure, as the loop below uses the same index for the markers and
        // for c.anchors.
        ASSERT_EQ(p->Markers().Count(), c.anchors.size());
        for (size_t k = 0; k < c.anchors.size(); k++) {
            const DocMarker marker = p->Markers()[uint32_t(k)];
            EXPECT_EQ(uint32_t(marker.kind), kEnginePlaceLink);
            // The value of a place link is an index into the paragraph's context marks, not a
            // document number. The target's number is in the mark, so the index is checked before
            // it is used.
            ASSERT_LT(uint32_t(marker.value), p->ContextMarks().Count());
            const ContextMark mark = p->ContextMarks()[uint32_t(marker.value)];
            EXPECT_EQ(mark.document, target);
            EXPECT_EQ(AnchorParagraph(database.get(), target, mark.anchor), c.anchors[k]);
        }
        // The target is listed once even when two links lead to it, as in the first row.
        EXPECT_EQ(Cited(*doc), std::vector<uint32_t>{target});
    }
}

TEST_F(AutoLinkTest, ALinkWhoseTargetLinksBackIsAnchoredThereOutsideUpdateMode) {
    // Saved first because the act that links back needs its number. That act is then saved as the
    // target, and the current one is read again below to receive its link.
    const uint32_t current = SavedAct("current", {"body"});
    auto back = NewAct("back");
    Paragraph(Text(*back), "intro");
    DocObjText* q = Paragraph(Text(*back), "as said in ");
    q->Text().Seek(q->Text().Length());
    // This link to the current act stands in paragraph 1 of the target, which is where the anchor
    // is expected to lead.
    q->AppendMarkedText(3, current, "the current act");
    const uint32_t target = Save(*back);

    // The text "see the cited act" names no article or item, so the back link is the only possible
    // source of a place. Without it the link stays one to the whole document and no context mark
    // is made.
    for (int backAnchor : {1, 0}) {
        SCOPED_TRACE(backAnchor);
        WordMethod::words = {{"cited", target}};
        AutoLinker engine(database.get());
        engine.refine = 1;
        engine.backAnchor = backAnchor;
        ASSERT_EQ(engine.AddMethod(4, 7), 1);
        Doc doc(database.get());
        doc.Read(current);
        DocObjText* p = Paragraph(Text(doc), "see the cited act");
        EXPECT_EQ(engine.ProcessDocument(doc, 4, 7), 1);
        ASSERT_EQ(p->Markers().Count(), 1u);
        const DocMarker marker = p->Markers()[0];
        if (backAnchor) {
            EXPECT_EQ(uint32_t(marker.kind), kEnginePlaceLink);
            ASSERT_EQ(p->ContextMarks().Count(), 1u);
            EXPECT_EQ(p->ContextMarks()[0].document, target);
            EXPECT_EQ(AnchorParagraph(database.get(), target, p->ContextMarks()[0].anchor), 1);
        } else {
            EXPECT_EQ(uint32_t(marker.kind), kEngineDocLink);
            EXPECT_EQ(p->ContextMarks().Count(), 0u);
        }
    }
}

// Both paragraphs have the same text and target and differ only in the kind of their marker, so a
// difference in the outcome can come only from that kind.
TEST_F(AutoLinkTest, UpdatePositionsRefinesOnlyTheEnginesOwnLinks) {
    const uint32_t target = SavedAct("cited", {HEADING " 5\nfive"});
    auto doc = NewAct("current");
    DocObjText* own = Paragraph(Text(*doc), ARTICLES " 5 ");
    own->Text().Seek(own->Text().Length());
    own->AppendMarkedText(kEngineDocLink, target, ACT);
    DocObjText* hand = Paragraph(Text(*doc), ARTICLES " 5 ");
    hand->Text().Seek(hand->Text().Length());
    hand->AppendMarkedText(3, target, ACT);
    // No method is added: UpdatePositions works on links already in the text.
    AutoLinker engine(database.get());
    EXPECT_EQ(engine.UpdatePositions(*doc, database.get()), 1);
    // The link's start moves back from the act's word to the article word, so the reference
    // becomes part of the link.
    EXPECT_EQ(Bytes(*own), BYTES("\0" ARTICLES " 5 " ACT "\1"));
    EXPECT_EQ(uint32_t(own->Markers()[0].kind), kEnginePlaceLink);
    EXPECT_EQ(Bytes(*hand), BYTES(ARTICLES " 5 \0" ACT "\1"));
    EXPECT_EQ(uint32_t(hand->Markers()[0].kind), 3u);
}

// The reference reader on its own: slots that would overflow are passed
// over, entries past sixteen are ignored, "ст.ст." is one kind word.
TEST_F(AutoLinkTest, ReferenceReaderSlotsAndRepeatedAbbreviations) {
    DocTextField field(kTextAttr);
    // A kind word of 74 letters. Its number 5 is passed over with it, which leaves only the 7 of
    // the next reference.
    std::string longKind = "\xF1\xF2\xE0\xF2" + std::string(70, '\xE0');  // статааа...
    std::string many;
    for (int i = 0; i < 19; i++) many += "\xCF " + std::to_string(i + 1) + " ";  // П n
    struct Case {
        std::string text;
        // Zero stands for a null list, not an empty one.
        uint32_t entries;
        std::vector<std::string> firstNumbers;
    };
    // The ten-digit number is dropped whole, not cut, and the 8 after it is still read. Of eleven
    // numbers the first nine are kept in text order and the last two are dropped.
    const std::vector<Case> cases = {
        {longKind + " 5 " ARTICLES " 7", 1, {"7"}},
        {ARTICLES " 1234567890 8", 1, {"8"}},
        {ARTICLES " 1 2 3 4 5 6 7 8 9 10 11", 1, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"no numbers " ARTICLES, 0, {}},
        // A repeated abbreviation stands for one kind word.
        {"\xF1\xF2.\xF1\xF2. 5 " AND " 6", 1, {"5", "6"}},   // ст.ст.
        {"\xF1\xF2. \xF1\xF2. 7", 1, {"7"}},                 // ст. ст.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocObjText* p = Paragraph(field, c.text);
        // The end position is inclusive: in the first row it is the offset of the 7 itself, which
        // must still be found.
        auto list = ParseReferenceText(p->Text(), p->Text().Length() - 1, database->GetLanguageInfo());
        if (c.entries == 0) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, c.entries);
        std::vector<std::string> numbers;
        for (uint32_t k = 0; k < list->entries[0].count; k++) numbers.push_back(list->entries[0].numbers[k].text);
        EXPECT_EQ(numbers, c.firstNumbers);
    }
    // Nineteen items in the window: the sixteenth entry is the last.
    DocObjText* p = Paragraph(field, many);
    // Items 1 to 16 fill the list in text order, and 17 to 19 are left out without harm to those
    // before them.
    auto list = ParseReferenceText(p->Text(), p->Text().Length() - 1, database->GetLanguageInfo());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, ReferenceList::kEntries);
    EXPECT_EQ(std::string(list->entries[0].numbers[0].text), "1");
    EXPECT_EQ(std::string(list->entries[15].numbers[0].text), "16");
}

}  // namespace
