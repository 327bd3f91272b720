// Running document code: the code-field rule, the failure rules, start-up
// units kept in the global scope with their reload, the volumes' start-up
// scripts through the database's hook, "Eval" and the progress object.
#include <cstdlib>
#include <memory>
#include <string>

#include "DataBaseFixture.h"
#include "LibraryTestSupport.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/BinField.h"
#include "docmodel/DocTextField.h"
#include "script/DocumentRunner.h"
#include "script/ScriptLibrary.h"
#include "script/ScriptYield.h"
#include "search/SearchObjects.h"

using namespace librarytest;

namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kScriptArea = 1010;

// Test natives: one stops the run as the user would, one asks the scope
// under test to reload while script code runs.
GlobalVars* gReloadScope = nullptr;
void AbortRun(Executor&) { ThrowError(kErrAborted); }
void ReloadNow(Executor& ex) {
    NativeArgs args(ex);
    if (gReloadScope) gReloadScope->ReloadChangedUnits();
    // A native without a result still pushes undefined, as TestRecord does too.
    ex.Push(Val::Undefined());
}
// Counts the checks a run makes.
class CountingCheck : public CheckObj {
public:
    explicit CountingCheck(Executor& ex) : CheckObj(ex) {}
    void Check() override { ++count; }
    int count = 0;
};
// TestProgress(callback): one progress report (4, 5, 6) through a yield
// with that callback; answers how many checks ran.
void ReportProgress(Executor& ex) {
    NativeArgs args(ex);
    // The check is not handed to the yield; the two share just ex. A count of 1 afterwards shows
    // that Progress reached the check through the executor, so the check has to exist before
    // Progress is called.
    CountingCheck check(ex);
    ScriptYield yield(&ex);
    if (args.Count()) yield.SetCallback(args.Get(0));
    yield.Progress(4, 5, 6);
    ex.PushInt(check.count);
}
FuncGlobal progressGlobal("TestProgress", ReportProgress);
// TestRecord(value): keeps the value's text.
std::string gRecorded;
void Record(Executor& ex) {
    NativeArgs args(ex);
    char* text = args.GetString(0);
    gRecorded = text;
    // GetString hands over memory that the caller frees, here once the text has been copied.
    free(text);
    ex.Push(Val::Undefined());
}
FuncGlobal recordGlobal("TestRecord", Record);
FuncGlobal abortGlobal("TestAbort", AbortRun);
FuncGlobal reloadGlobal("TestReload", ReloadNow);

// What the host callback saw.
struct SeenError {
    int calls = 0;
    std::string source;
    bool answer = false;
};
bool RecordError(ErrorVM& error, Stream* source, uintptr_t host) {
    auto* seen = reinterpret_cast<SeenError*>(host);
    ++seen->calls;
    if (source) {
        std::string text(source->Size(), '\0');
        source->Seek(0);
        source->Read(text.data(), uint32_t(text.size()), MustFill::No);
        // c_str() ends the copy at the first zero byte, so a terminator or an unread rest of the
        // buffer does not get into the compared text.
        seen->source = text.c_str();
    }
    error.ReplaceText("seen");
    return seen->answer;
}

void AddCode(Doc& doc, uint16_t number, uint16_t kind, const std::string& source) {
    std::vector<uint8_t> code = Compile(source);
    auto field = std::make_unique<BinField>(number, kind);
    field->SetBytes(code.data(), uint32_t(code.size()));
    // The document owns the field from here on. The pointer is given up after AddField has
    // returned, so a throw inside it still frees the field.
    doc.AddField(field.get());
    field.release();
}

// Each test gets a library scope and an output of its own. The database stays null until a test
// calls Open, so the tests that need no stored documents work on free-standing ones.
class RunnerTest : public DataBaseTest {
protected:
    void SetUp() override {
        InitScriptLibrary();
        scope = new GlobalVars();
        gReloadScope = scope;
    }
    void TearDown() override {
        // The pointer is cleared before the scope goes, so that TestReload cannot reach a released
        // one. The scope in turn goes before the database, because its units were executed with a
        // pointer to that database.
        gReloadScope = nullptr;
        scope->Release();
        output->Release();
        database.reset();
        DataBaseTest::TearDown();
    }

    // Runs code n of doc; answers whether it ran.
    bool Run(Doc& doc, uint16_t n, Val& result, ValObj* thisObj = nullptr, HostErrorCallback callback = nullptr,
             uintptr_t host = 0) {
        return RunDocumentCode(doc, n, result, thisObj, callback, scope, output, host);
    }
    // The text of what code 10 of a document holding source gives.
    std::string RunText(const std::string& source) {
        Doc doc;
        AddCode(doc, 10, 0, source);
        Val result;
        try {
            EXPECT_TRUE(Run(doc, 10, result));
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
        return TextOf(result);
    }

    // A database over one volume with area 10 and the script area, whose
    // names (attribute 1) are indexed.
    DataBase& Open() {
        auto* structure = new DefAreas;
        for (uint16_t area : {kArea, kScriptArea}) {
            auto* fields = new DefFields;
            fields->AddAttribute(
                1, new DefNumField("name", kStringFieldType, area == kScriptArea ? DefNumField::kIndexed : 0));
            structure->AddArea(area, fields);
        }
        const IndexedAttribute indexed[] = {{kScriptArea, 1}};
        MakeVolumeFile(Path(), structure, indexed, 1);
        structure->Release();
        database = std::make_unique<DataBase>();
        database->AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        return *database;
    }
    // Saves doc (new or read); answers its number.
    static uint32_t Save(Doc& doc) {
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
    // Replaces the code of field 3 of a stored document (none: removed).
    void StoreCode(uint32_t number, const char* source) {
        Doc doc(database.get());
        doc.Read(number);
        // The old field is removed first so that the new code does not stand beside it; a null
        // source then leaves the document stored without code.
        if (TavrixField* old = doc.FindField(kBinFieldType, 3)) doc.RemoveField(old);
        if (source) AddCode(doc, 3, 3, source);
        Save(doc);
    }
    // Runs code 3 of a stored document into the scope.
    void Execute(uint32_t number) {
        Doc doc(database.get());
        doc.Read(number);
        // FindField may give null, which the cast passes on, so one assertion covers a missing
        // field and one of another type.
        auto* code = dynamic_cast<BinField*>(doc.FindField(kBinFieldType, 3));
        ASSERT_NE(code, nullptr);
        // Number, CRC and database are passed along because ReloadChangedUnits takes no arguments:
        // what it compares with must be known to the scope already. The returned text belongs to
        // the caller, and free accepts null.
        free(scope->Execute(code->Bytes(), number, doc.RecordCrc(), 3, database.get(), nullptr, nullptr, 0));
    }
    // A name can have a slot and still hold undefined, so a slot alone does not count as known.
    bool Knows(const char* name) { return scope->FindMember(name, false) >= 0 && !Global(name).IsUndefined(); }
    Val Global(const char* name) {
        Val v;
        int32_t id = scope->FindMember(name, false);
        if (id >= 0) scope->GetMember(id, v);
        return v;
    }

    GlobalVars* scope = nullptr;
    TextOutput* output = new TextOutput();
    std::unique_ptr<DataBase> database;
};

TEST_F(RunnerTest, CodeIsFoundByTheFieldRule) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> fields;  // number, kind; code returns its index
        int found;                                          // index of the field run, -1 none
    };
    // Code 10 is asked for in each case. A field numbered 10 wins; otherwise a field numbered 101
    // with kind 10 is taken, the first if there are two. So {101, 7}, {101, 10}, {101, 10} gives
    // index 1, and {101, 3}, {102, 10} gives none, since the matching kind sits under another
    // number.
    const Case cases[] = {
        {"own field", {{10, 0}}, 0},
        {"own field before a tagged one", {{10, 0}, {101, 10}}, 0},
        {"first tagged field of the kind", {{101, 7}, {101, 10}, {101, 10}}, 1},
        {"a field after another number is not reached", {{101, 3}, {102, 10}}, -1},
        {"no code", {{11, 0}}, -1},
    };
    for (const Case& c : cases) {
        Doc doc;
        // The code returns its position in the list, so the result names the field that ran, and
        // {/ran/} leaves a trace in the output if one runs against expectation.
        for (size_t i = 0; i < c.fields.size(); ++i)
            AddCode(doc, c.fields[i].first, c.fields[i].second, "{/ran/} return " + std::to_string(i) + ";");
        output->text.clear();
        Val result;
        bool ran = Run(doc, 10, result);
        EXPECT_EQ(ran, c.found >= 0) << c.what;
        if (c.found >= 0) {
            EXPECT_EQ(result.Int(), c.found) << c.what;
        } else {
            EXPECT_EQ(output->text, "") << c.what;  // nothing ran
        }
    }
}

TEST_F(RunnerTest, CodeSeesTheThisObjectAndFillsTheOutput) {
    Doc doc;
    // own is the run's variable, title is found in the this object, and the text between {/ and /}
    // goes to the output.
    AddCode(doc, 10, 0, "var own = 'x'; {/title=/} return title + own;");
    Vars* self = new Vars();
    self->SetElement(uint32_t(self->FindMember("title", true)), StringVal("T"));
    Val result;
    EXPECT_TRUE(Run(doc, 10, result, self));
    EXPECT_EQ(TextOf(result), "Tx");
    EXPECT_EQ(output->text, "title=");
    // The run's own variables stay in its own scope.
    EXPECT_EQ(self->FindMember("own", false), -1);
    self->Release();
}

TEST_F(RunnerTest, DocumentScriptWrapsTheDocumentThroughTheRegisteredFactory) {
    static int made = 0;
    ScriptDocumentHooks old = SetScriptDocumentHooks(ScriptDocumentHooks{
        [](Doc&) -> ValObj* {
            ++made;
            Vars* v = new Vars();
            v->SetElement(uint32_t(v->FindMember("kind", true)), StringVal("doc"));
            return v;
        },
        nullptr});
    Doc doc;
    AddCode(doc, 10, 0, "return kind;");
    Val result;
    EXPECT_TRUE(RunDocumentScript(doc, 10, result, nullptr, scope));
    EXPECT_EQ(TextOf(result), "doc");
    EXPECT_EQ(made, 1);
    // The last part relies on there being no factory in the hooks that were set before this test.
    // The unknown name kind then reads as undefined and raises nothing.
    SetScriptDocumentHooks(old);
    // Without a factory the code runs against an empty scope.
    EXPECT_TRUE(RunDocumentScript(doc, 10, result, nullptr, scope));
    EXPECT_TRUE(result.IsUndefined());
}

TEST_F(RunnerTest, FailuresFollowTheRules) {
    Doc doc;
    AddCode(doc, 10, 0, "var a = new Array(1, 2); {/before/} return missing();");
    // This text field has the same number as the code, and its contents are what the callback
    // receives as the source.
    auto source = std::make_unique<DocTextField>(10);
    source->Text().Write("the source", 10);
    doc.AddField(source.get());
    source.release();
    Val result;

    // Without a callback: a plain Error, not the run's ErrorVM.
    try {
        // ErrorVM has to be caught before Error, its base; the other way round it would be taken
        // for a plain error.
        Run(doc, 10, result);
        ADD_FAILURE() << "ran";
    } catch (const ErrorVM&) {
        ADD_FAILURE() << "ErrorVM passed on";
    } catch (const Error& e) {
        EXPECT_EQ(e.Code(), kErrUnknownMethod);
    }

    // The callback sees the error and the source; its change of the text
    // travels on, and true ends the run as finished.
    for (bool answer : {false, true}) {
        SeenError seen;
        seen.answer = answer;
        try {
            EXPECT_TRUE(Run(doc, 10, result, nullptr, RecordError, reinterpret_cast<uintptr_t>(&seen)));
            // Reached when Run has returned, so answer must be true here; with false the error is
            // thrown after the callback and lands in the handler below.
            EXPECT_TRUE(answer);
            EXPECT_TRUE(result.IsUndefined());
        } catch (const Error& e) {
            EXPECT_FALSE(answer);
            EXPECT_STREQ(e.Text(), "seen");
        }
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.source, "the source");
    }

    // A stop by the user passes unchanged, unseen by the callback.
    Doc stopped;
    AddCode(stopped, 10, 0, "TestAbort();");
    SeenError seen;
    EXPECT_EQ(CodeOf([&] { Run(stopped, 10, result, nullptr, RecordError, reinterpret_cast<uintptr_t>(&seen)); }),
              kErrAborted);
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(RunnerTest, DefinitionScriptsRunThroughTheSearchRegistration) {
    // Setting hooks returns the old ones, which is the way to read them: empty ones go in and the
    // registered ones are put straight back.
    SearchObjectHooks hooks = SetSearchObjectHooks(SearchObjectHooks{});
    SetSearchObjectHooks(hooks);
    ASSERT_NE(hooks.runDefinition, nullptr);
    ScriptDocumentHooks old = SetScriptDocumentHooks(ScriptDocumentHooks{
        [](Doc& document) -> ValObj* {
            Vars* v = new Vars();
            Val number;
            number.SetInt(int32_t(document.Number()));
            v->SetElement(uint32_t(v->FindMember("number", true)), number);
            return v;
        },
        nullptr});
    Doc script, definition;
    definition.SetNumber(1234);
    // number comes from the wrapped document, so 1234 shows that the definition is the this object
    // and not the script document. If entry 11 ran afterwards, it would overwrite the record.
    AddCode(script, 3, 0, "TestRecord('entry 3 of ' + number);");
    AddCode(script, 11, 0, "TestRecord('entry 11');");
    gRecorded.clear();
    hooks.runDefinition(script, 3, definition, scope);
    EXPECT_EQ(gRecorded, "entry 3 of 1234");
    SetScriptDocumentHooks(old);
}

TEST_F(RunnerTest, KeptRunOutlivesTheCall) {
    Doc doc;
    AddCode(doc, 7, 0, "function later() return 42;");
    Val result;
    KeptRun kept;
    // The last argument receives the executor and the program, which the rest of the test needs to
    // call later() after the run has returned.
    EXPECT_TRUE(RunDocumentCode(doc, 7, result, nullptr, nullptr, scope, nullptr, 0, &kept));
    ASSERT_TRUE(kept.executor && kept.program);
    Val later;
    kept.program->Globals()->GetMember(kept.program->Globals()->FindMember("later", false), later);
    CodePos pos;
    ASSERT_TRUE(later.GetCode(pos));
    // A call without arguments still gets an argument object, here one with no entries.
    Args* none = new Args(0);
    Val args;
    args.SetObject(none);
    none->Release();
    kept.executor->CallFunction(args, pos, nullptr, result, NewLocals::kYes);
    EXPECT_EQ(result.Int(), 42);
}

TEST_F(RunnerTest, StartupFunctionsStayCallable) {
    Doc unit;
    AddCode(unit, 3, 3, "function twice(a) return a * 2; function more() return twice(3) + 1; var kept = 5;");
    auto* code = dynamic_cast<BinField*>(unit.FindField(kBinFieldType, 3));
    char* text = scope->Execute(code->Bytes(), 77, 0, 3, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(!text || !*text);  // the unit returned nothing
    free(text);
    for (const char* name : {"twice", "more"}) {
        CodePos pos;
        ASSERT_TRUE(Global(name).GetCode(pos)) << name;
        // The unit number of a library function carries a marker bit; the low 15 bits are the
        // index that Unit() takes.
        EXPECT_TRUE(pos.unit & GlobalVars::kLibraryUnitBit) << name;
        EXPECT_EQ(scope->Unit(pos.unit & 0x7FFF).docNumber, 77u);
    }
    EXPECT_EQ(Global("kept").Int(), 5);
    // more() gives twice(3) + 1 = 7 and twice(1) gives 2. The call also shows that one library
    // function can reach another after the unit has ended.
    EXPECT_EQ(RunText("return more() + twice(1);"), "9");
}

TEST_F(RunnerTest, FailingUnitLeavesNoNamesAndNoMarks) {
    Doc first;
    AddCode(first, 3, 3, "function old() return 1;");
    auto* code = dynamic_cast<BinField*>(first.FindField(kBinFieldType, 3));
    free(scope->Execute(code->Bytes(), 1, 0, 3, nullptr, nullptr, nullptr, 0));
    CodePos before;
    ASSERT_TRUE(Global("old").GetCode(before));

    Doc failing;
    // fresh is defined and called and made is assigned before missing() fails, so there are names
    // to take back at the moment of the error.
    AddCode(failing, 3, 3, "function fresh() return 2; made = 3; fresh(); missing();");
    code = dynamic_cast<BinField*>(failing.FindField(kBinFieldType, 3));
    EXPECT_EQ(CodeOf([&] { scope->Execute(code->Bytes(), 2, 0, 3, nullptr, nullptr, nullptr, 0); }), kErrUnknownMethod);
    EXPECT_FALSE(Knows("fresh"));
    EXPECT_FALSE(Knows("made"));
    CodePos after;
    ASSERT_TRUE(Global("old").GetCode(after));
    EXPECT_EQ(after.unit, before.unit);  // no mark left
    EXPECT_EQ(RunText("return old();"), "1");
}

TEST_F(RunnerTest, ChangedDocumentsAreReloaded) {
    Open();
    Doc doc(database.get());
    doc.SetArea(kArea);
    AddCode(doc, 3, 3, "function version() return 1;");
    uint32_t number = Save(doc);
    Execute(number);
    EXPECT_EQ(RunText("return version();"), "1");

    scope->ReloadChangedUnits();  // nothing changed
    EXPECT_EQ(RunText("return version();"), "1");

    // The new code both replaces a function and brings a new name: 2 + 3 = 5.
    StoreCode(number, "function version() return 2; function added() return 3;");
    scope->ReloadChangedUnits();
    EXPECT_EQ(RunText("return version() + added();"), "5");

    // Without the code field the reload has nothing to run and takes the unit's names away.
    StoreCode(number, nullptr);
    scope->ReloadChangedUnits();
    EXPECT_FALSE(Knows("version"));
    EXPECT_FALSE(Knows("added"));
}

TEST_F(RunnerTest, ReloadDuringARunWaitsForItsEnd) {
    Open();
    Doc doc(database.get());
    doc.SetArea(kArea);
    // After TestReload the function still uses a local variable and calls step(), so both its own
    // frame and the other function of the old unit must be intact: old and 1.
    AddCode(doc, 3, 3, "function busy() { var before = 'old'; TestReload(); return before + step(); } function step() return 1;");
    uint32_t number = Save(doc);
    Execute(number);
    // The changed code is stored before the run starts, so the reload asked for inside it has a
    // real difference to deal with.
    StoreCode(number, "function busy() return 'new'; function step() return 2;");
    // The library function asks for the reload while it runs: its code
    // stays until the run ends, then the new one is in place.
    EXPECT_EQ(RunText("return busy();"), "old1");
    EXPECT_EQ(Executor::ActiveRuns(), 0u);
    EXPECT_EQ(RunText("return busy() + step();"), "new2");
}

TEST_F(RunnerTest, VolumeStartupRunsThroughTheDatabaseHook) {
    Open();
    scope->Release();
    CreateGlobalScope();
    scope = GetGlobalScope();
    // TearDown releases scope, and ReleaseGlobalScope at the end gives up the global holder's
    // reference, so the fixture needs one of its own.
    scope->AddRef();
    ASSERT_EQ(GetDataBaseHooks().runVolumeScript != nullptr, true);
    DataBaseVolume& volume = *database->GetVolume(0);

    // The result is the number of scripts run; a missing document is not an error.
    EXPECT_EQ(RunVolumeScript(*database, volume, "startup"), 0);  // no such document yet

    Doc startup(database.get());
    startup.SetArea(kScriptArea);
    // Stored with a capital and asked for without one: the name is matched regardless of case.
    startup.SetStringField(1, "Startup");
    AddCode(startup, 3, 3, "function fromVolume() return 'v';");
    Save(startup);
    Doc failing(database.get());
    failing.SetArea(kScriptArea);
    failing.SetStringField(1, "shutdown");
    // A text returned by a volume script counts as a refusal and is raised as kErrThrownValue with
    // that text.
    AddCode(failing, 3, 3, "return 'volume refused';");
    Save(failing);

    EXPECT_EQ(RunVolumeScript(*database, volume, "startup"), 1);
    EXPECT_EQ(RunText("return fromVolume();"), "v");
    Raised e = RaisedBy([&] { RunVolumeScript(*database, volume, "shutdown"); });
    EXPECT_EQ(e.code, kErrThrownValue);
    EXPECT_EQ(e.text, "volume refused");
    EXPECT_EQ(RunVolumeScript(*database, volume, "other"), 0);
    ReleaseGlobalScope();
}

TEST_F(RunnerTest, EvalCases) {
    struct Case {
        const char* source;
        const char* result;
    };
    // The evaluated text needs a return to give a value. An assignment without var and a function
    // both reach the calling code, while var y stays inside, so reading y afterwards gives an
    // empty text.
    const Case cases[] = {
        {"return Eval('return 1 + 2;');", "3"},
        {"return Eval('(1 + 2);');", ""},
        {"Eval('x = 5;'); return x;", "5"},
        {"Eval('var y = 1;'); return y;", ""},
        {"Eval('function made(a) return a + 1;'); return made(1);", "2"},
        {"return Eval('');", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RunText(c.source), c.result) << c.source;
    Doc doc;
    // The outer code compiles, as the faulty text is just a string to it; the error appears when
    // Eval compiles that text during the run.
    AddCode(doc, 10, 0, "Eval('return (;');");
    Val result;
    EXPECT_EQ(CodeOf([&] { Run(doc, 10, result); }), kErrValueRequired);
    AddCode(doc, 11, 0, "Eval();");
    EXPECT_EQ(CodeOf([&] { Run(doc, 11, result); }), kErrCannotCast);
}

TEST_F(RunnerTest, ScriptYieldReportsProgress) {
    // last starts as none, so 4,5,6 proves that report was called with the three values, and the
    // final call with undefined leaves it as it is. The first two calls make one check each, with
    // or without a callback.
    EXPECT_EQ(RunText("function report(c, d, t) last = c + ',' + d + ',' + t; "
                      "last = 'none'; first = TestProgress(); second = TestProgress(report); "
                      "TestProgress(undefined); return first + ' ' + second + ' ' + last;"),
              "1 1 4,5,6");
    Doc doc;
    AddCode(doc, 10, 0, "TestProgress(1);");
    Val result;
    EXPECT_EQ(CodeOf([&] { Run(doc, 10, result); }), kErrCannotCast);
    ScriptYield idle(nullptr);
    idle.Progress(1, 2, 3);  // without an executor nothing happens
    EXPECT_EQ(idle.KeyPressed(), 0);
}

}  // namespace

// The start-up registration gives the string class the database's language
// block: Cyrillic letters of Windows-1251 change case and count as letters.
TEST_F(RunnerTest, StringCaseFollowsTheDatabasesLanguageBlock) {
    Open();
    // In this code page these capitals and their small letters lie 0x20 apart, as 0xCF and 0xEF
    // do. The ASCII row has the same result in both columns.
    const struct {
        const char* source;
        const char* withDatabase;
        const char* without;
    } cases[] = {
        {"return '\xEF\xF0\xE8\xE2\xE5\xF2'.toUpperCase();", "\xCF\xD0\xC8\xC2\xC5\xD2", "\xEF\xF0\xE8\xE2\xE5\xF2"},
        {"return '\xC6\xD3\xCA'.toLowerCase();", "\xE6\xF3\xEA", "\xC6\xD3\xCA"},
        {"return '\xE6'.isChar();", "True", "False"},
        {"return 'abC'.toUpperCase() + 'ABc'.toLowerCase();", "ABCabc", "ABCabc"},
    };
    for (const auto& c : cases) {
        // The null database is the counter-check: the same code in a document without a database
        // leaves the Cyrillic letters as they are, so the language block must come from the
        // document's database.
        for (DataBase* base : {database.get(), static_cast<DataBase*>(nullptr)}) {
            Doc doc(base);
            AddCode(doc, 10, 0, c.source);
            Val result;
            ASSERT_TRUE(Run(doc, 10, result)) << c.source;
            EXPECT_EQ(TextOf(result), base ? c.withDatabase : c.without) << c.source;
        }
    }
}
