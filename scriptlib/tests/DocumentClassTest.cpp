// The "Document" class end to end: document code, new documents, locking,
// writing, compiling, and what the engine reads back.
#include <gtest/gtest.h>

#include <sstream>

#include "ScriptDocumentFixture.h"
#include "docmodel/BinField.h"
#include "scriptlib/DocVal.h"

namespace {

using namespace scriptdoc;

// Follows script documents from source text to the stored record and back. Scripts create, lock,
// write, compile and execute documents; their answers come back as text, and what they stored is
// read again through a fresh Doc, so that a value held only in memory cannot pass for a saved one.
// Other tests change or destroy a document behind the script's back, to show what Lock and the
// field objects do then. The order lock, write, unlock runs through all successful writes.
class DocumentClassTest : public ScriptDocumentTest {};

// TestLent(): a "Document" over the test's own document, as hosts lend them.
Doc* gLent = nullptr;
// The object is made over whatever gLent points to at the call, so a test sets the pointer before
// its script runs. The Doc stays the property of the test.
void TestLent(Executor& ex) { PushNew(ex, new DocVal(gLent)); }
// Constructed during static initialisation, which makes the name available to scripts before a
// test starts.
FuncGlobal lentGlobal("TestLent", TestLent);

TEST_F(DocumentClassTest, DocumentCodeMakesWritesCompilesAndRunsDocuments) {
    OpenDocs();
    std::unique_ptr<Doc> second = NewDoc("second");
    AddParagraph(*second, kSource, "var a = 20; return a * 2 + 2;");
    // Stored before the first document is built, because the code of the first has this number
    // written into its text.
    const uint32_t secondNumber = Store(*second);

    std::unique_ptr<Doc> firstDoc = NewDoc("first");
    Doc& first = *firstDoc;
    // The answer is four words separated by spaces: the running document's own number, the number
    // of the one it made, whether the compile succeeded, and the result of executing it, 20 * 2 +
    // 2 = 42.
    AddCode(first, kCode,
            "var d = new Document(); d.Area = 10;"
            "d.NewField(1, 'made by a script'); d.NewField(3, new Date(2015, 2, 12));"
            "d.Lock(); d.Write(); d.Unlock();"
            "var s = new Document(" + N(secondNumber) + "); s.Lock();"
            "var compiled = s.Compile(20); s.Write(); s.Unlock();"
            "return this.NumDoc + ' ' + d.NumDoc + ' ' + compiled + ' ' + s.Execute(20);");
    const uint32_t firstNumber = Store(first);

    Val result;
    ASSERT_TRUE(RunDocumentScript(first, kCode, result, nullptr, run->library));
    const std::string text = TextOf(result);
    std::istringstream words(text);
    uint32_t self = 0, made = 0;
    std::string compiled, executed;
    words >> self >> made >> compiled >> executed;
    EXPECT_EQ(self, firstNumber) << text;
    EXPECT_EQ(compiled, "True") << text;
    EXPECT_EQ(executed, "42") << text;
    // The number comes out of the script's answer, and zero would mean that it was missing or that
    // Write assigned none; the reads below depend on it.
    ASSERT_NE(made, 0u) << text;

    Doc madeBack(database.get());
    madeBack.Read(made);
    EXPECT_EQ(madeBack.Number(), made);
    EXPECT_EQ(madeBack.Area(), kDocs);
    EXPECT_STREQ(madeBack.GetNameText(0), "made by a script");
    TavrixField* date = madeBack.FindField(kDateFieldType, kDate);
    ASSERT_NE(date, nullptr);
    // Script months count from zero, so new Date(2015, 2, 12) is 12 March and is stored with month
    // 3.
    EXPECT_EQ(date->GetValue(), MakePackedDate(2015, 3, 12));

    Doc secondBack(database.get());
    secondBack.Read(secondNumber);
    // Compile leaves its output in a binary field under the same attribute as the source text. It
    // is found here because the script called Write after Compile.
    auto* code = dynamic_cast<BinField*>(secondBack.FindField(kBinFieldType, kSource));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->Kind(), kSource);
    EXPECT_GT(code->Bytes().Size(), 0u);
}

TEST_F(DocumentClassTest, Lifecycle) {
    OpenDocs();
    const uint32_t n = SaveDoc("one", MakePackedDate(2020, 1, 2));
    // The cases run in order in one script scope. The d and e left by one are used by others
    // further down, as in CreateDeltaField(d) and e.DeleteField(5), so moving a case can change
    // its result.
    const struct {
        std::string source;
        std::string expected;
    } cases[] = {
        {"d = new Document(); return d.NumDoc + ' ' + d.Locked;", "0 False"},
        {"d = new Document(); d.Area = 10; d.NewField(1, 'x'); d.Write();",
         "error 610"},
        {"d = new Document(); d.Area = 10; d.NewField(1, 'x'); d.Lock(); d.Write(); d.Unlock();"
         "return (d.NumDoc > " + N(n) + ") + ' ' + d.Locked;",
         "True False"},
        {"d = new Document(" + N(n) + "); d.Write();", "error 658"},
        {"d = new Document(" + N(n) + "); d.NewField(1, 'y');", "error 658"},
        {"d = new Document(); d.Area = 10; d.NewField(99);", "error 7002"},
        {"d = new Document(); d.Area = 10; return d.NewField(1100).constructor;", "LinkField"},
        {"d = new Document(" + N(n) + "); d.Lock(); d.Write(1); d.Unlock(); return (d.NumDoc != " + N(n) +
             ") + ' ' + (new Document(d.NumDoc)).Name;",
         "True one"},
        {"d = new Document(" + N(n) + "); return d.Name + ' ' + d.Attr(8).constructor;", "one TextField"},
        {"d = new Document(TestBase()); return d.NumDoc;", "0"},
        {"d = new Document('text');", "error 7002"},
        {"d = new Document(999999);", "error 603"},
        {"d = new Document(" + N(n) + "); return d.toString() == '" + N(n) + "';", "True"},
        {"d = new Document(" + N(n) + "); d.Area();", "error 7010"},
        {"d = new Document(" + N(n) + "); d.extra = 5; s = ''; for (k in d) s = s + k; return s + d.extra;",
         "extra5"},
        {"d = new Document(" + N(n) + "); f = d.UpdateFlag; d.UpdateFlag = true; g = d.UpdateFlag;"
         "d.UpdateFlag = false; return f + ' ' + g + ' ' + d.UpdateFlag + ' ' + (d.Ver > 0);",
         "False True False True"},
        {"d = new Document(" + N(n) + "); d.UpdateFlag = 1;", "error 7002"},
        {"d = new Document(" + N(n) + "); return d.Execute(20) == null;", "True"},
        {"e = new Document(); e.Area = 10; f = e.NewField(8); return e.Compile(8) + ' ' + e.AddDeltaField(f) + ' ' +"
         "e.CreateDeltaField(d) + ' ' + e.RemoveDeltaField() + ' ' + e.RemoveDeltaField() + ' ' + e.RemoveDeltaField();",
         "False True True True True False"},  // two delta fields, one each
        {"e.CreateDeltaField(5);", "error 7002"},
        {"e.DeleteField(5);", "error 7002"},
    };
    // A new document can be filled without a lock and only its Write fails, with 610. A stored one
    // refuses both NewField and Write with 658 until it is locked. Write(1) stores the content
    // under another number, and the name read back from there is still "one".
    for (const auto& c : cases) EXPECT_EQ(Text(c.source), c.expected) << c.source;

    // A document's short read, then the whole one when a text is asked for.
    auto* holder = new DocVal();
    holder->Load(n, database.get(), true);
    EXPECT_EQ(holder->Document()->ReadMode(), 1);
    holder->EnsureComplete();
    EXPECT_EQ(holder->Document()->ReadMode(), 0);
    holder->Release();
}

TEST_F(DocumentClassTest, ALockAfterAnotherSaveHoldsTheStoredVersion) {
    OpenDocs();
    const uint32_t n = SaveDoc("original");
    // Asking for attribute 8, a text, makes the copy in d complete before the other save. Lock
    // therefore cannot get the new name merely by finishing a short read; it has to notice that
    // the stored version has changed.
    EXPECT_EQ(Text("d = new Document(" + N(n) + "); d.Attr(8); return d.Name;"), "original");
    {
        // Saves the same number through a separate Doc, which leaves d in the script with an
        // outdated copy.
        Doc other(database.get());
        other.Read(n);
        other.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        other.SetStringField(kName, "changed elsewhere");
        other.Store(nullptr);
        other.EndSave();
    }
    // The script's copy is replaced, locked; its earlier change is gone.
    EXPECT_EQ(Text("d.Area = 77; r = d.Lock(); return r + ' ' + d.Locked + ' ' + d.Name + ' ' + d.Area;"),
              "True True changed elsewhere 10");
    EXPECT_EQ(Text("d.Unlock(); return d.Locked;"), "False");
}

TEST_F(DocumentClassTest, ALentDocumentStaysTheHostsAndFieldObjectsOutliveIt) {
    OpenDocs();
    const uint32_t n = SaveDoc("lent");
    // Held by a pointer so that the test can end the document while a script variable still refers
    // to one of its fields.
    auto doc = std::make_unique<Doc>(database.get());
    doc->Read(n);
    gLent = doc.get();
    // v takes the value while o is alive. Setting o to null ends the script's object over the
    // document, and from then on kept.Value is null even though the Doc itself still exists.
    EXPECT_EQ(Text("o = TestLent(); kept = o.Attr(1); v = kept.Value; o = null; return v + ' ' + (kept.Value == null);"),
              "lent True");
    gLent = nullptr;
    EXPECT_EQ(doc->Number(), n);  // the object went, the document stays the host's
    // The field object in kept is now older than its document; dropping it in the next script must
    // work without the Doc.
    doc.reset();
    EXPECT_EQ(Text("kept = null; return 1;"), "1");
}

}  // namespace
