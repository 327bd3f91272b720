// Statements run on the engine and on SQLite over the same rows, the
// refusals of what the engine does not execute, and the conditions it makes.
#include "SQLRowsFixture.h"
#include "search/Conditions.h"
#include "search/TemplatesCondition.h"

namespace {

// Each pair is one condition in two dialects. The tests put the first behind WHERE for the engine
// and the second behind WHERE for SQLite, then compare the rows both give. The text %FIRST% in
// either stands for a document number that is known only once the rows are filled in, so it is
// replaced at run time. A new pair must mean the same on both sides, with the engine's case
// folding written out as upper() for SQLite.
struct Case {
    const char* where;  // the engine's condition; "" for none
    const char* lite;   // the same in SQLite
};

// Dialect: = and LIKE compare upper case ("*" and "?" are GLOB's), number
// fields compare as text, date > and < include the date itself.
const Case kCases[] = {
    {"", "1"},
    {"A = 'alpha'", "upper(A) = 'ALPHA'"},
    {"A = 'Alpha 1'", "upper(A) = 'ALPHA 1'"},
    {"'beta 2' = A", "upper(A) = 'BETA 2'"},
    {"A LIKE 'AL*'", "upper(A) GLOB 'AL*'"},
    {"A LIKE '*TA'", "upper(A) GLOB '*TA'"},
    {"A LIKE 'B?TA*'", "upper(A) GLOB 'B?TA*'"},
    {"A LIKE '*'", "upper(A) GLOB '*'"},
    {"A = 'nosuch'", "0"},
    {"N = '12'", "N = '12'"},
    {"N LIKE '1*'", "N GLOB '1*'"},
    {"N LIKE '?2'", "N GLOB '?2'"},
    {"B = 'x y'", "upper(B) = 'X Y'"},
    {"C = 'x'", "upper(C) = 'X'"},
    {"C LIKE '*'", "upper(C) GLOB '*'"},
    {"D = {d '2001-02-03'}", "D = '2001-02-03'"},
    {"D > {d '2003-01-01'}", "D >= '2003-01-01'"},
    {"D < {d '2001-06-15'}", "D <= '2001-06-15'"},
    {"{d '2003-01-01'} < D", "D >= '2003-01-01'"},
    {"{d '2001-06-15'} > D", "D <= '2001-06-15'"},
    {"D BETWEEN {d '2001-01-01'} AND {d '2002-12-31'}", "D BETWEEN '2001-01-01' AND '2002-12-31'"},
    {"D > {d '2000-03-01'} AND D < {d '2000-10-31'}", "D >= '2000-03-01' AND D <= '2000-10-31'"},
    {"A = 'alpha' OR B = 'Y'", "upper(A) = 'ALPHA' OR upper(B) = 'Y'"},
    {"A = 'BETA' OR A = 'delta' OR N = '5'", "upper(A) IN ('BETA', 'DELTA') OR N = '5'"},
    {"A LIKE 'AL*' AND N = '12'", "upper(A) GLOB 'AL*' AND N = '12'"},
    {"A LIKE 'AL*' AND D > {d '2002-01-01'}", "upper(A) GLOB 'AL*' AND D >= '2002-01-01'"},
    {"(A LIKE 'ALPHA*' OR A LIKE 'BETA*') AND N LIKE '1*'",
     "(upper(A) GLOB 'ALPHA*' OR upper(A) GLOB 'BETA*') AND N GLOB '1*'"},
    {"(A LIKE 'G*' OR B = 'zz') AND (N = '5' OR N = '7') AND D > {d '2001-01-01'}",
     "(upper(A) GLOB 'G*' OR upper(B) = 'ZZ') AND (N = '5' OR N = '7') AND D >= '2001-01-01'"},
    {"A = 'gamma' AND A LIKE 'GAM*' AND B = 'x'", "upper(A) = 'GAMMA' AND upper(A) GLOB 'GAM*' AND upper(B) = 'X'"},
    {"OID = %FIRST%", "oid = %FIRST%"},
    {"OID = %FIRST% OR A = 'delta 3'", "oid = %FIRST% OR upper(A) = 'DELTA 3'"},
    {"OID = 999999", "oid = 999999"},
    {"NOT (A <> 'BETA')", "upper(A) = 'BETA'"},
};

// Puts `to` in place of each `from`, so "OID = %FIRST%" with "12" gives "OID = 12". The search
// goes on behind the inserted text, so a `to` that contains `from` is not replaced again. An empty
// `from` would match forever, so callers must pass a text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class SQLExecuterTest : public SQLRowsFixture {};

// The rows are compared as ordered lists of texts, so the engine has to answer in ascending
// document number, the order SQLite is told to use.
TEST_F(SQLExecuterTest, SelectsTheRowsSQLiteSelects) {
    // The document number of the eighth row filled in, used for the OID conditions.
    const std::string first = std::to_string((*numbers)[7]);
    size_t nonEmpty = 0;
    for (const Case& c : kCases) {
        const std::string where = Replace(c.where, "%FIRST%", first);
        // An empty condition drops the word WHERE as well. SQLite's side always has one, with "1"
        // for no condition.
        const std::string statement = "SELECT A, N, L, B, C, OID FROM T" + (where.empty() ? "" : " WHERE " + where);
        // The SQLite columns are shaped to the texts expected from the engine: printf('%f') writes
        // L and the number with six decimals, as in "12.000000", and a missing C becomes the word
        // NULL. A change of the engine's select list needs the same change here, column by column.
        const std::string liteSql =
            Replace("SELECT A, N, printf('%f', L), B, ifnull(C, 'NULL'), printf('%f', oid) FROM T WHERE " +
                        std::string(c.lite) + " ORDER BY oid",
                    "%FIRST%", first);
        std::vector<std::string> rows;
        // A statement that raises is reported and skipped, so one bad case does not hide the
        // results of those behind it.
        try {
            rows = sqlrows::EngineRows(*database, statement);
        } catch (const Error& e) {
            ADD_FAILURE() << statement << " raised " << e.Code();
            continue;
        } catch (const SQLErrorExeption& e) {
            ADD_FAILURE() << statement << " raised SQL " << e.code;
            continue;
        }
        const std::vector<std::string> expected = sqlrows::LiteRows(lite, liteSql);
        EXPECT_EQ(rows, expected) << statement;
        if (!expected.empty()) ++nonEmpty;
    }
    // The table has 33 conditions, so at least 30 must find rows. Two are meant to find none,
    // 'nosuch' and 999999. A case that raised is not counted either. When adding conditions that
    // match nothing, keep this margin in mind.
    EXPECT_GE(nonEmpty, std::size(kCases) - 3);  // the table tests rows, not empty answers
}

// The same rows in volumes without indexes: each condition is then checked
// on the documents themselves, and must select what the index ranges select.
// Without L's and B's, too, no index lists the area's documents.
TEST_F(SQLExecuterTest, IndexRangesAndDocumentWalkSelectTheSameRows) {
    for (const sqlrows::Indexes indexes : {sqlrows::Indexes::kLinkAndB, sqlrows::Indexes::kLinkOnly}) {
        // Both volumes are made in the same folder, so each needs a file name of its own.
        const std::string name = indexes == sqlrows::Indexes::kLinkOnly ? "linkonly.db4" : "walked.db4";
        sqlrows::MakeVolume(folder->SystemPath(name), indexes);
        DataBase walked;
        walked.AddVolume(folder->SystemPath(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        sqlite3* twin = nullptr;  // Fill's SQLite rows, not needed here
        sqlite3_open(":memory:", &twin);
        // Closes the SQLite database at the end of each round, also when an assertion or an
        // exception leaves the loop early.
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(twin, sqlite3_close);
        // The second database hands out its own document numbers. They need not equal those of the
        // first, so the select list below leaves OID out and %FIRST% is replaced separately for
        // each database, both times with the number of the eighth row.
        const std::vector<uint32_t> walkedNumbers = sqlrows::Fill(walked, twin, kRows);
        for (const Case& c : kCases) {
            const std::string statement =
                std::string("SELECT A, N, L, B, C FROM T") + (*c.where ? " WHERE " : "") + c.where;
            try {
                EXPECT_EQ(
                    sqlrows::EngineRows(*database, Replace(statement, "%FIRST%", std::to_string((*numbers)[7]))),
                    sqlrows::EngineRows(walked, Replace(statement, "%FIRST%", std::to_string(walkedNumbers[7]))))
                    << name << ": " << statement;
            } catch (const Error& e) {
                ADD_FAILURE() << name << ": " << statement << " raised " << e.Code() << " " << e.Text();
            }
        }
    }
}

// The star becomes a list of eight entries whose order is part of what is checked, with OID behind
// the attributes. The names are read from the list that the result carries, not from the rows.
TEST_F(SQLExecuterTest, SelectStarNamesEveryAttributeThenOID) {
    std::unique_ptr<SQLResult> result = sqlrows::Execute(*database, "SELECT * FROM T");
    const SelectList& list = *result->List();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.Count(); ++i) names.push_back(list[i].name.get());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "N", "D", "L", "TXT", "C", "OID"}));
    EXPECT_EQ((*result)[0].documents->Count(), int32_t(kRows));
}

// Most of these are well-formed SQL, and some have an accepted neighbour: N = '12' runs while N =
// 5 does not, because number fields compare as text. The test takes 600 from anywhere in Execute,
// so it does not tell a refusal while compiling from one while running.
TEST_F(SQLExecuterTest, RefusesWhatItDoesNotExecute) {
    const char* const refused[] = {
        "SELECT A FROM T WHERE A <> 'x'",
        "SELECT A FROM T WHERE D => {d '2000-01-01'}",
        "SELECT A FROM T WHERE D NOT BETWEEN {d '2000-01-01'} AND {d '2000-12-31'}",
        "SELECT A FROM T WHERE OID > 5",
        "SELECT A FROM T WHERE OID = '5'",
        "SELECT A FROM T WHERE N = 5",
        "SELECT A FROM T WHERE D = 'x'",
        "SELECT A FROM T WHERE A = {d '2000-01-01'}",
        "SELECT A FROM T WHERE L = '100'",
        "SELECT A FROM T WHERE TRUE",
        "SELECT A FROM T WHERE A IS NULL",
        "SELECT * FROM T WHERE A",
        "SELECT A FROM T, T2",
        "SELECT A FROM T ORDER BY A",
        "SELECT DISTINCT A FROM T",
        "SELECT A FROM T WHERE ASCII(TXT) = 'x'",
        "SELECT A FROM T WHERE A = ?",
    };
    for (const char* statement : refused)
        EXPECT_EQ(Raised([&] { sqlrows::Execute(*database, statement); }), 600) << statement;
    // "?" in a select-list item: refused when the column is read.
    SQLResultScanner scanner(sqlrows::Execute(*database, "SELECT N + ? FROM T"));
    ASSERT_TRUE(scanner.Next());
    KString text;
    EXPECT_EQ(Raised([&] { scanner.GetColumnText(0, text); }), 600);
}

TEST_F(SQLExecuterTest, ParametersComeFromTheirSet) {
    // Parameters are numbered from 0 in the order of their question marks, so A gets "beta" and D
    // gets the date. The set is passed by pointer and has to live until Execute is done.
    ParamSet parameters;
    parameters.Set(0, StackResult::String("beta", true));
    parameters.Set(1, StackResult::Date(MakePackedDate(2002, 1, 1)));
    std::unique_ptr<SQLResult> result =
        sqlrows::Execute(*database, "SELECT OID FROM T WHERE A = ? AND D > ?", &parameters);
    const auto expected = sqlrows::LiteRows(lite, "SELECT oid FROM T WHERE upper(A) = 'BETA' AND D >= '2002-01-01'");
    // Without this check, two empty answers would agree and prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ((*result)[0].documents->Count(), int32_t(expected.size()));
    // Replacing a value replaces it.
    parameters.Set(0, StackResult::String("nosuch", true));
    // Only value 0 was set again; the date at 1 is still in the set and is used a second time.
    EXPECT_EQ(sqlrows::Execute(*database, "SELECT OID FROM T WHERE A = ? AND D > ?", &parameters)
                  ->operator[](0)
                  .documents->Count(),
              0);
}

// The conditions a comparison makes, seen through the group it lands in.
class ConditionProbe : public SQLOperatorExecuter {
public:
    using SQLOperatorExecuter::SQLOperatorExecuter;
    // Runs up to the first DNF and answers the condition it made.
    ConditionField* FirstCondition() {
        // Operations are evaluated in plan order, and the loop stops right behind the first COND.
        // The DNF that follows would gather the condition into a group, and it could no longer be
        // taken from the stack on its own.
        for (uint32_t i = 0; i < query->Count(); ++i) {
            Evaluate((*query)[i]);
            if ((*query)[i].code == kOpCond) break;
        }
        StackResult top = stack.Pop();
        // The popped result gives up its condition, and the probe keeps it. The pointer returned
        // stays valid until the probe is destroyed or FirstCondition is called again.
        held.reset(top.TakeCondition());
        return held.get();
    }
    std::unique_ptr<ConditionField> held;
};

TEST_F(SQLExecuterTest, DateComparisonsPickTheirModes) {
    struct {
        const char* where;
        // As the table shows, 0 is the date itself, 1 up to it, 2 from it on and 3 between two
        // dates. Only mode 3 uses the second date; the others leave it at 0xFFFFFFFF. Writing the
        // date on the left mirrors the operator, so {d '2000-01-01'} < D gives mode 2, just as D >
        // {d '2000-01-01'} does.
        uint16_t mode;
        PackedDate first, second;
    } cases[] = {
        {"D > {d '2000-01-01'}", 2, MakePackedDate(2000, 1, 1), 0xFFFFFFFF},
        {"{d '2000-01-01'} < D", 2, MakePackedDate(2000, 1, 1), 0xFFFFFFFF},
        {"D < {d '2000-01-01'}", 1, MakePackedDate(2000, 1, 1), 0xFFFFFFFF},
        {"D = {d '2000-01-01'}", 0, MakePackedDate(2000, 1, 1), 0xFFFFFFFF},
        {"D BETWEEN {d '2000-01-01'} AND {d '2000-12-31'}", 3, MakePackedDate(2000, 1, 1), MakePackedDate(2000, 12, 31)},
    };
    for (const auto& c : cases) {
        // The probe works on this query through a pointer, so the query is declared first and
        // outlives it.
        SQLQuery query(database);
        SQLParser((std::string("SELECT A FROM T WHERE ") + c.where).c_str(), query).ParseStatement();
        ConditionProbe probe(database, &query, nullptr);
        // The cast gives null when the comparison made some other kind of condition. The assertion
        // then ends the test before the pointer is used.
        auto* date = dynamic_cast<DateCondition*>(probe.FirstCondition());
        ASSERT_NE(date, nullptr) << c.where;
        EXPECT_EQ(date->GetMode(), c.mode) << c.where;
        EXPECT_EQ(date->FirstDate(), c.first) << c.where;
        EXPECT_EQ(date->SecondDate(), c.second) << c.where;
    }
}

TEST_F(SQLExecuterTest, EmptyStatementAndLeftoversRaiseCleanly) {
    // Nothing compiled: the stack is empty when the result is taken.
    SQLQuery empty(database);
    SQLParser("", empty).ParseStatement();
    SQLOperatorExecuter executer(database, &empty, nullptr);
    // Run has no operation to evaluate and raises nothing. The error 604 comes only when a result
    // is asked for.
    executer.Run();
    EXPECT_EQ(Raised([&] { executer.TakeResult(); }), 604);
    // A failing run leaves nothing on the stack (what it held is freed).
    SQLQuery query(database);
    // N = 5 parses but is refused while running, so Run stops in the middle of a plan that also
    // holds a valid condition on A.
    SQLParser("SELECT A FROM T WHERE A = 'x' AND N = 5", query).ParseStatement();
    SQLOperatorExecuter failing(database, &query, nullptr);
    EXPECT_EQ(Raised([&] { failing.Run(); }), 600);
    EXPECT_EQ(failing.Operands().Count(), 0u);
}

}  // namespace

// A structure that calls A, N and D indexed over a volume that keeps no index
// for them: documents save at once and conditions on them read the documents.
TEST_F(SQLExecuterTest, IndexedAttributesWithoutTheirIndexSaveAndSelect) {
    // The structure marks more attributes as indexed than the volume is given: the list below
    // names only L and B, and its length is passed by hand as 2.
    DefAreas* structure = sqlrows::Structure(sqlrows::Indexes::kAll);
    const IndexedAttribute indexed[] = {{sqlrows::kArea, sqlrows::kL}, {sqlrows::kArea, sqlrows::kB}};
    MakeVolumeFile(folder->SystemPath("missing.db4"), structure, indexed, 2);
    // Gives up the test's own reference; the pointer must not be used by the test from here on.
    structure->Release();
    DataBase db;
    db.AddVolume(folder->SystemPath("missing.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    sqlite3* twin = nullptr;
    sqlite3_open(":memory:", &twin);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(twin, sqlite3_close);
    ASSERT_NO_THROW(sqlrows::Fill(db, twin, 6));
    // SQLite's condition has no date part, so the test also expects that the engine's date
    // condition drops none of the AL* rows among the six.
    EXPECT_EQ(sqlrows::EngineRows(db, "SELECT A, N FROM T WHERE A LIKE 'AL*' AND D > {d '2000-01-01'}"),
              sqlrows::LiteRows(twin, "SELECT A, N FROM T WHERE upper(A) GLOB 'AL*' ORDER BY oid"));
}
