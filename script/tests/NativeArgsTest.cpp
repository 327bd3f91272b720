// NativeArgs: reading arguments or refusing them, constructors replacing the placeholder, and classes that cannot
// build.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "ScriptTestSupport.h"
#include "core/FreeDeleter.h"
#include "script/ClassObj.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

using namespace scripttest;

namespace {

class NativeArgsTest : public ::testing::Test {
protected:
    TestExecutor ex;
};

TEST_F(NativeArgsTest, ReadsArgumentsOrRefuses) {
    Val i, b, d;
    i.SetInt(3);
    b.SetBool(1);
    d.SetDouble(0.5);
    PushArgs(ex, {i, b, d, StringVal("s")});
    NativeArgs args(ex);
    EXPECT_EQ(args.Count(), 4u);
    EXPECT_EQ(args.GetInt(0), 3);
    EXPECT_EQ(args.GetDouble(0), 3.0);
    EXPECT_EQ(args.GetBool(1), 1);
    EXPECT_EQ(args.GetDouble(2), 0.5);
    std::unique_ptr<char, FreeDeleter> text(args.GetString(3));
    EXPECT_STREQ(text.get(), "s");
    text.reset(args.GetString(9));  // missing: the empty text
    EXPECT_STREQ(text.get(), "");
    EXPECT_TRUE(args.Get(9).IsUndefined());
    struct Refusal {
        int32_t (NativeArgs::*read)(uint32_t) const;
        uint32_t index;
    } refusals[] = {{&NativeArgs::GetInt, 9}, {&NativeArgs::GetInt, 1}, {&NativeArgs::GetInt, 2},
                    {&NativeArgs::GetInt, 3}, {&NativeArgs::GetBool, 0}, {&NativeArgs::GetBool, 9}};
    for (const Refusal& r : refusals) EXPECT_EQ(CodeOf([&] { (args.*r.read)(r.index); }), kErrCannotCast) << r.index;
    EXPECT_EQ(CodeOf([&] { args.GetDouble(1); }), kErrCannotCast);
}

TEST_F(NativeArgsTest, TakesOnlyAnArgumentList) {
    EXPECT_EQ(CodeOf([&] { NativeArgs args(ex); }), kErrBounds);
    ex.Push(StringVal("not Args"));
    EXPECT_EQ(CodeOf([&] { NativeArgs args(ex); }), kErrStack);
    EXPECT_EQ(ex.stack.Count(), 0u);
}

// A constructor native in the shape every class uses.
void BuildCounted(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new Counted());
}

TEST_F(NativeArgsTest, ConstructorReplacesThePlaceholder) {
    ClassObj* cls = new ClassObj(BuildCounted, "Thing");
    Val clsVal;
    clsVal.SetObject(cls);
    cls->Release();

    {
        // new Thing(): placeholder, frame, Args.
        auto* placeholder = new Counted();
        Val p;
        p.SetObject(placeholder);
        placeholder->Release();
        ex.Push(p);
        p.Clear();
        Args* args = new Args(0);
        OpenNativeFrame(ex, *args);
        args->Release();
        cls->CallMethod(kIdConstruct, ex);
        ASSERT_EQ(ex.stack.Count(), 2u);
        Val result, instance;
        ex.Pop(result);
        EXPECT_TRUE(result.IsUndefined());
        ex.Pop(instance);
        EXPECT_NE(instance.Object(), placeholder);
        EXPECT_EQ(Counted::live, 1);  // the placeholder is gone, the instance lives
    }
    EXPECT_EQ(Counted::live, 0);

    // Too few values under the Args: 604; no object in the place: 7004. The
    // instance does not leak either way.
    PushArgs(ex, {});
    for (int i = 0; i < 3; ++i) ex.PushInt(i);
    std::swap(ex.stack.At(0), ex.stack.At(3));
    EXPECT_EQ(CodeOf([&] { BuildCounted(ex); }), kErrBounds);
    PushArgs(ex, {});
    for (int i = 0; i < 4; ++i) ex.PushInt(i);
    std::swap(ex.stack.At(3), ex.stack.At(7));
    EXPECT_EQ(CodeOf([&] { BuildCounted(ex); }), kErrStack);
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(NativeArgsTest, ClassObjectsWithoutConstructorCannotBuild) {
    ClassPtr record("Hidden", nullptr);
    ValObj* cls = record.GetClass();
    EXPECT_EQ(record.GetClass(), cls);
    PushArgs(ex, {});
    EXPECT_EQ(CodeOf([&] { cls->CallMethod(kIdConstruct, ex); }), kErrAbstractClass);
    ex.stack.At(0).Clear();

    // "toString" of a class gives its name; of the class of classes "Class".
    for (ValObj* obj : {cls, cls->ClassObject()}) {
        Args* args = new Args(0);
        OpenNativeFrame(ex, *args);
        args->Release();
        obj->CallMethod(kIdToString, ex);
        Val text;
        ex.Pop(text);
        EXPECT_EQ(TextOf(text), obj == cls ? "Hidden" : "Class");
    }
    Val member;
    member.SetInt(1);
    cls->GetMember(kIdConstructor, member);  // a class has no readable members
    EXPECT_EQ(member.Int(), 1);
    Args* args = new Args(0);
    OpenNativeFrame(ex, *args);
    args->Release();
    EXPECT_EQ(CodeOf([&] { cls->CallMethod(1, ex); }), kErrUnknownMethod);
}

}  // namespace
