// The field objects of a "Document": values of every type, the change check
// and fields their document dropped.
#include <gtest/gtest.h>

#include "FontAttrObj.h"
#include "ScriptDocumentFixture.h"
#include "core/DocArray.h"
#include "database/fields/StringField.h"
#include "docmodel/BinField.h"

namespace {

using namespace scriptdoc;

// TestColor(), TestFont(): the value objects of a text part's fonts.
void TestColor(Executor& ex) {
    // The bytes are red, green and blue in that order, as the script reads them back.
    const uint8_t record[3] = {10, 20, 30};
    PushNew(ex, new ColorObj(record));
}
FuncGlobal colorGlobal("TestColor", TestColor);
// 0x05 sets bold and underline and leaves italic and strikeout clear.
void TestFont(Executor& ex) { PushNew(ex, new FontAttrObj(0x05)); }
FuncGlobal fontGlobal("TestFont", TestFont);

// Reaches field objects through d.Attr and d.Next and compares what their members answer or which
// error they raise. SaveRich provides the stored document that two of the tests open; the colours
// and font attributes need none and come from the two global functions above.
class FieldClassesTest : public ScriptDocumentTest {
protected:
    // A document with a field of every kind; answers its number.
    uint32_t SaveRich() {
        // Saved first, because the link and the array below need an existing number. It is kept in
        // a member for the cases to compare with, so SaveRich must run before their table is
        // built.
        other = SaveDoc("other");
        std::unique_ptr<Doc> made = NewDoc("first name");
        Doc& doc = *made;
        // A second field under the name attribute gives Next something to step to before it
        // answers null.
        doc.AddField(new StringField("second name", kName));
        doc.AddField(new NumberField("125", kNumber));
        // A zero date counts as no value: Attr(3) answers null for it, while Attr(3, false) still
        // hands out the DateField.
        doc.AddField(new DateField(kDate, 0));
        doc.AddField(new LinkField(kLink, other));
        // In a script the value reads as seven characters for each mark, in base 32: 1 becomes
        // 0000001 and 32 becomes 0000010, joined to 00000010000010.
        WordAnchor marks;
        marks.hashes[0] = 1;
        marks.hashes[1] = 32;
        doc.AddField(new MarkField(kMark, marks));
        DocArray set;
        set.Insert(other);
        doc.AddField(new ArrayField(set, kArray, nullptr));
        auto* file = new BinField(kBinary, 0);
        file->SetBytes("data", 4);
        file->SetFileName("a.txt");
        doc.AddField(file);
        return Store(doc);
    }
    uint32_t other = 0;
};

TEST_F(FieldClassesTest, ValuesOfEveryTypeAndTheChangeCheck) {
    OpenDocs();
    const std::string n = N(SaveRich());
    // These cases share d and its lock state, so their order matters. Before d.Lock() a value of
    // the right kind is refused with 658, but one of the wrong kind gives 7002 even then, so the
    // kind is checked first. A link refuses zero with 7002 although the document is locked.
    const struct {
        std::string source;
        std::string expected;
    } cases[] = {
        {"d = new Document(" + n + "); return d.Attr(3) == null;", "True"},
        {"return d.Attr(3, false).constructor + ' ' + d.Attr(3, false).Type;", "DateField 1"},
        {"f = d.Attr(1); g = d.Next(f); return f.Value + '/' + g.Value + '/' + (d.Next(g) == null);",
         "first name/second name/True"},
        {"f = d.Attr(2); return f.constructor + ' ' + f.Type + ' ' + f.Value;", "StringField 3 125"},
        {"return d.Attr(4).Value == " + N(other) + ";", "True"},
        {"d.Attr(4).Value = 5;", "error 658"},
        {"d.Attr(1).Value = new Object();", "error 7002"},
        {"d.Attr(1).Value = 'text';", "error 658"},
        {"d.Lock(); d.Attr(4).Value = 0;", "error 7002"},
        {"d.Attr(4).Value = 5; return d.Attr(4, false).Link;", "5"},
        {"return d.Attr(5).Value;", "00000010000010"},
        {"m = d.Attr(5); m.Value = '0000001'; return m.Value;", "0000001"},
        {"a = d.Attr(6).Value; return a.constructor + ' ' + a.Size + ' ' + (a.NumDocByOrder(0) == " + N(other) + ");",
         "List 1 True"},
        {"l = new List(); l.Add(7); l.Add(9); d.Attr(6).Value = l; return d.Attr(6).Value.Size;", "2"},
        {"d.Attr(6).Value = 3;", "error 7002"},
        {"d.Unlock(); b = d.Attr(7); return (b.Value == null) + ' ' + b.FileName;", "True a.txt"},
        {"b.FileName = 'b.pdf'; return b.FileName;", "b.pdf"},
        {"b.Attr = 1;", "error 7010"},
        {"s = b.Stream; b = null; d = null; return s.read(4);", "data"},
        {"return FromMarkCode('0000001') + ' ' + FromMarkCode('000000A') + ' ' + FromMarkCode('0000010');", "1 10 32"},
        {"d = new Document(" + n + "); return d.Attr(1).toString() + '|' + d.Attr(1).Foo;", "first name|"},
    };
    // After d.Unlock() the file name of the binary field can still be changed, unlike the values
    // above. The stream taken from it goes on reading once both b and d are null.
    for (const auto& c : cases) EXPECT_EQ(Text(c.source), c.expected) << c.source;
}

TEST_F(FieldClassesTest, AFieldItsDocumentDroppedIsNeverReachedAgain) {
    OpenDocs();
    const std::string n = N(SaveRich());
    // f is taken before the deletion, so it stands for a field the document no longer has. Its
    // members then answer null instead of raising an error.
    EXPECT_EQ(Text("d = new Document(" + n + "); d.Lock(); f = d.Attr(2); d.DeleteField(f);"
                   "return (f.Value == null) + ' ' + (f.Type == null) + ' ' + (d.Attr(2) == null);"),
              "True True True");
    // Assigning does raise an error, 7010, the code that unknown members such as c.alpha also
    // give.
    EXPECT_EQ(Text("f.Value = 'x';"), "error 7010");
    // With its document gone too, the object still answers without reaching it.
    EXPECT_EQ(Text("d.Unlock(); d = null; return f.toString();"), "");
}

TEST_F(FieldClassesTest, ColoursAndFontAttributesTakeOnlyTheirKinds) {
    OpenDocs();
    const struct {
        std::string source;
        std::string expected;
    } cases[] = {
        {"c = TestColor(); return c.red + ' ' + c.green + ' ' + c.blue;", "10 20 30"},
        {"c.red = 255; c.blue = 0; return c.red + ' ' + c.blue;", "255 0"},
        {"c.red = 256;", "error 7001"},
        {"c.green = -1;", "error 7001"},
        {"c.red = '7';", "error 7002"},
        {"c.alpha = 1;", "error 7010"},
        {"f = TestFont(); return f.bold + ' ' + f.italic + ' ' + f.underline + ' ' + f.strikeout;",
         "True False True False"},
        {"f.bold = false; f.strikeout = true; return f.bold + ' ' + f.strikeout;", "False True"},
        {"f.bold = 1;", "error 7002"},
    };
    // A colour part takes 0 to 255: 256 and -1 are numbers out of range and give 7001, while the
    // string '7' is the wrong kind and gives 7002, with no conversion. In the same way bold takes
    // a Boolean and refuses 1.
    for (const auto& c : cases) EXPECT_EQ(Text(c.source), c.expected) << c.source;
}

}  // namespace
