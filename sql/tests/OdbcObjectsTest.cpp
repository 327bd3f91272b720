// The ODBC script classes over unixODBC and its SQLite driver: a private
// driver list and data-source list point at a SQLite file the test makes.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "ScriptRunner.h"
#include "core/Error.h"
#include "platform/odbc.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"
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

// Text from one encoding to another, by the C library's converter.
std::string Recode(const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    char* at = out.data();
    size_t inLeft = text.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}
std::string Cp1251(const std::string& utf8) { return Recode(utf8, "UTF-8", "CP1251"); }

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command prints.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The driver manager reads ODBCSYSINI and ODBCINI once in a process, so the
// suites' drivers and data sources share one pair of files, each suite
// setting its own sections.
class OdbcConfig {
public:
    static OdbcConfig& Instance() {
        static OdbcConfig config;
        return config;
    }
    // The data source name of driver driverName; the texts are the lines
    // of each section.
    void Set(const std::string& name, const std::string& driverName, const std::string& driver,
             const std::string& source) {
        drivers[driverName] = driver;
        sources[name] = "Driver=" + driverName + "\n" + source;
        std::ofstream installed(folder.HostPath("odbcinst.ini")), listed(folder.HostPath("odbc.ini"));
        for (const auto& [n, text] : drivers) installed << "[" << n << "]\n" << text;
        for (const auto& [n, text] : sources) listed << "[" << n << "]\n" << text;
    }

private:
    OdbcConfig() {
        setenv("ODBCSYSINI", folder.HostPath("").string().c_str(), 1);
        setenv("ODBCINI", folder.HostPath("odbc.ini").string().c_str(), 1);
    }
    TestFolder folder;
    std::map<std::string, std::string> drivers, sources;
};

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
                     "CREATE TABLE S (n INTEGER);"
                     "CREATE TABLE U (k INTEGER, t TEXT);"
                     "CREATE TABLE N (b BIGINT, n NUMERIC(10,2), d DOUBLE, f REAL, big INTEGER, huge BIGINT, t TEXT, "
                     "bl BLOB, s SMALLINT, x TEXT);"
                     "INSERT INTO N VALUES (42, 12.50, 2.75, -0.5, 3000000000, 9223372036854775807, "
                     "printf('%.5000c', 'x') || 'end', x'00FF10AB', -7, NULL);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(lite);
        if (const char* driver = SqliteDriver())
            OdbcConfig::Instance().Set("TestLite", "SQLite3", std::string("Description=SQLite3\nDontDLClose=1\nDriver=") + driver + "\n",
                                       "Description=Rows for the tests\nDatabase=" + database + "\n");
    }
    static void TearDownTestSuite() {
        OdbcLibrary::Instance().Unload();
        delete folder;
    }
    void SetUp() override {
        if (!SqliteDriver()) {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true") FAIL() << "the SQLite ODBC driver is not installed";
            GTEST_SKIP() << "the SQLite ODBC driver is not installed (tools/install-deps --tests)";
        }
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
    // A value longer than its column's declared size comes whole.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT cut FROM R ORDER BY i'); return r.cut + '|' + r.Status;"),
              "abcdefgh|True");
    // Times and timestamps as Dates too, the fraction dropped.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT tm, ts FROM R ORDER BY i'); "
                              "return r.tm.getHours() + ':' + r.tm.getMinutes() + ':' + r.tm.getSeconds() + '|' + "
                              "r.ts.getFullYear() + '/' + r.ts.getMonth() + '/' + r.ts.getDate() + ' ' + "
                              "r.ts.getHours() + ':' + r.ts.getMinutes() + ':' + r.ts.getSeconds();"),
              "10:20:30|2003/3/5 6:7:8");
    // SQLite reports TEXT as a long text: text too.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT t FROM R ORDER BY i'); return r.t;"), "long text");
    EXPECT_EQ(run->Fails(kConnect + "var r = c.Execute('SELECT i FROM R'); r.Prev();"), kErrUnknownMethod);
}

// Every type the driver delivers reads as a value: integers that fit 32
// bits as integers, other numbers as numbers (or, beyond a double's digits,
// as text), long texts whole, binary as hexadecimal text; SQL NULL as an
// empty text. "+ 1" tells a number from a text.
TEST_F(OdbcObjectsTest, EveryTypeReadsAsAValue) {
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"r.b + 1", "43"},
        {"r.n + 1", "13.5"},
        {"r.d * 2", "5.5"},
        {"r.f + 1", "0.5"},
        // Numbers print with six digits, so the whole value is shown in parts.
        {"(r.big / 1000000) + '|' + (r.big / 3 - 999999999)", "3000|1"},
        {"r.huge + 1", "92233720368547758071"},
        {"r.s + 1", "-6"},
        {"r.t.length + '|' + r.t.substring(4995, 5003)", "5003|xxxxxend"},
        {"r.bl", "00FF10AB"},
        {"'[' + r.x + ']'", "[]"},
        {"r.cnt + 1", "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT N.*, (SELECT COUNT(*) FROM N) AS cnt FROM N'); return " +
                       c.expression + ";"),
                  c.expected)
            << c.expression << " " << run->ErrorText();
}

// NUMERIC and DECIMAL values as drivers write them.
TEST_F(OdbcObjectsTest, DecimalsKeepEveryDigit) {
    const struct {
        const char* text;
        const char* kind;  // "int", "double" or "text"
        double value;
    } cases[] = {
        {"12", "int", 12},
        {"-2147483648", "int", -2147483648.0},
        {"12.50", "double", 12.5},
        {"0.000000000000000001", "double", 1e-18},
        {"3000000000", "double", 3e9},
        {"123456789012345.00000", "double", 123456789012345.0},
        {"12345678901234567890.5", "text", 0},
        {"1234567890123456", "text", 0},
        {"", "int", 0},
        {"1e5", "text", 0},
    };
    for (const auto& c : cases) {
        Val value;
        ODBCrequest::ExactValue(c.text, value);
        if (std::string(c.kind) == "double") {
            ASSERT_EQ(value.Tag(), kTagDouble) << c.text;
            EXPECT_DOUBLE_EQ(value.Double(), c.value) << c.text;
        } else if (std::string(c.kind) == "int") {
            auto* number = dynamic_cast<NumericObj*>(value.Object());
            ASSERT_TRUE(number) << c.text;
            ValPayload payload;
            ASSERT_TRUE(number->GetAs(kTagInt, payload));
            EXPECT_EQ(payload.w.i, int32_t(c.value)) << c.text;
        } else {
            auto* text = dynamic_cast<StringObj*>(value.Object());
            ASSERT_TRUE(text) << c.text;
            EXPECT_STREQ(text->Text(), c.text);
        }
    }
}

// Names a script cannot hold (32 bytes or more) make unnamed elements, as a
// repeated name does, reached by index; the other columns keep their names.
TEST_F(OdbcObjectsTest, LongColumnNamesAreReachedByIndex) {
    const std::string name40(40, 'n');
    EXPECT_EQ(Text(kConnect + "var r = c.Execute('SELECT 1 AS " + name40 + ", 2 AS b'); return r[0] + '|' + r.b;"),
              "1|2")
        << run->ErrorText();
    // SQLite names an unnamed expression by its text.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute(\"SELECT upper('abc') || 'defghijklmnopqrstuvwxyz', v FROM R "
                              "ORDER BY i\"); return r[0] + '|' + r.v;"),
              "ABCdefghijklmnopqrstuvwxyz|first")
        << run->ErrorText();
}

// Russian text crosses the driver as Unicode: what a script writes another
// client reads as the same UTF-8, what that client writes the script reads
// in its code page, one '?' for each character the code page lacks.
TEST_F(OdbcObjectsTest, TextCrossesAsUnicode) {
    if (!HaveTool("sqlite3")) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "sqlite3 is not installed";
        GTEST_SKIP() << "sqlite3 is not installed";
    }
    const std::string sqlite = "sqlite3 '" + database + "' ";
    const struct {
        int key;
        const char* utf8;
    } written[] = {
        {1, "Договор поставки № 5"},
        {2, "Ёлка, ёж и «кавычки» — тире"},
        {3, "ЖЖЖ ЪЫЬ эюя"},
    };
    for (const auto& w : written) {
        const std::string text = Cp1251(w.utf8);
        const std::string script = kConnect + "c.Execute(\"INSERT INTO U VALUES (" + std::to_string(w.key) + ", '" +
                                   text + "')\"); var r = c.Execute(\"SELECT k, t AS " + Cp1251("Текст") +
                                   " FROM U WHERE t = '" + text + "'\"); return r.k + '|' + r[1];";
        EXPECT_EQ(Text(script), std::to_string(w.key) + "|" + text) << w.utf8 << " " << run->ErrorText();
        EXPECT_EQ(Output(sqlite + "\"SELECT t FROM U WHERE k = " + std::to_string(w.key) + "\""),
                  std::string(w.utf8) + "\n");
    }
    ASSERT_EQ(std::system((sqlite + "\"INSERT INTO U VALUES (10, 'Привет, 世界 😀!')\"").c_str()), 0);
    EXPECT_EQ(Text(kConnect + "return c.Execute('SELECT t FROM U WHERE k = 10').t;"), Cp1251("Привет, ") + "?? ?!");
    // The byte the code page leaves unassigned does not end the statement.
    EXPECT_EQ(Text(kConnect + "c.Execute(\"INSERT INTO U VALUES (11, 'a\x98" "b')\"); "
                              "return c.Execute('SELECT t FROM U WHERE k = 11').t;"),
              "a?b")
        << run->ErrorText();
    // The statement's own text crosses as Unicode too.
    EXPECT_EQ(Text(kConnect + "var r = c.Execute(\"SELECT length(t) AS n FROM U WHERE t LIKE '" + Cp1251("Привет%") +
                              "'\"); return r.n;"),
              "13");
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
              "4|False") << run->ErrorText();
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

// The round trips against PostgreSQL 15 through its Unicode driver, with a
// server of the test's own on a socket in its folder and a UTF8 database.
// The server refuses to run as root, so under root it runs as the
// "postgres" user in a folder of that user's.
class OdbcPostgresTest : public ::testing::Test {
protected:
    static std::string Server() {
        for (const char* bin : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin", "/usr/lib/postgresql/17/bin"})
            if (std::filesystem::exists(std::string(bin) + "/pg_ctl")) return bin;
        return "";
    }
    static std::string Driver() {
        for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so"})
            if (std::filesystem::exists(path)) return path;
        return "";
    }
    static void SetUpTestSuite() {
        LinkOdbcObjects();
        if (Server().empty() || Driver().empty()) return;
        const bool root = geteuid() == 0;
        if (root && std::system("id postgres >/dev/null 2>&1") != 0) return;
        char pattern[] = "/tmp/tavrix-pg-XXXXXX";
        if (!mkdtemp(pattern)) return;
        data = pattern;
        as = root ? "runuser -u postgres -- " : "";
        if (root && std::system(("chown postgres '" + data + "'").c_str()) != 0) return;
        const std::string bin = Server();
        const std::string start = as + bin + "/initdb -D '" + data + "/db' -E UTF8 --locale=C.UTF-8 -A trust -U tavrix "
                                  ">'" + data + "/initdb.log' 2>&1 && " + as + bin + "/pg_ctl -D '" + data +
                                  "/db' -l '" + data + "/server.log' -o \"-k '" + data +
                                  "' -c listen_addresses=''\" -w start >/dev/null 2>&1";
        started = std::system(start.c_str()) == 0;
        OdbcConfig::Instance().Set("TestPg", "PostgreSQL Unicode Test", "Driver=" + Driver() + "\n",
                                   "Description=PostgreSQL\nServername=" + data +
                                       "\nPort=5432\nDatabase=postgres\nUsername=tavrix\n");
    }
    static void TearDownTestSuite() {
        OdbcLibrary::Instance().Unload();
        if (started)
            std::system((as + Server() + "/pg_ctl -D '" + data + "/db' -m immediate stop >/dev/null 2>&1").c_str());
        if (!data.empty()) std::filesystem::remove_all(data);
        data.clear();
        started = false;
    }
    void SetUp() override {
        if (!started) {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true") FAIL() << "no PostgreSQL server or driver (postgresql, odbc-postgresql)";
            GTEST_SKIP() << "no PostgreSQL server or ODBC driver";
        }
        run = std::make_unique<ScriptRunner>(nullptr);
    }

    static inline std::string data, as;
    static inline bool started = false;
    std::unique_ptr<ScriptRunner> run;
};

TEST_F(OdbcPostgresTest, TextAndNumbersCrossAsTheyAre) {
    const std::string connect = "var c = ODBC.Sources.TestPg.Connect(); ";
    const std::string text = Cp1251("Договор поставки № 5, ёлка");
    ASSERT_EQ(run->Fails(connect + "c.Execute('CREATE TABLE u (k BIGINT, t TEXT, n NUMERIC(30,10), d DOUBLE PRECISION, "
                                   "v VARCHAR(40), b BYTEA)');"),
              600)  // a statement without rows
        << run->ErrorText();
    EXPECT_EQ(run->ErrorText(), "");
    EXPECT_EQ(run->Text(connect + "c.Execute(\"INSERT INTO u VALUES (1, '" + text + "', 12.50, 2.75, '" + text +
                        "', '\\\\x00ff10')\"); return 'ok';"),
              "ok")
        << run->ErrorText();
    EXPECT_EQ(run->Text(connect + "c.Execute(\"INSERT INTO u VALUES (3000000000, 'x', 12345678901234567890.5, 0, "
                                  "'y', NULL)\"); return 'ok';"),
              "ok")
        << run->ErrorText();
    EXPECT_EQ(run->Text(connect + "var r = c.Execute(\"SELECT k, t, n + 1 AS n, d * 2 AS d, v, b, COUNT(*) OVER () "
                                  "AS cnt FROM u WHERE t = '" + text + "'\"); "
                                  "return r.k + '|' + r.t + '|' + r.n + '|' + r.d + '|' + r.v + '|' + r.b + '|' + "
                                  "(r.cnt + 1);"),
              "1|" + text + "|13.5|5.5|" + text + "|00FF10|2")
        << run->ErrorText();
    EXPECT_EQ(run->Text(connect + "var r = c.Execute('SELECT k / 1000000 AS m, n FROM u WHERE k > 1'); "
                                  "return r.m + '|' + r.n;"),
              "3000|12345678901234567890.5000000000")
        << run->ErrorText();
    // Another client reads the same UTF-8.
    EXPECT_EQ(Output("psql -h '" + data + "' -U tavrix -d postgres -At -c 'SELECT t FROM u WHERE k = 1'"),
              "Договор поставки № 5, ёлка\n");
    // PostgreSQL names allow 63 bytes.
    EXPECT_EQ(run->Text(connect + "var r = c.Execute('SELECT 1 AS " + std::string(60, 'n') + ", 2 AS b'); "
                                  "return r[0] + '|' + r.b;"),
              "1|2")
        << run->ErrorText();
}

}  // namespace

// The SQLite driver's connect leaves memory of the driver manager's profile
// library behind, once per connection; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libodbcinst.so\n"; }
