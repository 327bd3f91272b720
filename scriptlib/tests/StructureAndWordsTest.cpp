// The structure objects ("DefAreas", "DefArea", "DefField") and the word and
// value look-ups of "DataBase", over one volume made by the test.
#include <string>

#include "ScriptDataBaseFixture.h"

namespace {

using namespace scriptdb;

class StructureAndWordsTest : public ScriptDataBaseTest {
protected:
    void SetUp() override {
        ScriptDataBaseTest::SetUp();
        Open({MakeScriptVolume("a.db4", "A")});
        Save(kActs, W("налог на землю").c_str(), "", nullptr, "9");
        Save(kActs, W("налога нет").c_str(), "", nullptr, "010");
        Save(kActs, W("налогу и сбору").c_str(), "", nullptr, "10");
    }
};

TEST_F(StructureAndWordsTest, StructureObjectsAndLookUps) {
    SourceRun run(database.get());
    run.Text("db = TestBase(); s = db.Struct; a = s[10];");
    struct Case {
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        // Areas by name and by number are one area; unknown ones are undefined.
        {"return s.Acts.Area + ' ' + s[10].Name + ' ' + s.Kinds.Tag;", "10 Acts 0"},
        {"return (s.Nothing == null) + ' ' + (s[999] == null) + ' ' + (a[99] == null);", "True True True"},
        {"k = ''; for (n in s) k = k + n + ','; for (n in a) k = k + n + ';'; return k;", "10,1002,1003,1010,1;2;3;4;"},
        // An attribute called "Name" is reached only by number.
        {"return a.Name + ' ' + a[4].Name + ' ' + a.name.Attr;", "Acts Name 1"},
        {"f = a.kind; return f.Type + ' ' + f.Link + ' ' + (a.name.Link == null) + ' ' + a.number.Tag + ' ' + f.MaxFields;",
         "5 1003 True 1 0"},
        // A "DefArea" keeps its structure when the "DefAreas" goes.
        {"b = TestBase().Struct[1003]; return b.Name + ' ' + b.act.Link;", "Kinds 10"},
        {"return db[0].Struct.Scripts.Area;", "1010"},
        // Words.
        {"r = db.FindWordsByPrefix('*'); return r.type + ' ' + (r.array == null);", "1 True"},
        {"r = db.FindWordsByPrefix('и'); return r.type + ' ' + (r.array == null);", "0 True"},
        {"r = db.FindWordsByPrefix('нал'); return r.type + ' ' + r.array.join(',');", "2 НАЛОГ"},
        {"r = db.FindWordsByPrefix('слон'); return r.type + ' ' + (r.array == null);", "2 True"},
        {"return db.IsWordExist('налога') + ' ' + db.IsWordExist('и') + ' ' + db.IsWordExist('зем*') + ' ' + "
         "db.IsWordExist('слон');",
         "True True True False"},
        // Values: numbers in numeric order.
        {"return db.FindAttrByPrefix('', 10, 2).join(',');", "9,010,10"},
        {"return db.FindAttrByPrefix('1', 10, 2).join(',');", "10"},
        {"return db.FindAttrByPrefix('x', 10, 2) == null;", "True"},
    };
    for (const Case& c : cases) EXPECT_EQ(run.Text(W(c.source)), W(c.expected)) << c.source;

    for (const char* source : {"s.Acts = 1;", "a.Name = 'x';", "a.kind.Type = 1;"})
        EXPECT_EQ(run.Fails(source), kErrUnknownMethod) << source;
    EXPECT_EQ(run.Fails("db.IsWordExist();"), kErrCannotCast);
    EXPECT_EQ(run.Fails("db.FindAttrByPrefix('1', 'x', 2);"), kErrCannotCast);
}

}  // namespace
