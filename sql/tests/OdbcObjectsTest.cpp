// The ODBC script classes over unixODBC and its SQLite driver: a private
// driver list and data-source list point at a SQLite file the test makes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ScriptRunner.h"
#include "core/Error.h"
#include "platform/odbc.h"
#include "script/ScriptErrors.h"
#include "sql/OdbcObjects.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"

namespace {

const char* SqliteDriver() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                             "/usr/lib/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(path)) return path;
    return nullptr;
}

class OdbcObjectsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LinkOdbcObjects();
        folder = new TestFolder;
        const std::filesystem::path host = folder->HostPath("");
        database = (host / "rows.sqlite").string();
        sqlite3* lite = nullptr;
        sqlite3_open(database.c_str(), &lite);
        sqlite3_exec(lite,
                     "CREATE TABLE R (i INTEGER, d DATE, c char(0), v varchar(20), w varchar(20), t TEXT, tm TIME, ts TIMESTAMP, cut varchar(5));"
                     "INSERT INTO R VALUES (-42, '2001-02-03', 'the whole value of a char(0) column', 'first', 'second', 'long text', '10:20:30', '2003-04-05 06:07:08', 'abcdefgh');"
                     "INSERT INTO R VALUES (7, '2002-12-31', 'x', 'a', 'b', 'more', NULL, NULL, 'abc');"
                     "CREATE TABLE S (n INTEGER);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(lite);
        if (const char* driver = SqliteDriver()) {
            std::ofstream(host / "odbcinst.ini") << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDontDLClose=1\nDriver=" << driver
                                                 << "\n";
            std::ofstream(host / "odbc.ini") << "[TestLite]\nDescription=Rows for the tests\nDriver=SQLite3\nDatabase="
                                             << database << "\n";
        }
        setenv("ODBCSYSINI", host.string().c_str(), 1);
        setenv("ODBCINI", (host / "odbc.ini").string().c_str(), 1);
    }
    static void TearDownTestSuite() {
        OdbcLibrary::Instance().Unload();
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        delete folder;
    }
    void SetUp() override {
        if (!SqliteDriver()) GTEST_SKIP() << "the SQLite ODBC driver is not installed (tools/install-deps)";
        run = std::make_unique<ScriptRunner>(nullptr);
    }

    std::string Text(const std::string& source) { return run->Text(source); }

    static inline TestFolder* folder = nullptr;
    static inline std::string database;
    std::unique_ptr<ScriptRunner> run;
};

const std::string kConnect = "var c = ODBC.Sources.TestLite.Connect('user'); ";

TEST_F(OdbcObjectsTest, ListsTheSourcesOfTheDriverManager) {
    EXPECT_EQ(Text("return ODBC.Install;"), "True");
    EXPECT_EQ(Text("var s = ODBC.Sources.TestLite; return s.Name + '|' + s.Description + '|' + (s.Error == undefined);"),
              "TestLite|SQLite3|True");
    EXPECT_EQ(Text("return ODBC.Sources.Nosuch == undefined;"), "True");
}

TEST_F(OdbcObjectsTest, ConnectionStringsCarryNoAttributesOfTheirArguments) {
    auto* source = new ODBCsource("TestLite", "");
    EXPECT_EQ(source->ConnectionString("user", "", ""), "DSN=TestLite;UID=user");
    EXPECT_EQ(source->ConnectionString("", "", ""), "DSN=TestLite");
    EXPECT_EQ(source->ConnectionString("u", "p", "Timeout=5"), "DSN=TestLite;UID=u;PWD=p;Timeout=5");
    for (const char* bad : {"x;Database=other", "{x}", "x}"}) {
        EXPECT_EQ(CodeOf([&] { source->ConnectionString("u", bad, ""); }), kErrInvalidArgument) << bad;
        EXPECT_EQ(CodeOf([&] { source->ConnectionString(bad, "", ""); }), kErrInvalidArgument) << bad;
    }
    EXPECT_EQ(CodeOf([&] { source->ConnectionString("u", "", std::string(260, 'x').c_str()); }),
              kErrInvalidArgument);
    source->Release();
    auto* named = new ODBCsource("A;B", "");
    EXPECT_EQ(CodeOf([&] { named->ConnectionString("", "", ""); }), kErrInvalidArgument);
    named->Release();

    // A password naming another database is refused before anything is sent.
    const std::string other = (folder->HostPath("") / "other.sqlite").string();
    EXPECT_EQ(run->Fails("ODBC.Sources.TestLite.Connect('u', 'x;Database=" + other + "');"), kErrInvalidArgument);
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(run->ErrorText().find("Database"), std::string::npos);
    EXPECT_EQ(run->Fails("ODBC.Sources.TestLite.Connect(5);"), kErrCannotCast);
    EXPECT_EQ(Text("return ODBC.Sources.TestLite.Connect('user', '') != undefined;"), "True");
}

TEST_F(OdbcObjectsTest, ColumnsAreTheRowsProperties) {
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT i, d, c, v AS x, w AS x FROM R ORDER BY i'); "
                              "return r.Status + '|' + r.i + '|' + (r.i * 2) + '|' + r.d.getFullYear() + '/' + "
                              "r.d.getMonth() + '/' + r.d.getDate() + '|' + r.c + '|' + r.x + '|' + r[4];"),
              "True|-42|-84|2001/1/3|the whole value of a char(0) column|first|second");
    // After the last row every column is empty, 0 or undefined.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT i, d, c FROM R ORDER BY i'); "
                              "var a = r.Next(); var i = r.i; var b = r.Next(); "
                              "return a + '|' + i + '|' + b + '|' + r.Status + '|' + r.i + '|' + (r.d == undefined) + "
                              "'|[' + r.c + ']|' + r.Next();"),
              "True|7|False|False|0|True|[]|False");
    // A value longer than its column's size is cut, and the row still comes.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT cut FROM R ORDER BY i'); return r.cut + '|' + r.Status;"),
              "abcde|True");
    // Times and timestamps as Dates too, the fraction dropped.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT tm, ts FROM R ORDER BY i'); "
                              "return r.tm.getHours() + ':' + r.tm.getMinutes() + ':' + r.tm.getSeconds() + '|' + "
                              "r.ts.getFullYear() + '/' + r.ts.getMonth() + '/' + r.ts.getDate() + ' ' + "
                              "r.ts.getHours() + ':' + r.ts.getMinutes() + ':' + r.ts.getSeconds();"),
              "10:20:30|2003/3/5 6:7:8");
    // SQLite reports TEXT as a long text, a type the requests leave unbound.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT t FROM R'); return r.t == undefined;"), "True");
    EXPECT_EQ(run->Fails(kConnect + "var r = c.Execute('SELECT i FROM R'); r.Prev();"), kErrUnknownMethod);
}

TEST_F(OdbcObjectsTest, FailuresComeWithTheDriversMessages) {
    EXPECT_EQ(run->Fails(kConnect + "c.Execute('SELEC nothing');"), 600);
    const std::string text = run->ErrorText();
    EXPECT_EQ(text.rfind("[ODBC]\n", 0), 0u) << text;
    EXPECT_GT(text.size(), 7u);
    EXPECT_LE(text.size(), 495u);
    // No row, no change: 600 without text.
    EXPECT_EQ(run->Fails(kConnect + "c.Execute('SELECT n FROM S');"), 600);
    EXPECT_EQ(run->ErrorText(), "");
    EXPECT_EQ(run->Fails(kConnect + "c.Execute('DELETE FROM S');"), 600);
    EXPECT_EQ(run->Fails(kConnect + "c.Execute(5);"), kErrCannotCast);
}

TEST_F(OdbcObjectsTest, RequestsOfOneConnectionShareItsStatement) {
    // The first request is let go while the statement still has its columns
    // bound; the second binds fewer and reads its own.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT i, d, c, v, w FROM R ORDER BY i'); r = undefined; "
                              "var s = c.Execute('SELECT v FROM R ORDER BY i'); var a = s.v; s.Next(); "
                              "var t = c.Execute('SELECT w, i FROM R ORDER BY i DESC'); "
                              "return a + '|' + s.v + '|' + t.w + '|' + t.i;"),
              "first|a|b|7");
    // The table list binds its first column only: one row per table.
    EXPECT_EQ(Text(kConnect + "var t = c.Tables; var n = 1; while (t.Next()) n++; return n + '|' + t.Status;"),
              "2|False") << run->ErrorText();
}

TEST_F(OdbcObjectsTest, WithoutTheLibraryNothingIsAvailable) {
    OdbcLibrary::Instance().Unload();
    platform::odbc::SetDriverManagerName("libnosuch-odbc.so.9");
    EXPECT_EQ(Text("return ODBC.Install;"), "False");
    EXPECT_EQ(Text("var n = 0; for (var s in ODBC.Sources) n++; return n;"), "0");
    OdbcLibrary::Instance().Unload();
    platform::odbc::SetDriverManagerName(nullptr);
    EXPECT_EQ(Text("return ODBC.Install;"), "True");
}

}  // namespace

// The SQLite driver's connect leaves memory of the driver manager's profile
// library behind, once per connection; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libodbcinst.so\n"; }
