// Val: balanced reference counts, text forms, conversions between tags, and an object's text from its toString.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ScriptTestSupport.h"
#include "script/ArrObj.h"
#include "script/ScriptErrors.h"
#include "script/Val.h"

using namespace scripttest;

namespace {

TEST(Val, ReferenceCountingIsBalanced) {
    {
        auto* obj = new Counted();
        Val a;
        a.SetObject(obj);
        obj->Release();  // the value holds the only reference now
        EXPECT_EQ(obj->RefCount(), 1);

        Val b(a);
        Val c;
        c = b;
        const Val& same = c;  // through a reference, so compilers don't flag it
        c = same;             // self-assignment keeps the reference
        c.Assign(c);
        EXPECT_EQ(obj->RefCount(), 3);

        Val member;
        member.SetMember(obj, 4);
        Val moved(std::move(member));
        EXPECT_TRUE(member.IsUndefined());
        EXPECT_EQ(obj->RefCount(), 4);

        b.Clear();
        b.Clear();
        EXPECT_EQ(obj->RefCount(), 3);

        // An array holding the only reference to another array's element.
        auto* arr = new ArrObj();
        arr->Append(a);
        Val holder;
        holder.SetObject(arr);
        arr->Release();
        holder.Assign(arr->At(0));  // the old array goes while its element is copied
        EXPECT_EQ(holder.Object(), obj);
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(Val, ConvertsToText) {
    struct Case {
        std::function<void(Val&)> make;
        const char* text;
    } cases[] = {
        {[](Val&) {}, ""},
        {[](Val& v) { v.SetBool(1); }, "True"},
        {[](Val& v) { v.SetBool(0); }, "False"},
        {[](Val& v) { v.SetInt(3); }, "3"},
        {[](Val& v) { v.SetInt(-2147483647 - 1); }, "-2147483648"},
        {[](Val& v) { v.SetDouble(2.5); }, "2.5"},
        {[](Val& v) { v.SetDouble(1.0 / 3); }, "0.333333"},
        {[](Val& v) { v.SetSpecial(kTagPosInf); }, "Inf"},
        {[](Val& v) { v.SetSpecial(kTagNegInf); }, "-Inf"},
        {[](Val& v) { v.SetSpecial(kTagNaN); }, "NaN"},
        {[](Val& v) { v.SetString("abc"); }, "abc"},
        {[](Val& v) { v.SetCode(CodePos{1, 2}); }, "<null>"},
        {[](Val& v) { v.SetNative([](Executor&) {}); }, "<null>"},
        {[](Val& v) { v.SetMarker(1, 1); }, "<null>"},
        {[](Val& v) {
             auto* obj = new Counted();
             v.SetObject(obj);
             obj->Release();
         },
         "<null>"},  // an object without an executor has no text
    };
    for (const Case& c : cases) {
        Val v;
        c.make(v);
        EXPECT_EQ(TextOf(v), c.text) << "tag " << v.Tag();
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(Val, ConvertsBetweenTags) {
    ValPayload out;
    Val v;
    v.SetInt(7);
    ASSERT_TRUE(v.GetAs(kTagDouble, out));
    EXPECT_EQ(out.w.d, 7.0);
    EXPECT_FALSE(v.GetAs(kTagBool, out));
    v.SetBool(1);
    EXPECT_FALSE(v.GetAs(kTagInt, out));
    ASSERT_TRUE(v.GetAs(kTagBool, out));
    EXPECT_EQ(out.w.i, 1);
    v.SetDouble(1.5);
    EXPECT_FALSE(v.GetAs(kTagInt, out));
    for (ValTag special : {kTagNaN, kTagPosInf, kTagNegInf}) {
        v.SetSpecial(special);
        EXPECT_FALSE(v.GetAs(kTagDouble, out)) << special;
    }
    v.SetCode(CodePos{40, 0x8001});
    CodePos pos;
    ASSERT_TRUE(v.GetCode(pos));
    EXPECT_EQ(pos.offset, 40u);
    EXPECT_EQ(pos.unit, 0x8001);
    v.SetString("5");
    EXPECT_FALSE(v.GetAs(kTagInt, out));  // a String converts to text only
}

// An object whose "toString" is a script function: the conversion runs it
// to its end with the object as this-object and takes what it returns.
TEST(Val, ObjectTextComesFromItsToString) {
    ScriptRun run;
    Asm a;
    Asm::Label thisTag, nothing, number;
    a.Op(kOpDiscard).End();
    a.Bind(thisTag).Op(kOpThis).Name("tag").Op(kOpMember).Op(kOpReturn);
    a.Bind(nothing).Op(kOpUndefined).Op(kOpReturn);
    a.Bind(number).Int(1).Op(kOpReturn);
    ByteStream code(a.bytes);
    run.program.AddUnit(code, 0, nullptr, 0);

    auto* obj = new VarsObj();
    Val self;
    self.SetObject(obj);
    obj->Release();
    obj->SetElement(uint32_t(obj->FindMember("tag", true)), StringVal("made by script"));
    uint32_t toString = uint32_t(obj->FindMember("toString", true));
    struct Case {
        Asm::Label* body;
        const char* text;
        int32_t error;
    } cases[] = {{&thisTag, "made by script", 0}, {&nothing, "<null>", 0}, {&number, "", kErrCannotCast}};
    for (const Case& c : cases) {
        Val body;
        body.SetCode(CodePos{uint32_t(c.body->at), 0});
        obj->SetElement(toString, body);
        if (c.error) {
            EXPECT_EQ(CodeOf([&] { TextOf(self, &run.ex); }), c.error);
        } else {
            EXPECT_EQ(TextOf(self, &run.ex), c.text);
        }
        EXPECT_EQ(run.ex.stack.Count(), 0u);
        EXPECT_EQ(run.program.This(), run.scope);  // the caller's this-object is back
    }

    // The base "toString" of a plain object gives undefined: no text.
    auto* plain = new Counted();
    Val p;
    p.SetObject(plain);
    plain->Release();
    EXPECT_EQ(TextOf(p, &run.ex), "<null>");
    EXPECT_EQ(run.ex.stack.Count(), 0u);
}

}  // namespace
