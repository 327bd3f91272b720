// Columns read straight from the rows' kept bytes give what the rows read as
// documents give: fields of every plain kind, empty, missing, of another
// type than the area's, doubled, too long for a column, and rows saved
// again between two selects.
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "SQLFixture.h"
#include "core/PackedDate.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "docmodel/DocTextField.h"
#include "search/SearchEngine.h"
#include "sql/SQLExecuter.h"
#include "sql/SQLResultScanner.h"

namespace columns_from_bytes {

// Attributes of area T (SqlStructure.h).
constexpr uint16_t kA = 1, kB = 2, kC = 3, kD = 4, kN = 5, kL = 6, kTxt = 7;

class ColumnsFromBytesTest : public SQLFixture {
protected:
    static void SetUpTestSuite() {
        SQLFixture::SetUpTestSuite();
        RegisterSearchEngine();
        RegisterDocFieldTypes();
    }

    static void Add(Doc& doc, TavrixField* field) {
        std::unique_ptr<TavrixField> owned(field);
        doc.AddField(field);
        owned.release();
    }
    static uint32_t Save(Doc& doc) {
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // Every row of statement, each item as its text or "!" and the error
    // code it raised, joined by "|".
    static std::vector<std::string> Rows(const std::string& statement, bool fromBytes) {
        SQLQuery query(database);
        SQLParser(statement.c_str(), query).ParseStatement();
        ParamSet none;
        SQLOperatorExecuter executer(database, &query, &none);
        executer.Run();
        SQLResultScanner scanner(executer.TakeResult());
        if (!fromBytes) scanner.ReadRowsAsDocuments();
        std::vector<std::string> rows;
        while (scanner.Next()) {
            std::string row;
            for (uint32_t i = 0; i < scanner.List().Count(); ++i) {
                KString text;
                try {
                    scanner.GetColumnText(i, text);
                    row += (i ? "|" : "") + std::string(text.CStr());
                } catch (const Error& e) {
                    row += (i ? "|!" : "!") + std::to_string(e.Code());
                }
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(ColumnsFromBytesTest, ColumnsReadAsTheDocumentsGiveThem) {
    std::vector<uint32_t> numbers;
    {
        Doc full(database);  // every kind, a text field beside them
        full.SetArea(sqltest::kAreaT);
        full.SetStringField(kA, "Alpha");
        full.SetStringField(kB, "\xC7\xE0\xEA\xEE\xED");  // Russian in the 8-bit table
        full.SetStringField(kC, "c");
        Add(full, new DateField(kD, MakePackedDate(2001, 2, 3)));
        Add(full, new NumberField("12", kN));
        Add(full, new LinkField(kL, 42));
        full.GetTextField(kTxt, 1);
        numbers.push_back(Save(full));
    }
    {
        Doc sparse(database);  // an empty text, the rest missing
        sparse.SetArea(sqltest::kAreaT);
        sparse.SetStringField(kA, "");
        numbers.push_back(Save(sparse));
    }
    {
        Doc odd(database);  // a long text, B of another type, C twice
        odd.SetArea(sqltest::kAreaT);
        odd.SetStringField(kA, std::string(300, 'x').c_str());
        Add(odd, new NumberField("7", kB));
        Add(odd, new StringField("first", kC));
        Add(odd, new StringField("second", kC));
        Add(odd, new NumberField("007", kN));
        Add(odd, new LinkField(kL, 0));
        numbers.push_back(Save(odd));
    }
    const std::string first = std::to_string(numbers[0]);
    const char* const statements[] = {
        "SELECT A FROM T",
        "SELECT A, B, C, N, L, OID FROM T",
        "SELECT C, C, N FROM T WHERE N LIKE '0*' OR OID = 0",
        "SELECT L * 2 + 1, OID FROM T",
        "SELECT D, A FROM T",
        "SELECT OID FROM T",
    };
    auto check = [&](const char* when) {
        for (const char* statement : statements) {
            const std::vector<std::string> documents = Rows(statement, false);
            // The first walk reads the records; the second takes the bytes
            // the first kept.
            for (int walk = 0; walk < 2; ++walk)
                EXPECT_EQ(Rows(statement, true), documents) << statement << " walk " << walk << " " << when;
        }
    };
    check("as saved");
    const std::vector<std::string> all = Rows("SELECT A, B, C, N, L, OID FROM T", true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "Alpha|\xC7\xE0\xEA\xEE\xED|c|12|42.000000|" + first + ".000000");
    EXPECT_EQ(all[1], "|NULL|NULL|NULL|NULL|" + std::to_string(numbers[1]) + ".000000");
    EXPECT_EQ(all[2], std::string(255, 'x') + "|NULL|first|007|0.000000|" + std::to_string(numbers[2]) + ".000000");
    EXPECT_EQ(Rows("SELECT D, A FROM T", true)[1], "NULL|");  // a date has no text; none is NULL

    // Saved again between two selects: the second sees the new values.
    Doc changed(database);
    changed.Read(numbers[0]);
    changed.SetStringField(kA, "Changed");
    changed.SetStringField(kC, nullptr);
    changed.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    changed.Store(nullptr);
    changed.EndSave();
    check("saved again");
    EXPECT_EQ(Rows("SELECT A, C FROM T WHERE OID = " + first, true), std::vector<std::string>{"Changed|NULL"});
}

// Texts about a column value's limit of 255 bytes, empty and Russian ones
// (bytes above 127), each read from the kept bytes as its document gives it;
// and a row saved again while a walk is before it reads as saved.
TEST_F(ColumnsFromBytesTest, TextsAboutTheLimitAndARowSavedDuringTheWalk) {
    constexpr uint16_t kT1A = 1, kT1N = 2;  // area T1: A a string, N a number
    const std::string russian = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9 ";  // 8 bytes in the 8-bit table
    struct Case {
        std::string a, n;
    };
    const Case cases[] = {
        {"", ""},
        {"x", "1"},
        {std::string(254, 'a'), std::string(254, '9')},
        {std::string(255, 'b'), std::string(255, '8')},
        {std::string(256, 'c'), std::string(256, '7')},
        {std::string(1000, 'd'), "0"},
        {russian, russian},
        {russian + russian.substr(0, 7), ""},
        [&] {
            std::string lots;
            while (lots.size() < 300) lots += russian;
            return Case{lots, lots.substr(0, 255)};
        }(),
    };
    std::vector<uint32_t> numbers;
    for (const Case& c : cases) {
        Doc doc(database);
        doc.SetArea(sqltest::kAreaT1);
        doc.SetStringField(kT1A, c.a.c_str());
        Add(doc, new NumberField(c.n.c_str(), kT1N));
        numbers.push_back(Save(doc));
    }
    const std::vector<std::string> documents = Rows("SELECT A, N FROM T1", false);
    ASSERT_EQ(documents.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(documents[i], cases[i].a.substr(0, 255) + "|" + cases[i].n.substr(0, 255)) << i;
    for (int walk = 0; walk < 2; ++walk) EXPECT_EQ(Rows("SELECT A, N FROM T1", true), documents) << walk;
    EXPECT_EQ(Rows("SELECT N, A FROM T1", true), Rows("SELECT N, A FROM T1", false));

    // The walk has read its rows ahead when the third is saved again.
    SQLQuery query(database);
    SQLParser("SELECT A FROM T1", query).ParseStatement();
    ParamSet none;
    SQLOperatorExecuter executer(database, &query, &none);
    executer.Run();
    SQLResultScanner scanner(executer.TakeResult());
    KString text;
    ASSERT_TRUE(scanner.Next());
    scanner.GetColumnText(0, text);
    EXPECT_STREQ(text.CStr(), "");
    ASSERT_TRUE(scanner.Next());
    Doc changed(database);
    changed.Read(numbers[2]);
    changed.SetStringField(kT1A, russian.c_str());
    changed.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    changed.Store(nullptr);
    changed.EndSave();
    scanner.GetColumnText(0, text);
    EXPECT_STREQ(text.CStr(), "x");  // the row read before the save
    ASSERT_TRUE(scanner.Next());
    scanner.GetColumnText(0, text);
    EXPECT_EQ(std::string(text.CStr()), russian);
    ASSERT_TRUE(scanner.Next());
    scanner.GetColumnText(0, text);
    EXPECT_EQ(std::string(text.CStr()), cases[3].a);
}

}  // namespace columns_from_bytes
