// Pictures, lists, headings, contents, attachments and tables: stored forms
// and their rules.
#include <cstring>
#include <string>

#include "DocModelFixture.h"
#include "testsupport/RaisedBy.h"
#include "core/File.h"
#include "core/PictureData.h"
#include "core/StreamInts.h"
#include "database/app/SearchHooks.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/TermWeights.h"
#include "database/fields/WhereCond.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"

namespace docmodel_test {
namespace {

// Reading leaves the cursor at the end of the stream, so a caller that loads from the same stream
// afterwards must seek to 0 first.
std::string Contents(VirtualText& t) {
    std::string out(t.Size(), '\0');
    t.Seek(0);
    if (!out.empty()) t.Read(out.data(), t.Size(), MustFill::Yes);
    return out;
}

uint32_t ReadAt32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // The lowest byte is stored first, so the loop runs from the last byte down: 08 00 00 00 gives
    // 8. The cast keeps bytes from 0x80 up from being sign-extended.
    for (int i = 3; i >= 0; i--) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

// The caller receives the creator's reference and must release it, also after handing the picture
// to an object.
PictureData* Picture(uint16_t format, const std::string& bits) {
    auto* p = new PictureData;
    p->width = 3;
    p->height = 4;
    p->extra = format;
    p->SetBits(reinterpret_cast<const uint8_t*>(bits.data()), uint32_t(bits.size()));
    return p;
}

using DocObjectsTest = DocModelTest;

// The link type decides how long the header is: 12 bytes without a link, 24 for type 3 with its
// value, 56 for type 0x0105 with its place and anchor. The bits follow directly.
TEST_F(DocObjectsTest, PictureStoredForms) {
    struct Case {
        uint16_t linkType;
        uint16_t format;
        uint32_t header;  // bytes before the bits
    } cases[] = {{0, 0x0008, 12}, {3, 0x0018, 24}, {0x0105, 0x0010, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        DocObjPict pict;
        PictureData* contents = Picture(c.format, "BITS");
        pict.SetPicture(contents);
        contents->Release();
        pict.SetFlags(2);
        pict.linkType = c.linkType;
        pict.linkValue = 77;
        pict.place.document = 99;
        pict.place.anchor.hashes[7] = 0xABCD;
        VirtualText objects, text;
        pict.Save(objects, text);
        const std::string stored = Contents(objects);
        ASSERT_EQ(stored.size(), c.header + 4);
        EXPECT_EQ(stored.substr(c.header), "BITS");
        const uint16_t objectFlags = uint16_t(uint8_t(stored[4]) | uint8_t(stored[5]) << 8);
        // Bit 0x10 of the format travels in the object's flag word and is cleared in the picture's
        // own format word. Loading must join the two again, so that 0x0018 comes back whole.
        EXPECT_EQ(objectFlags & 0x10, c.format & 0x10);
        EXPECT_EQ(uint8_t(stored[6]) & 0x10, 0);

        DocObjPict back;
        StringsUser* previous = nullptr;
        objects.Seek(0);
        back.Load(objects, previous);
        ASSERT_NE(back.Picture(), nullptr);
        EXPECT_EQ(back.Picture()->extra, c.format);
        EXPECT_EQ(back.flags, 2);
        EXPECT_EQ(back.linkType, c.linkType);
        EXPECT_EQ(back.Picture()->width, 3);
        if (c.linkType == 3) {
            EXPECT_EQ(back.linkValue, 77u);
        }
        if (c.linkType == 0x105) {
            EXPECT_EQ(back.place.anchor.hashes[7], 0xABCDu);
        }
        // The export size is 8 for four bytes of bits, two characters to a byte.
        EXPECT_EQ(back.ExportSize(1), 8u);
    }
}

TEST_F(DocObjectsTest, PictureContentsKeepLargeBitsPagedAndShareOnCopy) {
    // These sizes lie on both sides of the limit: 4096 bytes stay in memory, 4097 do not. Writing
    // and copying must give the same bytes either way.
    for (uint32_t n : {4096u, 4097u}) {
        std::string bits(n, 'x');
        // A distinct last byte shows up a lost or misplaced end, which equal bytes would hide.
        bits.back() = 'y';
        PictureData* p = Picture(0, bits);
        EXPECT_EQ(p->inMemory, n <= 4096);
        VirtualText out;
        p->Write(out);
        EXPECT_EQ(Contents(out), bits);
        PictureData* copy = new PictureData(*p);
        VirtualText out2;
        copy->Write(out2);
        EXPECT_EQ(Contents(out2), bits);
        copy->Release();
        p->Release();
    }
    DocObjPict a;
    PictureData* p = Picture(0, "ab");
    a.SetPicture(p);
    // A second argument of 0 shares the contents by reference, while 1 makes a separate
    // PictureData.
    DocObjPict shared(a, 0), deep(a, 1);
    EXPECT_EQ(shared.Picture(), p);
    EXPECT_NE(deep.Picture(), p);
    // The three references are the test's own, a's and shared's; deep adds none, as it has its own
    // contents.
    EXPECT_EQ(p->refCount, 3);
    p->Release();
}

TEST_F(DocObjectsTest, ListStoredForms) {
    DocObjList linking;
    linking.SetQuery(kArea, 7, DocObjList::kLinking);
    VirtualText objects, text;
    linking.Save(objects, text);
    // A linking list is stored in just 8 bytes: the flag word 0x0080, area 10 as two bytes and the
    // number 7 as four. The explicit length is needed because the bytes contain zeros.
    EXPECT_EQ(Contents(objects), std::string("\x80\0\x0A\0\x07\0\0\0", 8));

    DocObjList full;
    full.SetQuery(kArea, 0, 0);
    full.Documents().Insert(5);
    full.Documents().Insert(9);
    auto* scope = new WhereCond;
    // Stored lowest byte first, these three numbers spell the ten characters 0123456789, which the
    // comparison after loading looks for.
    condSel entry{0x33323130, 0x37363534, 0x3938};
    scope->Append(entry);
    full.SetScope(scope);
    full.SetTemplate(new Template(kArea));
    auto* weights = new TermWeights;
    // The pair is a document and its weight: looking up 9 later answers 3.
    weights->Add({9, 3}, 0);
    full.SetWeights(weights);
    VirtualText stored;
    full.Save(stored, text);
    EXPECT_EQ(full.Flags() & DocObjList::kHasWeights, DocObjList::kHasWeights);

    DocObjList back;
    StringsUser* previous = nullptr;
    stored.Seek(0);
    back.Load(stored, previous);
    EXPECT_TRUE(back.Documents().Equals(full.Documents()));
    ASSERT_NE(back.Scope(), nullptr);
    EXPECT_EQ(memcmp(&(*back.Scope())[0], "0123456789", 10), 0);
    ASSERT_NE(back.GetTemplate(), nullptr);
    EXPECT_EQ(back.GetTemplate()->Area(), kArea);
    ASSERT_NE(back.Weights(), nullptr);
    EXPECT_EQ(back.Weights()->Find(9), 3u);
    EXPECT_EQ(back.IsModified(), 0);
    stored.Seek(0);
    // The same bytes loaded well a moment ago, so what is refused here is loading into a list that
    // already has its contents. Load therefore needs a fresh object.
    const Raised again = RaisedBy([&] { back.Load(stored, previous); });
    EXPECT_EQ(again.code, kErrCorrupted);
    EXPECT_EQ(again.argument, 25);

    // A copy keeps the query, not the documents.
    DocTextField field(kText);
    DocObject* copy = back.CopyTo(field, -1);
    auto* list = dynamic_cast<DocObjList*>(copy);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Documents().Count(), 0);
    EXPECT_NE(list->Weights(), nullptr);
    EXPECT_EQ(list->Area(), kArea);
}

// A heading is stored as a 2-byte length and its bytes, without a terminator. Load keeps at most
// 256 bytes but must consume all 300; otherwise the second heading would take its length from the
// middle of the first name.
TEST_F(DocObjectsTest, LongHeadingKeepsItsFirstBytesAndTheNextObjectReads) {
    VirtualText objects;
    WriteU16(objects, 300);
    const std::string name(300, 'n');
    objects.Write(name.data(), 300);
    WriteU16(objects, 3);
    objects.Write("abc", 3);
    objects.Seek(0);
    DocObjHeader first, second;
    StringsUser* previous = nullptr;
    first.Load(objects, previous);
    second.Load(objects, previous);
    EXPECT_EQ(std::string(first.Name()), name.substr(0, 256));
    EXPECT_STREQ(second.Name(), "abc");
    first.SetName(name.c_str());
    // SetName stops one byte earlier than Load does: 255 against 256.
    EXPECT_EQ(strlen(first.Name()), 255u);
}

TEST_F(DocObjectsTest, ContentsAreEmptyUntilADocumentHasAHeading) {
    TavrixFields document;
    auto* field = new DocTextField(kText);
    document.AddField(field);
    DocObjContens contents;
    EXPECT_EQ(contents.IsEmpty(nullptr), 1);
    contents.SetDocument(&document);
    EXPECT_EQ(contents.IsEmpty(nullptr), 1);
    // The heading arrives after SetDocument, so IsEmpty has to look into the document at each call
    // and cannot rely on an answer found earlier. A field without headings still counts as empty.
    field->InsertObject(new DocObjHeader, -1);
    EXPECT_EQ(contents.IsEmpty(nullptr), 0);
}

TEST_F(DocObjectsTest, AttachmentStoredForm) {
    struct Case {
        uint16_t kind;
        const char* title;
    } cases[] = {{0, "Report"}, {0, nullptr}, {2, "ignored"}};
    for (const Case& c : cases) {
        BinField field(30, c.kind);
        field.SetBytes("PDFDATA", 7);
        field.SetFileName("a.pdf");
        if (c.title) field.SetTitle(c.title);
        field.SetFileTime(0x12345678);
        EXPECT_EQ(field.IsModified(), 1);
        VirtualText stored;
        field.Write(stored, nullptr);
        stored.Seek(0);
        BinField back;
        back.Read(stored);
        // Read must end exactly at the end of the record, or whatever is stored behind it would be
        // read from the wrong place.
        EXPECT_EQ(stored.Tell(), stored.Size());
        EXPECT_EQ(Contents(back.Bytes()), "PDFDATA");
        EXPECT_EQ(back.Kind(), c.kind);
        EXPECT_EQ(back.IsModified(), 0);
        if (c.kind == 0) {
            EXPECT_EQ(back.FileTime(), 0x12345678u);
            EXPECT_STREQ(back.FileName(), "a.pdf");
            EXPECT_STREQ(back.Title(), c.title ? c.title : "???");
        } else {
            EXPECT_EQ(back.FileName(), nullptr);
        }
        EXPECT_STREQ(back.Title(1), "______________________________");
    }
    // The registry can build the field from its type code alone; the caller owns the result.
    std::unique_ptr<TavrixField> made(FieldTypeRegistry::CreateObject(FieldTypeRegistry::kMain, kBinFieldType));
    EXPECT_NE(dynamic_cast<BinField*>(made.get()), nullptr);
}

// The reader is installed as a plain function pointer, so it leaves what it saw in globals for the
// test to check.
std::string g_readerFile;
std::string g_readerBytes;
int RecordingReader(const char* fileName, WordSink, void*) {
    g_readerFile = fileName;
    File f;
    f.Open(fileName, 1);
    char buffer[64] = {};
    // The contents are taken during the call, while the file is there to be opened. MustFill::No
    // allows fewer bytes than the buffer's 64.
    g_readerBytes.assign(buffer, f.Read(buffer, sizeof buffer, MustFill::No));
    return 0;
}

TEST_F(DocObjectsTest, OnlyAPrivateCopyOfTheAttachedBytesReachesThePdfReader) {
    SetPdfTextReader(&RecordingReader);
    struct Case {
        std::string name;
        // The ending is matched in all lower or all upper case; mixed case is passed over, and so
        // is a name with a second dot.
        bool indexed;
    } cases[] = {{"a.pdf", true}, {"a.PDF", true}, {"a.Pdf", false}, {"a.b.pdf", false}};
    // The reader here reports no words, so the index is never touched.
    alignas(8) char unused[8];
    auto* words = reinterpret_cast<WordsPositions*>(unused);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty name is the sign that the reader was not called, so the previous case's name
        // has to go first.
        g_readerFile.clear();
        BinField field(30, 0);
        field.SetBytes("%PDF-attached", 13);
        field.SetFileName(c.name.c_str());
        TextIndexContext context{words, database.get()};
        field.IndexWords(context, 0, 0);
        EXPECT_EQ(!g_readerFile.empty(), c.indexed);
        if (!c.indexed) continue;
        // The stored name decides whether the attachment is read, not which file is opened: the
        // reader gets another path, whose contents are the attached bytes.
        EXPECT_NE(g_readerFile, c.name);
        EXPECT_EQ(g_readerBytes, "%PDF-attached");
    }
    // The hook is global and points into this test, so it is taken out again for the tests that
    // follow.
    SetPdfTextReader(nullptr);
}

// A table of two rows: (3 cells) and (0 cells), one paragraph per cell.
std::unique_ptr<DocObjTable> MakeTable(DocTextField& field) {
    auto table = std::make_unique<DocObjTable>(&field);
    auto* row = new TableRow;
    row->InsertCells(0, 3);
    // The widths are 8, 16 and 24 and the borders 1, 2 and 3, all different, so that swapped cells
    // show. Each cell counts one object, matching the three headings inserted below.
    for (uint32_t i = 0; i < 3; i++) row->cells[i] = TableCell{uint16_t(8 * (i + 1)), 1, uint8_t(i + 1)};
    row->leftIndent = -4;
    row->gap = 2;
    row->height = 50;
    table->Rows().InsertRow(row, -1);
    table->Rows().InsertRow(new TableRow, -1);
    for (int i = 0; i < 3; i++) table->InsertObject(new DocObjHeader, -1);
    table->wordA = 3;
    return table;
}

TEST_F(DocObjectsTest, TableStoredForm) {
    DocTextField field(kText);
    auto table = MakeTable(field);
    table->flagsB = 1;
    VirtualText objects, text;
    table->Save(objects, text);
    // Saving writes each cell's borders itself and clears the flag word, so the flag set above
    // does not survive.
    EXPECT_EQ(table->flagsB, 0);
    const std::string s = Contents(objects);
    // Row 1 at offset 12: count 3, 3 cells of 4 bytes, rest size 8, then 6
    // bytes of words and the two border bytes.
    const size_t rest = 12 + 4 + 12;
    EXPECT_EQ(ReadAt32(s, rest), 8u);
    // Borders are packed two cells to a byte, the first in the low half: 1 and 2 give 0x21, and
    // the third cell stands alone as 0x03.
    EXPECT_EQ(uint8_t(s[rest + 4 + 6]), 0x21);
    EXPECT_EQ(uint8_t(s[rest + 4 + 7]), 0x03);
    // Row 2 starts at 40. Having no cells it needs no border bytes, so the size of its rest is 6
    // instead of 8.
    const size_t row2 = rest + 4 + 8;
    EXPECT_EQ(ReadAt32(s, row2), 0u);
    EXPECT_EQ(ReadAt32(s, row2 + 4), 6u);

    // Read back with flag B bit 0, a longer header and a row with extra bytes.
    VirtualText newer;
    // The header gives its own size, 6 instead of 4, so the reader must skip the two additional
    // bytes 0xEEEE before the row count.
    WriteU32(newer, 6);
    WriteU16(newer, 3);
    WriteU16(newer, 1);
    WriteU16(newer, 0xEEEE);
    WriteU32(newer, 1);
    WriteU32(newer, 1);
    WriteU16(newer, 16);
    WriteU16(newer, 1);
    // The rest is 10 bytes: 6 of words, 1 border byte for the single cell and 3 that the reader
    // has to step over. Stopping early would make the object count below start inside "xyz".
    WriteU32(newer, 6 + 1 + 3);
    WriteU16(newer, 9);
    WriteU16(newer, 0);
    WriteU16(newer, 0);
    newer.Write("\x02xyz", 4);
    WriteU16(newer, 1);
    WriteU16(newer, kDocObjHeader);
    WriteU16(newer, 1);
    newer.Write("h", 1);
    newer.Seek(0);
    DocObjTable back(&field);
    StringsUser* previous = nullptr;
    back.Load(newer, previous);
    ASSERT_EQ(back.Rows().Count(), 1u);
    // The stored border value was 2, but bit 0 of the flag word gives every cell all borders.
    EXPECT_EQ(back.Rows()[0]->cells[0].borders, kAllBorders);
    EXPECT_EQ(back.Count(), 1u);
    EXPECT_STREQ(static_cast<DocObjHeader*>(back.ObjectAt(0))->Name(), "h");
    VirtualText resaved;
    back.Save(resaved, text);
    const std::string r = Contents(resaved);
    // A second save uses the plain 4-byte header and a zero flag word, so the additional bytes are
    // not carried along.
    EXPECT_EQ(ReadAt32(r, 0), 4u);
    EXPECT_EQ(uint8_t(r[6]) | uint8_t(r[7]), 0);
}

TEST_F(DocObjectsTest, TableCellsAndCopy) {
    DocTextField field(kText);
    auto table = MakeTable(field);
    // The arguments are cell, then row. Cell 0 of the row just past the last is allowed and gives
    // the total, 3, which serves as an end; another cell there, or a row further on, is a bounds
    // error.
    EXPECT_EQ(table->CellObjectIndex(0, 2), 3u);
    EXPECT_EQ(table->CellObjectIndex(2, 0), 2u);
    EXPECT_EQ(table->CellObjectEnd(2, 0), 3u);
    EXPECT_EQ(CodeOf([&] { table->CellObjectIndex(1, 2); }), kErrBounds);
    EXPECT_EQ(CodeOf([&] { table->CellObjectIndex(0, 3); }), kErrBounds);
    TableCellPos cell;
    ASSERT_EQ(table->CellOfPosition(1, cell), 1);
    // A TableCellPos names the row first and the cell second, the other way round from
    // CellObjectIndex. Object 1 lies in row 0, cell 1.
    EXPECT_TRUE(TableCellPos::Equal(cell, TableCellPos{0, 1}));
    EXPECT_EQ(table->CellOfPosition(3, cell), 0);

    DocObject* made = table->CopyTo(field, -1);
    auto* copy = dynamic_cast<DocObjTable*>(made);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Rows().Count(), 2u);
    const TableRow& row = *copy->Rows()[0];
    // The copy keeps indent, gap, widths and borders, but its row height goes back to 0 from 50.
    EXPECT_EQ(row.height, 0);
    EXPECT_EQ(row.leftIndent, -4);
    EXPECT_EQ(row.gap, 2);
    for (uint32_t i = 0; i < 3; i++) {
        const TableCell copied = row.cells[i], source = table->Rows()[0]->cells[i];
        EXPECT_EQ(copied.width, source.width);
        EXPECT_EQ(copied.objects, 1);
        EXPECT_EQ(copied.borders, i + 1);
    }
    EXPECT_EQ(copy->Count(), 3u);
    EXPECT_EQ(copy->wordA, 3);
    copy->SetAllBorders();
    EXPECT_EQ(copy->Rows()[0]->cells[0].borders, kAllBorders);
    EXPECT_EQ(TableWidthOfChars(3), 24u);
    // A character is 8 units wide and a width is rounded to the nearest count, with an exact half
    // going down: 12 gives 1, 13 gives 2.
    EXPECT_EQ(TableCharsOfWidth(12), 1u);
    EXPECT_EQ(TableCharsOfWidth(13), 2u);
}

}  // namespace
}  // namespace docmodel_test
