// The script class "AutoHiperLink": its members answer as the engine, constructor arguments, document
// arguments, and a pass whose links and log are checked byte for byte.
#include "autolink/AutoHiperLink.h"

#include "AutoLinkFixture.h"
#include "LibraryTestSupport.h"
#include "scriptlib/DocVal.h"

namespace {

using namespace autolink_test;

// Drives the linking engine through script sources and compares the text they return, their error
// numbers and the engine's fields with fixed values. The fixture supplies the database and a
// method that links fixed words, and each SourceRun executes scripts against that database. Bind
// puts a document into a script global before the source runs, so that scripts can name it. The
// method's static counters and word list are shared between scripts, which is why they are set or
// reset before use.
class AutoHiperLinkTest : public AutoLinkTest {
protected:
    // Makes a script global name hold a "Document" over doc.
    static void Bind(librarytest::SourceRun& run, const char* name, DocVal* value) {
        // The value takes the object before the caller's reference is released; released first, an
        // object fresh from new could be gone before v holds it.
        Val v;
        v.SetObject(value);
        value->Release();
        run.scope.scope->SetElement(uint32_t(run.scope.scope->FindMember(name, true)), v);
    }
};

// Each answer joins the results of the calls, while loads tells how often a method was really
// constructed. A repeated initProhod(4, 7) answers 1 without a second load, and a second release
// answers 0. Kind 5 and key 0 are refused before loading, and so is a 25th method after 24. Key 99
// is constructed but reports itself not ready, hence answer 0 with one load.
TEST_F(AutoHiperLinkTest, ScriptMembersAnswerAsTheEngine) {
    ASSERT_STREQ(AutoHiperLinkClass.Name(), "AutoHiperLink");
    struct Case {
        const char* source;
        const char* answer;
        int loads;
    };
    const Case cases[] = {
        {"a = new AutoHiperLink(0); return a.initProhod(4, 7) + ',' + a.initProhod(4, 7);", "1,1", 1},
        {"a = new AutoHiperLink(0); a.initProhod(4, 7);"
         "return a.releaseProhod(4, 7) + ',' + a.releaseProhod(4, 7);",
         "1,0", 1},
        {"a = new AutoHiperLink(0); return a.initProhod(5, 7) + ',' + a.initProhod(4, 0);", "0,0", 0},
        {"a = new AutoHiperLink(0); for (i = 1; i <= 24; i++) a.initProhod(4, i); return a.initProhod(4, 25);",
         "0", 24},
        {"a = new AutoHiperLink(0); return a.initProhod(4, 99);", "0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The counter is static, so without this reset a case would include the loads of the cases
        // before it.
        WordMethod::loads = 0;
        librarytest::SourceRun run(database.get());
        EXPECT_EQ(run.Text(c.source), c.answer);
        EXPECT_EQ(WordMethod::loads, c.loads);
    }
}

// The second, third and fourth arguments set refine, backAnchor and linkField; left out, they stay
// 0, 1 and 21, the last being the fixture's attribute for cited acts.
TEST_F(AutoHiperLinkTest, ConstructorArgumentsSetTheEngineInOrder) {
    struct Case {
        const char* source;
        int32_t refine, backAnchor, linkField;
    };
    const Case cases[] = {
        {"return new AutoHiperLink(0);", 0, 1, 21},
        {"return new AutoHiperLink(0, 1);", 1, 1, 21},
        {"return new AutoHiperLink(0, 1, 0, 30);", 1, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        librarytest::SourceRun run(database.get());
        Val result = run.Eval(c.source);
        ASSERT_EQ(result.Tag(), kTagObject);
        auto* object = dynamic_cast<AutoHiperLinkVal*>(result.Object());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->Engine().refine, c.refine);
        EXPECT_EQ(object->Engine().backAnchor, c.backAnchor);
        EXPECT_EQ(object->Engine().linkField, c.linkField);
    }
}

// Error 7002 answers a string, a number and a document object that holds no document alike, and
// also a text where a method kind is expected. An unknown member gives 7010 instead.
TEST_F(AutoHiperLinkTest, DocumentArgumentsMustHoldADocument) {
    librarytest::SourceRun run(database.get());
    Bind(run, "empty", new DocVal());
    for (const char* source : {"a = new AutoHiperLink(0); return a.setLinks('doc', 4, 7);",
                               "a = new AutoHiperLink(0); return a.deleteLinks(5);",
                               "a = new AutoHiperLink(0); return a.positions(empty);"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(run.Fails(source), 7002);
    }
    EXPECT_EQ(run.Fails("a = new AutoHiperLink(0); return a.initProhod('x', 7);"), 7002);
    EXPECT_EQ(run.Fails("a = new AutoHiperLink(0); return a.unknown();"), 7010);
}

TEST_F(AutoHiperLinkTest, APassLinksDeletesAndLogsByteForByte) {
    const uint32_t a = SavedAct("A", {"target a"});
    const uint32_t b = SavedAct("B", {"target b"});
    // The targets are known only after both acts are saved, so the word list is filled here and
    // not earlier.
    WordMethod::words = {{"alpha", a}, {"beta", b}};
    Doc first(database.get()), second(database.get());
    first.Read(SavedAct("first", {"alpha and alpha"}));
    second.Read(SavedAct("second", {"alpha, beta"}));
    {
        // The inner block ends the run and its script globals, which refer to the two local
        // documents, before the results are checked.
        librarytest::SourceRun run(database.get());
        Bind(run, "first", new DocVal(&first));
        Bind(run, "second", new DocVal(&second));
        // The five results are: both documents linked, links of the first deleted, nothing left to
        // delete there, and 0 from positions.
        EXPECT_EQ(run.Text("a = new AutoHiperLink(0); a.initProhod(4, 7);"
                           "return a.setLinks(first, 4, 7) + ',' + a.setLinks(second, 4, 7) + ',' + a.deleteLinks(first)"
                           "+ ',' + a.deleteLinks(first) + ',' + a.positions(second);"),
                  "1,1,1,0,0");
    }
    EXPECT_TRUE(Cited(first).empty());
    EXPECT_EQ(Cited(second), (std::vector<uint32_t>{a, b}));
    // The log counts 1 for the first document although "alpha" stands in it twice, and 2 for the
    // second with its two targets. The closing total 1 + 2 = 3 still includes the link that was
    // deleted again.
    const std::string expected =
        "***************************\n\xCF\xF0\xEE\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0 \xF1\xE2\xFF\xE7\xE5\xE9\n" +
        std::to_string(first.Number()) + " first \n" +
        "    \xEF\xF0\xEE\xF1\xF2\xE0\xE2\xEB\xE5\xED\xEE 1 \xF1\xE2\xFF\xE7\xE5\xE9\n" +
        std::to_string(second.Number()) + " second \n" +
        "    \xEF\xF0\xEE\xF1\xF2\xE0\xE2\xEB\xE5\xED\xEE 2 \xF1\xE2\xFF\xE7\xE5\xE9\n"
        "****************\n\xC2\xD1\xC5\xC3\xCE \xCF\xD0\xCE\xD1\xD2\xC0\xC2\xCB\xC5\xCD\xCE 3 "
        "\xD1\xC2\xDF\xC7\xC5\xC9\n*****************\n";
    EXPECT_EQ(Log(), expected);
}

}  // namespace
