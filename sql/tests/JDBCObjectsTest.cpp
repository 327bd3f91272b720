// The JDBC-like script objects, in scripts run by the compiler and the
// interpreter against the database of generated documents.
#include "SQLRowsFixture.h"

#include <fstream>

#include "ScriptRunner.h"
#include "script/ScriptErrors.h"
#include "sql/JDBCObjects.h"

namespace {

// Each test gets a runner of its own. Globals a script sets live on between runs within one test,
// which some tests rely on, and end with it.
class JDBCObjectsTest : public SQLRowsFixture {
protected:
    void SetUp() override {
        LinkJDBCObjects();
        run = std::make_unique<ScriptRunner>(database);
    }
    std::string Text(const std::string& source) { return run->Text(source); }
    // Counts the matching rows in the SQLite twin, so the expected figures don't come from the SQL
    // engine under test. The condition is in SQLite's dialect: a caseless LIKE 'AL*' has to be
    // written upper(A) GLOB 'AL*'.
    size_t LiteCount(const std::string& where) {
        return sqlrows::LiteRows(lite, "SELECT oid FROM T WHERE " + where).size();
    }

    std::unique_ptr<ScriptRunner> run;
};

// Put in front of a script that counts rows. It walks from where the cursor stands and leaves it
// after the last row, so a second count of the same result needs the cursor moved back first.
constexpr const char* kCount = "function count(r) { var n = 0; while (r.next()) n++; return n; } ";

TEST_F(JDBCObjectsTest, ConnectionsOnlyForTheScriptsOwnDatabase) {
    // A foreign URL gives undefined instead of raising, so the script goes on to compare it.
    EXPECT_EQ(Text("var a = DriverManager.getConnection(''); var b = DriverManager.getConnection(); "
                   "var c = DriverManager.getConnection('jdbc:other'); "
                   "return (a != undefined) + ',' + (b != undefined) + ',' + (c == undefined);"),
              "True,True,True");
    // The usual JDBC calls close and executeQuery are unknown here; scripts run execute and then
    // ask for getResultSet.
    EXPECT_EQ(run->Fails("DriverManager.getConnection().close();"), kErrUnknownMethod);
    EXPECT_EQ(run->Fails("DriverManager.getConnection().createStatement().executeQuery('SELECT A FROM T');"),
              kErrUnknownMethod);
    // Statements are handed out, never made by scripts.
    EXPECT_NE(run->Fails("var s = new JDBCstatement();"), 0);
}

TEST_F(JDBCObjectsTest, StatementsExecuteAndKeepTheirResult) {
    const std::string statement = "var s = DriverManager.getConnection().createStatement(); ";
    EXPECT_EQ(Text(std::string(kCount) + statement +
                   "var found = s.execute(\"SELECT A, OID FROM T WHERE A LIKE 'AL*'\"); "
                   "return found + ',' + count(s.getResultSet());"),
              "True," + std::to_string(LiteCount("upper(A) GLOB 'AL*'")));
    // No rows: false and no result; the empty text runs nothing.
    EXPECT_EQ(Text(statement + "var a = s.execute(\"SELECT A FROM T WHERE A = 'ALPHA'\"); "
                               "var b = s.execute(\"SELECT A FROM T WHERE A = 'nosuch'\"); "
                               "return a + ',' + b + ',' + (s.getResultSet() == undefined) + ',' + s.execute('');"),
              "True,False,True,False");
    // A failing execute has released the result already; one kept by the
    // script stays usable.
    EXPECT_EQ(run->Fails(statement + "s.execute(\"SELECT A FROM T WHERE A = 'ALPHA'\"); r = s.getResultSet(); "
                                     "s.execute('SELECT A FROM T WHERE N = 5');"),
              600);
    // No statement prefix here: s and r are the globals the failed script left in this runner. The
    // statement has lost its result, while r can still be walked from its start.
    EXPECT_EQ(Text(std::string(kCount) + "return (s.getResultSet() == undefined) + ',' + count(r);"),
              "True," + std::to_string(LiteCount("upper(A) = 'ALPHA'")));
    EXPECT_EQ(run->Fails(statement + "s.execute(5);"), kErrCannotCast);
    // A syntax error reaches the script as 667.
    EXPECT_EQ(run->Fails(statement + "s.execute('SELEC A FROM T');"), 667);
}

TEST_F(JDBCObjectsTest, ResultsReadColumnsByNumberAndName) {
    // Index i of numbers and RowOf(i) stand for the same generated row, which lets the checks
    // below compare a document's columns with known values.
    const std::string first = std::to_string((*numbers)[3]);
    // One row at most, with A, N, D and OID as columns 1 to 4 of getString.
    const std::string result = "var s = DriverManager.getConnection().createStatement(); "
                               "s.execute('SELECT A, N, D, OID FROM T WHERE OID = " + first + "'); "
                               "var r = s.getResultSet(); ";
    // Before the first next() a column reads as NULL. Numbers outside 1 to 4, here 0 and 9, give
    // an empty text and no error, hence the two empty items in a row. OID comes back as a number
    // with six decimals, so 12 would read 12.000000.
    EXPECT_EQ(Text(result + "var before = r.getString(1); r.next(); "
                            "return before + '|' + r.getString(1) + '|' + r.getString('A') + '|' + r.getString(0) + "
                            "'|' + r.getString(9) + '|' + r.getString('OID') + '|' + r.getString(4);"),
              "NULL|" + sqlrows::RowOf(3).a + "|" + sqlrows::RowOf(3).a + "|||" + first + ".000000|" + first +
                  ".000000");
    // Streams: of a text, by number from 0 or by name; a plain value is refused.
    const std::string texts = "var s = DriverManager.getConnection().createStatement(); "
                              "s.execute('SELECT ASCII(TXT) AS T, A FROM T WHERE OID = " +
                              std::to_string((*numbers)[10]) + "'); var r = s.getResultSet(); r.next(); ";
    // Streams count columns from 0 where getString counts from 1: 0 is T, 1 is A, and 2 is past
    // the end and gives undefined.
    EXPECT_EQ(Text(texts + "var a = r.getAsciiStream(0); var b = r.getAsciiStream('T'); "
                           "return a.readLine() + '|' + b.readLine() + '|' + (r.getAsciiStream(2) == undefined);"),
              "Row 10 " + sqlrows::RowOf(10).a + "|Row 10 " + sqlrows::RowOf(10).a + "|True");
    EXPECT_EQ(run->Fails(texts + "r.getAsciiStream(1);"), 600);
    // A date column has no text to give, so reading it raises.
    EXPECT_EQ(run->Fails(result + "r.next(); r.getString('D');"), 600);
    // An unknown name raises, unlike a column number out of range.
    EXPECT_EQ(run->Fails(result + "r.next(); r.getString('nosuch');"), 600);
    EXPECT_EQ(run->Fails(result + "r.getString(true);"), kErrCannotCast);
    EXPECT_EQ(run->Fails(result + "r.findColumn('A');"), kErrUnknownMethod);
    // With a single row the cursor goes: next onto the row (True), next past it (False),
    // isAfterLast True, prev back onto the row (True), prev before it (False). After afterLast,
    // prev finds the row again.
    EXPECT_EQ(Text(result + "var a = r.next(); var b = r.next(); var c = r.isAfterLast(); var d = r.prev(); "
                            "var e = r.prev(); r.afterLast(); var f = r.prev(); r.beforeFirst(); "
                            "return a + ',' + b + ',' + c + ',' + d + ',' + e + ',' + f + ',' + r.isBeforeFirst();"),
              "True,False,True,True,False,True,True");
}

TEST_F(JDBCObjectsTest, PreparedStatementsTakeTheirParameters) {
    // Parameters are numbered from 0 in the order of their question marks: 0 is compared with A, 1
    // with D.
    const std::string prepared = "var p = DriverManager.getConnection().prepareStatement("
                                 "'SELECT A, OID FROM T WHERE A = ? AND D > ?'); ";
    const std::string expected = std::to_string(LiteCount("upper(A) = 'BETA' AND D >= '2002-01-01'"));
    // With no matching row execute would return False, and the True expected below could not come.
    ASSERT_NE(expected, "0");
    // The second execute sets only parameter 0 again; the date stays from the first run, since a
    // parameter without value would raise 600.
    EXPECT_EQ(Text(std::string(kCount) + prepared +
                   "p.setString(0, 'beta'); p.setDate(1, '01.01.2002'); var a = p.execute(); "
                   "var n = count(p.getResultSet()); p.setString(0, 'nosuch'); "
                   "return a + ',' + n + ',' + p.execute() + ',' + (p.getResultSet() == undefined);"),
              "True," + expected + ",False,True");
    // Parameter 1 set, parameter 0 without value.
    EXPECT_EQ(run->Fails(prepared + "p.setDate(1, '01.01.2002'); p.execute();"), 600);
    // Clearing leaves both parameters without value, as if they had never been set.
    EXPECT_EQ(run->Fails(prepared + "p.setString(0, 'beta'); p.setDate(1, '01.01.2002'); p.clearParameters(); "
                                    "p.execute();"),
              600);
    // Parameter numbers are not converted from text, and the setters below check their value at
    // once, before any execute.
    EXPECT_EQ(run->Fails(prepared + "p.setString('0', 'x');"), kErrCannotCast);
    EXPECT_EQ(run->Fails(prepared + "p.setDate(1, 'not a date');"), kErrCannotCast);
    EXPECT_EQ(run->Fails(prepared + "p.setBoolean(0, 1);"), kErrCannotCast);
    EXPECT_EQ(run->Fails(prepared + "p.setBigDecimal(0, true);"), kErrCannotCast);
    // The whole text has to be a number: '2.5x' is refused where '2.5' is taken below.
    EXPECT_EQ(run->Fails(prepared + "p.setBigDecimal(0, new String('2.5x'));"), kErrCannotCast);
    // An integer, a fraction and a String object are all accepted, each replacing the value before
    // it. The statement is never executed, so only the setters are tested.
    EXPECT_EQ(Text(prepared + "p.setBigDecimal(0, 5); p.setBigDecimal(0, 2.5); p.setBigDecimal(0, new String('2.5')); "
                              "p.setBoolean(0, true); "
                              "return 'set';"),
              "set");
    // The syntax error comes from prepareStatement itself; nothing is executed here.
    EXPECT_EQ(run->Fails("DriverManager.getConnection().prepareStatement('SELECT A FROM T WHERE');"), 667);
}

TEST_F(JDBCObjectsTest, QueryPlanGoesToAScriptStream) {
    const std::string statement = "var s = DriverManager.getConnection().createStatement(); ";
    EXPECT_EQ(Text(statement + "s._ShowQueryPlan(\"SELECT A FROM T WHERE A = 'x'\", out); return 'ok';"), "ok");
    // The expected text is the plan of the same statement, written directly from C++. The search
    // for a fixed piece of it below keeps two empty plans from passing as equal.
    SQLQuery query(database);
    SQLParser("SELECT A FROM T WHERE A = 'x'", query).ParseStatement();
    KString plan;
    WriteQueryPlan(query, plan);
    EXPECT_EQ(run->Output(), plan.CStr());
    EXPECT_NE(run->Output().find("Table # 0 \n"), std::string::npos);
    // Emptied so that the last check sees only what the two failing calls wrote, which must be
    // nothing.
    run->Output().clear();
    EXPECT_EQ(run->Fails(statement + "s._ShowQueryPlan('SELEC A FROM T', out);"), 667);
    EXPECT_EQ(run->Fails(statement + "s._ShowQueryPlan('SELECT A FROM T', 5);"), kErrCannotCast);
    EXPECT_EQ(run->Output(), "");
}

TEST_F(JDBCObjectsTest, AQueryThatCouldNotCheckADocumentRaises) {
    // The same rows in a volume of their own, one record damaged: its frame
    // no longer says "document".
    const std::string path = folder->SystemPath("damaged.db4");
    sqlrows::MakeVolume(path);
    uint64_t at = 0;
    {
        // The database lives only in this block, so it is closed before the file is changed
        // underneath it.
        DataBase rows;
        rows.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // Fill writes its rows to a SQLite database as well; this one is not consulted and is
        // dropped at once.
        sqlite3* twin = nullptr;
        sqlite3_open(":memory:", &twin);
        const std::vector<uint32_t> made = sqlrows::Fill(rows, twin, 12);
        sqlite3_close(twin);
        FlushDocUpdates();
        uint32_t block = 0;
        uint16_t volume = 0;
        ASSERT_NE(rows.VolumeOfDocument(made[3], block, volume), nullptr);  // C is "x"
        // The block number becomes a byte offset in the volume file, kept outside the block for
        // the edit below.
        at = rows.GetVolume(0)->BlockOffset(block);
    }
    {
        // Opened for reading and writing together: output alone would truncate the volume to
        // nothing.
        std::fstream file(folder->HostPath("damaged.db4"), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        // Overwrites the single byte at offset 4 of the record; the file keeps its length and the
        // other records stay whole.
        file.seekp(std::streamoff(at + 4));
        file.put('?');
    }
    // A fresh database object, so the records come from the changed file and not from what the
    // first one held.
    DataBase damaged;
    damaged.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    // C has no index: every row is read to check it.
    EXPECT_EQ(Raised([&] { sqlrows::Execute(damaged, "SELECT A FROM T WHERE C = 'x'"); }), kErrCorrupted);
    ScriptRunner script(&damaged);
    // The script gets the same error code as the C++ caller, not False as for a query without
    // rows.
    EXPECT_EQ(script.Fails("var s = DriverManager.getConnection().createStatement(); "
                           "s.execute(\"SELECT A FROM T WHERE C = 'x'\");"),
              kErrCorrupted);
    // Rows that need no reading are still there.
    EXPECT_EQ(Raised([&] { sqlrows::Execute(damaged, "SELECT A FROM T WHERE B = 'zz'"); }), 0);
}

// An id is the class's base plus the member's position in its list, so moving a member in a list
// changes the ids expected here. For a statement the base is 0xF0000000: cancel is 1, execute 4
// and _ShowQueryPlan 0x13, the nineteenth.
TEST_F(JDBCObjectsTest, MemberIdsByListPosition) {
    JDBCStatement statement(database);
    EXPECT_EQ(statement.FindMember("cancel", false), int32_t(0xF0000001u));
    EXPECT_EQ(statement.FindMember("execute", false), int32_t(0xF0000004u));
    EXPECT_EQ(statement.FindMember("_ShowQueryPlan", false), int32_t(0xF0000013u));
    EXPECT_EQ(statement.FindMember("toString", false), kIdToString);
    EXPECT_EQ(statement.FindMember("nosuch", false), kIdUnknown);
    // Its own members count from 0xF1000000, while execute keeps the id it has in a plain
    // statement.
    JDBCPreparedStatement prepared(database, "SELECT A FROM T");
    EXPECT_EQ(prepared.FindMember("clearParameters", false), int32_t(0xF1000001u));
    EXPECT_EQ(prepared.FindMember("setBigDecimal", false), int32_t(0xF1000005u));
    EXPECT_EQ(prepared.FindMember("execute", false), int32_t(0xF0000004u));
    EXPECT_STREQ(JDBCPreparedStatementClass.Name(), "JDBCPreparedStatment");
}

}  // namespace
