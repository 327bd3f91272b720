// Rows of a result: moving over them, reading columns as text and as
// streams, and the text functions ASCII and RTF.
#include <sstream>

#include "SQLRowsFixture.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "output/RtfReader.h"
#include "output/RtfWriter.h"
#include "viewer/ViewerHooks.h"

namespace {

class SQLResultScannerTest : public SQLRowsFixture {
protected:
    static std::string Text(SQLResultScanner& scanner, uint32_t item) {
        KString text;
        EXPECT_EQ(scanner.GetColumnText(item, text), 1);
        return text.CStr();
    }
    static std::string All(VirtualText& text) {
        std::string out(text.Size(), '\0');
        text.Seek(0);
        text.Read(out.data(), uint32_t(out.size()), MustFill::No);
        return out;
    }
    static std::string Number(uint32_t n) { return std::to_string(n) + ".000000"; }
    // Saves document number with column C set to value.
    void SaveC(uint32_t number, const char* value) {
        Doc doc(database);
        doc.Read(number);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.SetStringField(sqlrows::kC, value);
        doc.Store(nullptr);
        doc.EndSave();
    }
};

TEST_F(SQLResultScannerTest, MovesOverTheRowsInNumberOrder) {
    SQLResultScanner scanner(sqlrows::Execute(*database, "SELECT OID, C FROM T WHERE B = 'x'"));
    EXPECT_EQ(scanner.ReadMode(), 1);  // no text, array or binary field selected
    // Before the first row: no document, every column NULL, OID 0.
    EXPECT_TRUE(scanner.IsBeforeFirst());
    EXPECT_EQ(Text(scanner, 0), "0.000000");
    EXPECT_EQ(Text(scanner, 1), "NULL");
    std::vector<std::string> rows;
    while (scanner.Next()) rows.push_back(Text(scanner, 0));
    const auto expected = sqlrows::LiteRows(lite, "SELECT printf('%f', oid) FROM T WHERE B = 'x' ORDER BY oid");
    EXPECT_EQ(rows, expected);
    // Past the end: an empty row; Prev comes back to the last one.
    EXPECT_TRUE(scanner.IsAfterLast());
    EXPECT_EQ(Text(scanner, 0), "0.000000");
    EXPECT_EQ(Text(scanner, 1), "NULL");
    EXPECT_FALSE(scanner.Next());
    EXPECT_TRUE(scanner.Prev());
    EXPECT_EQ(Text(scanner, 0), expected.back());
    scanner.BeforeFirst();
    EXPECT_FALSE(scanner.Prev());
    EXPECT_TRUE(scanner.IsBeforeFirst());
    EXPECT_TRUE(scanner.Next());
    EXPECT_EQ(Text(scanner, 0), expected.front());
    scanner.AfterLast();
    EXPECT_TRUE(scanner.Prev());
    EXPECT_EQ(Text(scanner, 0), expected.back());
    // Out of range: nothing.
    KString untouched("kept");
    EXPECT_EQ(scanner.GetColumnText(2, untouched), 0);
    EXPECT_EQ(scanner.GetColumnText(uint32_t(-1), untouched), 0);
    EXPECT_STREQ(untouched.CStr(), "kept");
    EXPECT_EQ(scanner.GetColumnStream(2), nullptr);
}

TEST_F(SQLResultScannerTest, ARowSavedAfterTheWalkStartedIsSeenAsSaved) {
    // The first move reads the following rows too; a save made before the
    // position reaches one of them must still show.
    const uint32_t k = 30, number = (*numbers)[k];
    auto setC = [&](const char* value) { SaveC(number, value); };
    SQLResultScanner scanner(sqlrows::Execute(
        *database, "SELECT C FROM T WHERE OID = " + std::to_string((*numbers)[k - 1]) + " OR OID = " +
                       std::to_string(number)));
    ASSERT_TRUE(scanner.Next());
    setC("changed");
    ASSERT_TRUE(scanner.Next());
    EXPECT_EQ(Text(scanner, 0), "changed");
    setC(sqlrows::RowOf(k).c.c_str());
    EXPECT_TRUE(scanner.Prev());
    EXPECT_EQ(Text(scanner, 0), "NULL");  // row 29 has no C
    EXPECT_TRUE(scanner.Next());
    EXPECT_EQ(Text(scanner, 0), sqlrows::RowOf(k).c);
}

// The first rows, or all of a result of a few hundred, are read while the
// documents are found: a save made before the first move still shows.
TEST_F(SQLResultScannerTest, ARowSavedBeforeTheFirstMoveIsSeenAsSaved) {
    const uint32_t k = 30, number = (*numbers)[k];
    auto setC = [&](const char* value) { SaveC(number, value); };
    struct Case {
        std::string where;
        size_t least;  // rows found at least
    };
    const Case cases[] = {{"OID = " + std::to_string(number), 1}, {"B = 'x' OR OID = " + std::to_string(number), 40}};
    for (const Case& c : cases) {
        std::unique_ptr<SQLResult> result = sqlrows::Execute(*database, "SELECT C, OID FROM T WHERE " + c.where);
        ASSERT_GE(size_t((*result)[0].documents->Count()), c.least) << c.where;
        ASSERT_EQ(result->ahead.rows.size(), size_t((*result)[0].documents->Count())) << c.where;
        setC("changed");
        SQLResultScanner scanner(std::move(result));
        bool seen = false;
        while (scanner.Next()) {
            if (Text(scanner, 1) != Number(number)) continue;
            EXPECT_EQ(Text(scanner, 0), "changed") << c.where;
            seen = true;
        }
        EXPECT_TRUE(seen) << c.where;
        setC(sqlrows::RowOf(k).c.c_str());
    }
}

// Rows read one over another bring only the columns selected: each column on
// its own reads what it reads beside all the others.
TEST_F(SQLResultScannerTest, AColumnSelectedAloneReadsAsBesideTheOthers) {
    const char* const columns[] = {"A", "N", "L", "B", "C", "OID"};
    for (const std::string where : {"", " WHERE N LIKE '1*'"}) {
        std::vector<std::vector<std::string>> expected(std::size(columns));
        for (const std::string& row : sqlrows::EngineRows(*database, "SELECT A, N, L, B, C, OID FROM T" + where)) {
            std::stringstream split(row);
            std::string value;
            for (size_t c = 0; std::getline(split, value, '|') && c < std::size(columns); ++c)
                expected[c].push_back(value);
        }
        ASSERT_GT(expected[0].size(), 10u) << where;
        for (size_t c = 0; c < std::size(columns); ++c) {
            const std::string statement = std::string("SELECT ") + columns[c] + " FROM T" + where;
            EXPECT_EQ(sqlrows::EngineRows(*database, statement), expected[c]) << statement;
        }
    }
}

// A text column gives the field's text up to 255 bytes, on a first walk and
// on a second that takes the row from the bytes the first kept.
TEST_F(SQLResultScannerTest, ATextColumnIsCutToAColumnValue) {
    const uint32_t k = 3, number = (*numbers)[k];
    auto setC = [&](const std::string& value) {
        Doc doc(database);
        doc.Read(number);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.SetStringField(sqlrows::kC, value.empty() ? nullptr : value.c_str());
        doc.Store(nullptr);
        doc.EndSave();
    };
    const std::string before = sqlrows::RowOf(k).c;
    for (const std::string& c : {std::string(255, 'c'), std::string(256, 'd'), std::string(300, 'e')}) {
        setC(c);
        for (int walk = 0; walk < 2; ++walk) {
            SQLResultScanner scanner(
                sqlrows::Execute(*database, "SELECT C, A FROM T WHERE OID = " + std::to_string(number)));
            ASSERT_TRUE(scanner.Next());
            EXPECT_EQ(Text(scanner, 0), c.substr(0, 255)) << c.size() << " walk " << walk;
            EXPECT_EQ(Text(scanner, 1), sqlrows::RowOf(k).a);
        }
    }
    setC(before);
}

TEST_F(SQLResultScannerTest, ColumnsReadByKind) {
    const uint32_t first = (*numbers)[0], second = (*numbers)[1];
    SQLResultScanner scanner(sqlrows::Execute(
        *database, "SELECT A, N, L, C, OID, D, TXT, OID * 2 + 1 FROM T WHERE OID = " + std::to_string(first) +
                       " OR OID = " + std::to_string(second)));
    EXPECT_EQ(scanner.ReadMode(), 0);  // the text field needs the full read
    ASSERT_TRUE(scanner.Next());
    const sqlrows::Row row = sqlrows::RowOf(0);
    EXPECT_EQ(Text(scanner, 0), row.a);
    EXPECT_EQ(Text(scanner, 1), row.n);
    EXPECT_EQ(Text(scanner, 2), Number(row.link));
    EXPECT_EQ(Text(scanner, 3), row.c);
    EXPECT_EQ(Text(scanner, 4), Number(first));
    EXPECT_EQ(Text(scanner, 7), Number(first * 2 + 1));
    KString text;
    // A date has no text form; neither has a text field.
    EXPECT_EQ(Raised([&] { scanner.GetColumnText(5, text); }), 600);
    EXPECT_EQ(Raised([&] { scanner.GetColumnStream(5); }), 600);
    EXPECT_EQ(Raised([&] { scanner.GetColumnText(6, text); }), 600);
    // A plain value as a stream is refused; a field without one is empty.
    EXPECT_EQ(Raised([&] { scanner.GetColumnStream(0); }), 600);
    auto field = scanner.GetColumnStream(6);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Size(), 0u);
    // Document 1 has no C: NULL, also as a stream.
    ASSERT_TRUE(scanner.Next());
    EXPECT_EQ(Text(scanner, 3), "NULL");
    auto absent = scanner.GetColumnStream(3);
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(absent->Size(), 0u);
}

TEST_F(SQLResultScannerTest, AsciiGivesTheTextSixtyEightColumnsWide) {
    SQLResultScanner scanner(
        sqlrows::Execute(*database, "SELECT ASCII(TXT), ASCII(A) FROM T WHERE OID = " + std::to_string((*numbers)[10])));
    ASSERT_TRUE(scanner.Next());
    auto stream = scanner.GetColumnStream(0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Tell(), 0u);
    const std::string text = All(*stream);
    std::istringstream lines(text);
    std::string line, words;
    size_t count = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_LE(line.size(), 68u) << line;
        if (!line.empty()) words += (words.empty() ? "" : " ") + line;
        ++count;
    }
    EXPECT_GE(count, 3u);  // the long paragraph was wrapped
    EXPECT_EQ(words, "Row 10 " + sqlrows::RowOf(10).a +
                         " A second paragraph long enough to be wrapped when it is written as plain text sixty-eight "
                         "columns wide.");
    KString out;
    EXPECT_EQ(Raised([&] { scanner.GetColumnText(0, out); }), 600);
    // Over a string field the function is a syntax error.
    EXPECT_EQ(Raised([&] { scanner.GetColumnStream(1); }), 100000 + 17);
}

TEST_F(SQLResultScannerTest, RtfWritesTheTextWithMarkers) {
    const ScreenDocRtfWriter saved = CurrentScreenDocRtfWriter();
    SQLResultScanner scanner(
        sqlrows::Execute(*database, "SELECT RTF(TXT) FROM T WHERE OID = " + std::to_string((*numbers)[20])));
    ASSERT_TRUE(scanner.Next());
    SetScreenDocRtfWriter(nullptr);
    EXPECT_EQ(Raised([&] { scanner.GetColumnStream(0); }), 600);  // no writer registered
    RegisterRtfOutput();
    auto stream = scanner.GetColumnStream(0);
    SetScreenDocRtfWriter(saved);
    ASSERT_NE(stream, nullptr);
    const std::string rtf = All(*stream);
    EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf.substr(0, 40);
    EXPECT_NE(rtf.find("Row 20 " + sqlrows::RowOf(20).a), std::string::npos);
    EXPECT_NE(rtf.find("A second paragraph"), std::string::npos);
    EXPECT_NE(rtf.find("{\\v #"), std::string::npos);  // hidden markers asked for
    // Read back, the text comes home (one text field written without its
    // number lands in the default field 4).
    VirtualText input;
    input.Write(rtf.data(), uint32_t(rtf.size()));
    input.Seek(0);
    Doc doc(database);
    ReadRtf(doc, input, nullptr);
    auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
    ASSERT_NE(field, nullptr);
    // Paragraphs of one format come back as the lines of one paragraph.
    std::string body;
    for (uint32_t i = 0; i < field->Count(); ++i)
        if (auto* p = dynamic_cast<DocObjText*>(field->ObjectAt(i))) {
            const std::vector<uint8_t> bytes = p->Bytes();
            body.append(bytes.begin(), bytes.end());
        }
    const size_t row = body.find("Row 20 " + sqlrows::RowOf(20).a);
    ASSERT_NE(row, std::string::npos) << body;
    EXPECT_NE(body.find("A second paragraph long enough", row), std::string::npos) << body;
}

}  // namespace
