// The global scope: parseInt, char, gpf raising instead of ending the process, registration order, and units whose
// functions go when they are unloaded.
#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"
#include "core/Stream.h"
#include "script/GlobalVars.h"
#include "script/ScriptErrors.h"

using namespace scripttest;

namespace {

// Checks the global scope by looking names up with FindMember and running the native functions
// found there directly, without compiled script. The fixture's Call pushes the arguments on the
// executor's stack, runs the function and pops its result, so a test compares plain values or the
// code of a raised error. Registration objects such as FuncGlobal link themselves when built and
// unlink when destroyed, so a new scope receives those alive at that moment. The fixture tests
// build their own GlobalVars and release it at the end, while the last test goes through the
// shared scope.
class GlobalVarsTest : public ::testing::Test {
protected:
    // Calls the global function name of scope with the given arguments and
    // answers its result, as a script call would see it.
    Val Call(GlobalVars& scope, const char* name, std::initializer_list<Val> values) {
        // With false a missing name is not created; the unload test below passes true to add one.
        int32_t id = scope.FindMember(name, false);
        EXPECT_GE(id, 0) << name;
        NativeFunc fn = nullptr;
        EXPECT_TRUE(scope.At(uint32_t(id)).GetNative(fn)) << name;
        PushArgs(ex, values);
        fn(ex);
        Val result;
        ex.Pop(result);
        // The native must take its argument list off the stack and leave exactly one result, or
        // the leftovers would disturb the next call on this executor.
        EXPECT_EQ(ex.stack.Count(), 0u);
        return result;
    }

    TestExecutor ex;
};

TEST_F(GlobalVarsTest, ParseIntReadsLikeTheScriptsExpect) {
    GlobalVars* scope = new GlobalVars();
    // Reading stops at the first byte that does not fit: "0x1fG" gives 31, and "0XFF" gives 0
    // because only a small x marks hex. A leading blank is not skipped. 4294967297 is 2^32 + 1 and
    // wraps to 1.
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"-0x10", -16}, {"0x", 0},       {" 5", 0},          {"12abc", 12},
                 {"0x1fG", 31},  {"0XFF", 0},     {"4294967297", 1},  {"-", 0},
                 {"", 0},        {"-2147483648", -2147483647 - 1}};
    for (const Case& c : cases) {
        Val v = Call(*scope, "parseInt", {StringVal(c.text)});
        EXPECT_EQ(v.Tag(), kTagInt);
        EXPECT_EQ(v.Int(), c.value) << c.text;
    }
    EXPECT_EQ(Call(*scope, "parseInt", {}).Int(), 0);
    EXPECT_EQ(Call(*scope, "parseInt", {IntVal(42)}).Int(), 42);  // any value with a text
    scope->Release();
}

TEST_F(GlobalVarsTest, CharMakesOneByteStrings) {
    GlobalVars* scope = new GlobalVars();
    EXPECT_EQ(TextOf(Call(*scope, "char", {IntVal(65)})), "A");
    // Just the low byte counts: 321 is 256 + 65, so it gives "A" as well.
    EXPECT_EQ(TextOf(Call(*scope, "char", {IntVal(321)})), "A");
    EXPECT_EQ(TextOf(Call(*scope, "char", {IntVal(0)})), "");
    // As a byte, -56 is 256 - 56 = 200, or 0xC8.
    EXPECT_EQ(TextOf(Call(*scope, "char", {IntVal(-56)})), "\xC8");
    // Unlike parseInt, char neither accepts a missing argument nor converts a text.
    EXPECT_EQ(CodeOf([&] { Call(*scope, "char", {}); }), kErrCannotCast);
    EXPECT_EQ(CodeOf([&] { Call(*scope, "char", {StringVal("65")}); }), kErrCannotCast);
    scope->Release();
}

TEST_F(GlobalVarsTest, GpfRaisesInsteadOfEndingTheProcess) {
    GlobalVars* scope = new GlobalVars();
    EXPECT_EQ(CodeOf([&] { Call(*scope, "GPF", {}); }), kErrUnknownMethod);
    scope->Release();
}

// Building NativeArgs takes the argument list off the stack before the result is pushed. The
// numbers 1 and 2 tell which registration was called.
void First(Executor& ex) { NativeArgs args(ex); ex.PushInt(1); }
void Second(Executor& ex) { NativeArgs args(ex); ex.PushInt(2); }
ValObj* MakeCounted() { return new Counted(); }
ValObj* MakeNothing() { return nullptr; }

TEST_F(GlobalVarsTest, TheLastRegistrationInstallsFirst) {
    {
        FuncGlobal first("twice", First);
        FuncGlobal second("twice", Second);  // installs first, so "twice" keeps First
        ObjGlobal object("thing", MakeCounted);
        ObjGlobal none("none", MakeNothing);
        ClassGlobal cls("Thing", MakeClassObj<First>);
        // The newest registration heads the list, so installing runs from cls back to first, and
        // first overwrites what second stored under "twice".
        EXPECT_EQ(GlobalReg::First(), &cls);

        GlobalVars* scope = new GlobalVars();
        EXPECT_EQ(Call(*scope, "twice", {}).Int(), 1);
        // A factory that answers null leaves its name unknown instead of binding it to an empty
        // value.
        EXPECT_EQ(scope->FindMember("none", false), kIdUnknown);
        EXPECT_EQ(scope->FindMember("Error", false), kIdUnknown);  // host-only classes are no globals
        // Every scope makes its own class object, apart from the cached one.
        ValObj* installed = scope->At(uint32_t(scope->FindMember("Thing", false))).Object();
        ASSERT_NE(installed, nullptr);
        EXPECT_NE(installed, cls.GetClass());
        EXPECT_EQ(static_cast<ClassObj*>(installed)->Constructor(), &First);
        // The one live object was made by MakeCounted during installation; releasing the scope
        // must drop the last reference to it.
        EXPECT_EQ(Counted::live, 1);
        scope->Release();
        EXPECT_EQ(Counted::live, 0);
    }
    GlobalVars* scope = new GlobalVars();
    EXPECT_EQ(scope->FindMember("twice", false), kIdUnknown);  // unlinked with its registration
    scope->Release();
}

// A code text that notes its deletion.
class TrackedText : public Stream {
public:
    // The flag belongs to the test and has to outlive the stream, since it is written in the
    // destructor.
    explicit TrackedText(bool& deleted) : deleted(deleted) {}
    ~TrackedText() override { deleted = true; }
    uint32_t Read(void*, uint32_t, MustFill) override { return 0; }
    uint32_t Write(const void*, uint32_t n) override { return n; }
    void Seek(uint32_t) override {}
    uint32_t Tell() override { return 0; }
    uint32_t Size() override { return 0; }

private:
    bool& deleted;
};

TEST_F(GlobalVarsTest, UnloadingAUnitRemovesItsFunctions) {
    GlobalVars* scope = new GlobalVars();
    bool deleted1 = false, deleted2 = false;
    auto* self = new Counted();
    uint16_t unit = scope->AddUnit(new TrackedText(deleted1), 7, 1, nullptr, 12, self);
    // Gives up the test's own reference, so a live count of 0 after UnloadUnit shows that the unit
    // kept none either.
    self->Release();
    uint16_t other = scope->AddUnit(new TrackedText(deleted2), 8, 1, nullptr, 12, nullptr);
    EXPECT_EQ(other, unit + 1);

    Val fn;
    // A code position names its unit with kLibraryUnitBit set; in this form UnloadUnit recognises
    // f and g as belonging to the unit.
    fn.SetCode(CodePos{4, uint16_t(unit | GlobalVars::kLibraryUnitBit)});
    scope->SetElement(uint32_t(scope->FindMember("f", true)), fn);
    scope->SetElement(uint32_t(scope->FindMember("g", true)), fn);
    fn.SetCode(CodePos{4, uint16_t(other | GlobalVars::kLibraryUnitBit)});
    scope->SetElement(uint32_t(scope->FindMember("h", true)), fn);
    scope->SetElement(uint32_t(scope->FindMember("x", true)), IntVal(1));

    // Must spare h, whose code lies in the other unit, and x, which holds a plain number.
    scope->UnloadUnit(unit);
    EXPECT_EQ(scope->FindMember("f", false), kIdUnknown);
    EXPECT_EQ(scope->FindMember("g", false), kIdUnknown);
    EXPECT_GE(scope->FindMember("h", false), 0);
    EXPECT_GE(scope->FindMember("x", false), 0);
    EXPECT_TRUE(deleted1);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(scope->AddUnit(new TrackedText(deleted1), 9, 1, nullptr, 12, nullptr), unit);  // reused

    // Releasing the scope also deletes the texts of units still loaded, so deleted2 turns true
    // without an UnloadUnit.
    scope->Release();
    EXPECT_TRUE(deleted2);
}

// Expects that no shared scope exists yet and leaves none behind.
TEST(GlobalScope, LivesFromCreateToRelease) {
    EXPECT_EQ(GetGlobalScope(), nullptr);
    CreateGlobalScope();
    GlobalVars* scope = GetGlobalScope();
    ASSERT_NE(scope, nullptr);
    EXPECT_GE(scope->FindMember("parseInt", false), 0);
    EXPECT_GE(scope->FindMember("char", false), 0);
    ReleaseGlobalScope();
    EXPECT_EQ(GetGlobalScope(), nullptr);
}

}  // namespace
