// Vars and ArrObj: name rules, for-in in byte order, arrays that grow on write up to their limit, and argument
// lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "script/ArrObj.h"
#include "script/ScriptErrors.h"
#include "script/Vars.h"

using namespace scripttest;

namespace {

Val Int(int32_t i) {
    Val v;
    v.SetInt(i);
    return v;
}

// Every key a for-in over obj produces, as text.
std::vector<std::string> Keys(ValObj& obj) {
    std::vector<std::string> keys;
    // The cursor is all the state of the walk: it starts at 0 and Enumerate moves it on until it
    // answers false.
    uint32_t cursor = 0;
    Val key;
    while (obj.Enumerate(cursor, key)) keys.push_back(TextOf(key));
    return keys;
}

TEST(Vars, NamesFollowTheNameRules) {
    Vars scope;
    // "-" and "_" count as the same character in a name, so the lookup of "a_b" below finds this
    // variable.
    int32_t id = scope.FindMember("a-b", true);
    EXPECT_EQ(scope.FindMember("a_b", false), id);
    EXPECT_EQ(scope.FindMember("toString", false), kIdToString);
    EXPECT_EQ(scope.FindMember("nothing", false), kIdUnknown);

    std::string name31(31, 'x'), name32(32, 'x');
    EXPECT_GE(scope.FindMember(name31.c_str(), true), 0);
    // The id is 1 because only "a-b" was created before; looking up "toString" and "nothing" took
    // no id.
    EXPECT_EQ(scope.FindMember(name31.c_str(), false), 1);
    // The length is checked on a plain lookup too: 32 characters raise an error instead of
    // answering kIdUnknown.
    EXPECT_EQ(CodeOf([&] { scope.FindMember(name32.c_str(), false); }), kErrNameTooLong);
    EXPECT_EQ(CodeOf([&] { scope.FindMember(name32.c_str(), true); }), kErrNameTooLong);
    EXPECT_EQ(scope.Count(), 2u);
}

TEST(Vars, ForInListsNamesInByteOrderWithoutFunctions) {
    Vars scope;
    // Many names in random order: ids follow creation, keys follow bytes.
    std::vector<std::string> names;
    // 7919 shares no factor with 1000, so the 300 numbers are all different (0, 919, 838 and so
    // on). A repeated name would answer its earlier id and break the check below.
    for (int i = 0; i < 300; ++i) names.push_back("v" + std::to_string(i * 7919 % 1000));
    std::shuffle(names.begin(), names.end(), std::mt19937(5));
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(scope.FindMember(names[i].c_str(), true), int32_t(i));
        scope.SetElement(uint32_t(i), Int(int32_t(i)));
    }
    // Looking up again after all insertions shows that later names did not change the ids of
    // earlier ones.
    for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(scope.FindMember(names[i].c_str(), false), int32_t(i));

    Val fn;
    fn.SetCode(CodePos{8, 0});
    // Both kinds of function, script code and native, must be missing from the keys, so neither
    // name joins the expected list.
    scope.SetElement(uint32_t(scope.FindMember("Zfunc", true)), fn);
    fn.SetNative([](Executor&) {});
    scope.SetElement(uint32_t(scope.FindMember("\xC0native", true)), fn);
    // This variable never gets a value and is listed all the same.
    scope.FindMember("\xE0high", true);  // bytes compare unsigned: after every ASCII name

    std::vector<std::string> expected = names;
    expected.push_back("\xE0high");
    std::sort(expected.begin(), expected.end());  // std::string compares bytes unsigned
    EXPECT_EQ(Keys(scope), expected);
}

TEST(ArrObj, GrowsOnWriteAndStopsAtItsLimit) {
    TestExecutor ex;
    ArrObj arr;
    // A write at 10 to an empty array makes 11 elements, with 0 to 9 undefined. Reading at 11
    // further down gives undefined and does not grow it.
    arr.SetMember(10, Int(5), ex);
    ASSERT_EQ(arr.Count(), 11u);
    Val v;
    arr.GetMember(3, v);
    EXPECT_TRUE(v.IsUndefined());
    arr.GetMember(10, v);
    EXPECT_EQ(v.Int(), 5);
    arr.GetMember(11, v);
    EXPECT_TRUE(v.IsUndefined());
    // As an int32_t this is -65535; a write to such an id is ignored without an error.
    arr.SetMember(int32_t(0xFFFF0001), Int(1), ex);  // a member id, never an element
    arr.SetMember(kIdToString, Int(1), ex);
    EXPECT_EQ(arr.Count(), 11u);

    // The limit of a 64 KB table of 10-byte values: 6550 elements.
    arr.SetMember(6549, Int(1), ex);
    EXPECT_EQ(arr.Count(), 6550u);
    EXPECT_EQ(CodeOf([&] { arr.SetMember(6550, Int(1), ex); }), kErrArray64K);
    EXPECT_EQ(CodeOf([&] { arr.Append(Int(1)); }), kErrArray64K);
    // The largest index must fail like any other, though adding 1 to it for a new count would
    // overflow an int32_t.
    EXPECT_EQ(CodeOf([&] { arr.SetMember(0x7FFFFFFF, Int(1), ex); }), kErrArray64K);
    EXPECT_EQ(arr.Count(), 6550u);

    // The interpreter's stack: 6540 values in steps of 30.
    for (int i = 0; i < 6540; ++i) ex.PushInt(i);
    EXPECT_EQ(CodeOf([&] { ex.PushInt(0); }), kErrArray64K);
}

TEST(ArrObj, CallsTheFunctionsItHolds) {
    ScriptRun run;
    Asm a;
    a.Op(kOpDiscard).End();
    // The function body starts behind the unit's own code, which ends at End, so its offset is
    // taken here, before the body is written.
    uint32_t body = a.Here();
    a.Int(7).Op(kOpReturn);
    ByteStream code(a.bytes);
    run.program.AddUnit(code, 0, nullptr, 0);
    Executor& ex = run.ex;

    ArrObj arr;
    Val v;
    v.SetCode(CodePos{body, 0});
    arr.Append(v);
    v.SetNative([](Executor& e) {
        NativeArgs args(e);
        // Two arguments give 42, which shows that the native function sees the frame's argument
        // list.
        e.PushInt(int32_t(args.Count()) + 40);
    });
    arr.Append(v);
    arr.Append(Int(1));

    // The reference from new is held until the end, so one list can serve all three frames.
    Args* args = new Args(2);
    OpenNativeFrame(ex, *args);
    // For script code the call only moves the position; Execute then runs the body, and its return
    // takes the frame off the stack.
    arr.CallMethod(0, ex);  // jumps; the frame stays for the body
    EXPECT_EQ(ex.GetPosition().offset, body);
    ex.Execute();
    ex.Pop(v);
    EXPECT_EQ(v.Int(), 7);
    EXPECT_EQ(ex.stack.Count(), 0u);

    OpenNativeFrame(ex, *args);
    arr.CallMethod(1, ex);  // runs and returns
    ASSERT_EQ(ex.stack.Count(), 1u);
    ex.Pop(v);
    EXPECT_EQ(v.Int(), 42);

    OpenNativeFrame(ex, *args);
    // Element 2 holds a number, and calling it raises an error.
    EXPECT_EQ(CodeOf([&] { arr.CallMethod(2, ex); }), kErrUnknownMethod);
    args->Release();
}

TEST(Args, AnswersLengthAndIndices) {
    // Index 0 is never set, yet it counts in the length and appears among the keys.
    Args* args = new Args(2);
    args->Set(1, StringVal("b"));
    EXPECT_EQ(args->FindMember("length", false), Args::kIdLength);
    // Unlike Vars, the argument list does not know "toString".
    EXPECT_EQ(args->FindMember("toString", false), kIdUnknown);
    Val v;
    args->GetMember(Args::kIdLength, v);
    EXPECT_EQ(v.Int(), 2);
    args->GetMember(1, v);
    EXPECT_EQ(TextOf(v), "b");
    EXPECT_TRUE(args->At(7).IsUndefined());
    EXPECT_EQ(Keys(*args), (std::vector<std::string>{"0", "1"}));
    args->Release();
}

}  // namespace
