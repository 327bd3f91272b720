// The AutoLinker walk: the method table, regions from the end between links, tables one level down, PlaceLink
// over font runs, and DeleteLinks.
#include "AutoLinkFixture.h"
#include "docmodel/DocObjTable.h"

namespace {

using namespace autolink_test;

// Windows-1251 texts of the log.
const std::string kCount1 = "    \xEF\xF0\xEE\xF1\xF2\xE0\xE2\xEB\xE5\xED\xEE 1 \xF1\xE2\xFF\xE7\xE5\xE9\n";
const std::string kMarkersBroken = "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 \xEA\xF0\xE8\xE2\xEE\xE9_4()MARKERS\n";

TEST_F(AutoLinkTest, MethodTableAddsFindsRemovesAndStopsAtTwentyFour) {
    AutoLinker engine(database.get());
    EXPECT_EQ(engine.AddMethod(4, 7), 1);
    EXPECT_EQ(engine.AddMethod(4, 7), 1);
    // The second call found the entry already there, so the rules were read once and the answer is
    // still 1.
    EXPECT_EQ(WordMethod::loads, 1);
    EXPECT_EQ(engine.AddMethod(5, 7), 0);   // no such kind
    EXPECT_EQ(engine.AddMethod(4, 0), 0);
    EXPECT_EQ(engine.AddMethod(4, 99), 0);  // rules not loaded: kept all the same
    ASSERT_NE(engine.FindMethod(4, 99), nullptr);
    // The pairs (4, 7) and (4, 99) hold two slots, so the loop adds kMethodSlots - 2 keys. Its
    // only way out is the count, which each new key has to raise.
    for (int32_t key = 100; engine.MethodCount() < AutoLinker::kMethodSlots; key++) engine.AddMethod(4, key);
    EXPECT_EQ(engine.AddMethod(4, 1000), 0);
    EXPECT_EQ(engine.MethodCount(), AutoLinker::kMethodSlots);
    EXPECT_EQ(engine.FindMethod(4, 1000), nullptr);

    // Taken before the removal and compared after it: whatever the table does about the gap, the
    // remaining methods must stay where they are in memory.
    Method* third = engine.FindMethod(4, 100);
    EXPECT_EQ(engine.RemoveMethod(4, 99), 1);
    EXPECT_EQ(engine.RemoveMethod(4, 99), 0);
    EXPECT_EQ(engine.FindMethod(4, 100), third);
    EXPECT_EQ(engine.MethodCount(), AutoLinker::kMethodSlots - 1);
    EXPECT_EQ(engine.AddMethod(4, 1000), 1);
}

TEST_F(AutoLinkTest, RegionsRunFromTheEndBetweenLinksAndLinkTextIsNotReadAgain) {
    const uint32_t a = SavedAct("A", {"target a"});
    const uint32_t old = SavedAct("Old", {"old target"});
    // Both words lead to one document, so that the number of linked documents (1) can be told from
    // the number of links (2).
    WordMethod::words = {{"alpha", a}, {"beta", a}};
    AutoLinker engine(database.get());
    ASSERT_EQ(engine.AddMethod(4, 7), 1);

    auto doc = NewAct("current");
    DocObjText* p = Paragraph(Text(*doc), "see alpha and ");
    // Marked text goes in at the cursor, so the cursor is put behind the plain text first. The
    // Write below needs no Seek, as the cursor then stands behind the closing marker byte.
    p->Text().Seek(p->Text().Length());
    p->AppendMarkedText(3, old, "alpha old");
    p->Text().Write(" then beta", 10);
    // A paragraph that ends in a link stops at once.
    DocObjText* ending = Paragraph(Text(*doc), "alpha here ");
    ending->Text().Seek(ending->Text().Length());
    ending->AppendMarkedText(3, old, "link");

    EXPECT_EQ(engine.ProcessDocument(*doc, 4, 7), 1);
    // Linking "beta" inserts bytes only behind "see alpha and ", so the offsets of that region
    // still hold when its turn comes. "alpha here " is absent because its paragraph ends in a
    // link.
    EXPECT_EQ(WordMethod::regions, (std::vector<std::string>{" then beta", "see alpha and "}));
    // The length is given because a zero byte opens each marked run and would end a C string: 4 +
    // 7 + 5 + 11 + 6 + 6 = 39.
    EXPECT_EQ(Bytes(*p), std::string("see \0alpha\1 and \0alpha old\1 then \0beta\1", 39));
    // Entries follow the order of the opening bytes in the text, not of creation: "beta" was
    // linked first, yet its entry is the third.
    ASSERT_EQ(p->Markers().Count(), 3u);
    EXPECT_EQ(uint32_t(p->Markers()[0].kind), kEngineDocLink);
    EXPECT_EQ(uint32_t(p->Markers()[0].value), a);
    EXPECT_EQ(uint32_t(p->Markers()[1].kind), 3);
    EXPECT_EQ(uint32_t(p->Markers()[2].kind), kEngineDocLink);
    EXPECT_EQ(ending->Markers().Count(), 1u);
    // Two links to one document count once.
    EXPECT_EQ(engine.Total(), 1);
    EXPECT_EQ(Cited(*doc), std::vector<uint32_t>{a});
    EXPECT_NE(Log().find(kCount1), std::string::npos);

    // Again over the same document: the cited number is not added twice.
    EXPECT_EQ(engine.ProcessDocument(*doc, 4, 7), 0);  // nothing left to link
    EXPECT_EQ(Cited(*doc), std::vector<uint32_t>{a});
}

TEST_F(AutoLinkTest, DocumentsWithoutWorkOrWithBrokenMarkers) {
    AutoLinker engine(database.get());
    ASSERT_EQ(engine.AddMethod(4, 7), 1);
    engine.AddMethod(4, 99);
    auto noText = NewAct("no text");
    EXPECT_EQ(engine.ProcessDocument(*noText, 4, 7), 0);
    auto doc = NewAct("short");
    Paragraph(Text(*doc), "abc");
    EXPECT_EQ(engine.ProcessDocument(*doc, 4, 8), 0);   // no such method
    EXPECT_EQ(engine.ProcessDocument(*doc, 4, 99), 0);  // not ready
    // The call with a ready method had no text, and the calls with text had no ready method, so no
    // region was read.
    EXPECT_TRUE(WordMethod::regions.empty());

    // Marker bytes the table does not know.
    Paragraph(Text(*doc), std::string("some \0text\1 more text", 21));
    // The bytes 0 and 1 were written as plain text, so no entry in Markers() stands behind them.
    EXPECT_EQ(engine.ProcessDocument(*doc, 4, 7), kAutoLinkBroken);
    EXPECT_NE(Log().find(kMarkersBroken), std::string::npos);
}

TEST_F(AutoLinkTest, TablesAreWalkedOneLevelDownAndLinkFieldZeroRecordsNothing) {
    const uint32_t a = SavedAct("A", {"target a"});
    WordMethod::words = {{"alpha", a}};
    AutoLinker engine(database.get());
    engine.linkField = 0;
    ASSERT_EQ(engine.AddMethod(4, 7), 1);
    auto doc = NewAct("tables");
    DocTextField& text = Text(*doc);
    Paragraph(text, "first paragraph");
    auto* table = new DocObjTable(&text);
    text.InsertObject(table, -1);
    auto* row = new TableRow;
    row->InsertCells(0, 1);
    row->cells[0] = TableCell{8, 1, 0};
    table->Rows().InsertRow(row, -1);
    // This paragraph belongs to the table, not to the field. The first paragraph holds no known
    // word, so the one link counted below must come from the cell.
    DocObjText* cell = Paragraph(*table, "cell with alpha");
    EXPECT_EQ(engine.ProcessDocument(*doc, 4, 7), 1);
    EXPECT_EQ(Bytes(*cell), std::string("cell with \0alpha\1", 17));
    EXPECT_TRUE(Cited(*doc).empty());
    // The total counts the linked document even though linkField 0 kept it out of the act.
    EXPECT_EQ(engine.Total(), 1);
    EXPECT_NE(Log().find(kCount1), std::string::npos);
}

TEST_F(AutoLinkTest, PlaceLinkWritesTheLinkOverFontRunsAndRefusesTheSameAct) {
    const uint32_t a = SavedAct("A", {"target"}, "N-5", 20240101);
    const uint32_t same = SavedAct("Same", {"target"}, "N-5", 20240101);
    // Only the date differs from the current act. Number and date must both agree for a target to
    // be refused as the same act.
    const uint32_t otherDate = SavedAct("Other date", {"target"}, "N-5", 20230101);
    auto current = NewAct("current", "N-5", 20240101);
    DocObjText* p = Paragraph(Text(*current), "see the act here");
    FontRecord bold;
    bold.attributes = 1;
    ASSERT_EQ(p->SetFontRun(bold, 4, 7, 0), 1);  // "the"
    DocArray cited;
    // Offsets count marker bytes and the end is not included. The bold run has put a zero byte at
    // 4 and a one byte at 8, so "the act" with both takes 9 bytes, 4 to 13.
    EXPECT_EQ(PlaceLink(4, 13, same, *p, cited, current.get(), database.get()), 0);
    EXPECT_EQ(cited.Count(), 0);
    const std::string before = Bytes(*p);
    EXPECT_EQ(PlaceLink(5, 5, a, *p, cited, current.get(), database.get()), 0);
    // A zero target is refused with a message; the same act and the empty range were refused
    // silently, as the single entry below shows.
    EXPECT_EQ(PlaceLink(2, 4, 0, *p, cited, current.get(), database.get()), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"\xCE\xD8\xC8\xC1\xCA\xC0|\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 "
                                                 "\xEC\xE0\xF0\xEA\xE5\xF0 - \xE2\xE8\xE4 "
                                                 "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0"});
    EXPECT_EQ(PlaceLink(0, 3, 99999, *p, cited, current.get(), database.get()), 0);  // unreadable
    EXPECT_EQ(Bytes(*p), before);

    // "the act" with the bold run inside it: the run goes, the link comes.
    EXPECT_EQ(PlaceLink(4, 13, otherDate, *p, cited, current.get(), database.get()), 1);
    EXPECT_EQ(Bytes(*p), std::string("see \0the act\1 here", 18));
    ASSERT_EQ(p->Markers().Count(), 1u);
    EXPECT_EQ(uint32_t(p->Markers()[0].kind), kEngineDocLink);
    EXPECT_EQ(uint32_t(p->Markers()[0].value), otherDate);
    EXPECT_EQ(cited.Count(), 1);
    // Without a current act there is nothing to compare the target with. The target is in the list
    // already, so the count stays at 1.
    EXPECT_EQ(PlaceLink(0, 3, otherDate, *p, cited, nullptr, database.get()), 1);
    EXPECT_EQ(cited.Count(), 1);
}

TEST_F(AutoLinkTest, DeleteLinksRemovesKindsThreeAndFiveThenTheLinkField) {
    const uint32_t a = SavedAct("A", {"target a"});
    AutoLinker engine(database.get());
    auto doc = NewAct("linked");
    DocObjText* p = Paragraph(Text(*doc), "one ");
    p->Text().Seek(4);
    p->AppendMarkedText(kEngineDocLink, a, "two");
    p->Text().Write(" ", 1);
    p->AppendMarkedText(3, a, "three");
    FontRecord bold;
    bold.attributes = 1;
    p->Text().Write(" four", 5);
    // The run covers the last four bytes. Marker bytes count in the size: 4 + 5 + 1 + 7 + 5 = 22,
    // so it goes from 18 to 22.
    p->SetFontRun(bold, uint32_t(Bytes(*p).size()) - 4, uint32_t(Bytes(*p).size()), 0);
    p->ContextMarks().Grow(1);
    p->ContextMarks()[0].document = a;
    // Text put at the front shifts everything behind it, so this comes after the font run, whose
    // offsets were counted without "zero".
    p->Text().Seek(0);
    // The value 0 is the index of the context mark filled in above, not a document number.
    p->AppendMarkedText(kEnginePlaceLink, 0, "zero");
    TavrixField* field = doc->CreateFieldOfAttribute(kCitedAttr);
    field->SetValue(a);
    doc->AddField(field);

    auto plain = NewAct("plain");
    Paragraph(Text(*plain), "nothing linked here");
    TavrixField* kept = plain->CreateFieldOfAttribute(kCitedAttr);
    kept->SetValue(a);
    plain->AddField(kept);
    // The link field goes only together with links. This text has none, so the act counts as
    // unchanged and keeps its field.
    EXPECT_EQ(engine.DeleteLinks(*plain), 0);
    EXPECT_EQ(Cited(*plain), std::vector<uint32_t>{a});

    EXPECT_EQ(engine.DeleteLinks(*doc), 1);
    const std::string bytes = Bytes(*p);
    // The three link runs lose their marker bytes but keep their words. The comparison stops at
    // 18, where the opening byte of the bold run follows.
    EXPECT_EQ(bytes.substr(0, 18), "zeroone two three ");
    ASSERT_EQ(p->Markers().Count(), 1u);
    EXPECT_EQ(uint32_t(p->Markers()[0].kind) & 0xFF, kMarkFont);
    EXPECT_TRUE(Cited(*doc).empty());
}

}  // namespace
