// The runs of the structure change and of the group change of an attribute
// over documents of the test volumes.
#include "AreaFieldMap.h"
#include "FieldOps.h"
#include "ListFixture.h"
#include "ListRuns.h"
#include "core/VirtualText.h"
#include "database/btree/BTreeLocks.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "testsupport/ChildProcess.h"

namespace list_test {
namespace {

// Adds two readers to the fixture: BodyOf for the body text and Current for a document as the
// database gives it. Current reads anew on each call, so a test sees what was stored and not what
// a run still had in memory.
class ListRunsTest : public ListTest {
protected:
    // The bytes of the paragraphs of the body, one line each.
    static std::string BodyOf(Doc& doc) {
        auto* body = dynamic_cast<DocTextField*>(doc.GetTextField(kBody, 0));
        if (!body) return "(no body)";
        std::string out;
        for (uint32_t i = 0; i < body->Count(); ++i)
            if (auto* p = dynamic_cast<DocObjText*>(body->ObjectAt(i))) {
                // Trailing blanks aside: a paragraph made here gains one
                // at every save.
                const std::vector<uint8_t> bytes = p->Bytes();
                std::string line(bytes.begin(), bytes.end());
                // The text of 13 characters ends at index 12, so erasing starts at 13. For a line
                // of blanks the search gives npos, which plus one is 0, and the whole line goes.
                line.erase(line.find_last_not_of(' ') + 1);
                out += line + "\n";
            }
        return out;
    }
    // Reads through the whole database, unlike CopyIn, which reads one chosen volume.
    std::unique_ptr<Doc> Current(uint32_t number) {
        auto doc = std::make_unique<Doc>(database.get());
        doc->Read(number);
        return doc;
    }
};

TEST_F(ListRunsTest, AConvertedDocumentCarriesItsMappedFields) {
    Open(false);
    Put({400, kOther, "target"});
    Put({401, kOther, "second"});
    // Link 400 is given twice so that the conversion has a repeat to drop. The heading and the
    // razdel link are there to be left behind, as the map does not name them.
    Put({300,
         kPlain,
         "act",
         {kRazdelB},
         {{kCites, 400}, {kCites, 401}, {kCites, 400}},
         {{kDay, MakePackedDate(2021, 3, 4)}},
         {{kHeading, "heading"}, {kCount, "12"}}});
    {
        // A document text in the body.
        Doc doc(database.get());
        doc.Read(300);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        // Put stored 300 without a body, so the text field has to come from this call.
        auto* body = dynamic_cast<DocTextField*>(doc.GetTextField(kBody, 1));
        ASSERT_NE(body, nullptr);
        auto* paragraph = new DocObjText(body, int32_t(body->Count()));
        body->InsertObject(paragraph, -1);
        // 13 is the length of the text without its terminating zero.
        paragraph->Text().Write("the body text", 13);
        doc.Store(nullptr);
        doc.EndSave();
    }
    // Taken before the conversion, as the body to compare with at the end.
    const std::string stored = BodyOf(*Current(300));
    EXPECT_EQ(stored, "the body text\n");
    // The first line names source area 10 and target area 20; each line after it pairs a source
    // attribute with a target one. So 3 12 carries kCites into kRefs, and 7 11 carries kCount into
    // kHeading, which is why the heading ends up as "12" and not "heading".
    AreaFieldMap map(kPlain, "[ 10 20 ]\n1 1\n3 12\n4 4\n6 6\n7 11\n");
    map.SelectTarget(kOther);
    Locks locks;
    std::vector<uint32_t> steps;
    // Packs both arguments of the progress call into one number. The single expected value 1
    // stands for one call with 0 and 1.
    ConvertDocsToArea(*database, Set({300}), map, locks, [&](uint32_t a, uint32_t n) { steps.push_back(a * 10 + n); });
    EXPECT_EQ(steps, std::vector<uint32_t>{1});
    auto converted = Current(300);
    EXPECT_EQ(converted->Number(), 300u);
    EXPECT_EQ(converted->Area(), kOther);
    EXPECT_EQ(Text(*converted, kName), "act");
    EXPECT_EQ(Text(*converted, kHeading), "12") << "the number, as text";
    EXPECT_EQ(Values(*converted, kLinkFieldType, kRefs), (std::vector<uint32_t>{400, 401})) << "a repeat once";
    EXPECT_EQ(Values(*converted, kDateFieldType, kDay), std::vector<uint32_t>{MakePackedDate(2021, 3, 4)});
    EXPECT_TRUE(Values(*converted, kLinkFieldType, kRazdel).empty()) << "unmapped";
    EXPECT_EQ(BodyOf(*converted), stored);
}

// Documents 300 (links 400), 301 (links 400 and 401, heading "a b"), 302
// (no link, date 2020-01-01) of area 10.
struct MassCase {
    // One group change and what it should leave in the three documents. An empty links, headings
    // or dates list means that the attribute is not compared; an empty list inside it means that
    // the document should have no value.
    const char* what;
    uint16_t attribute;
    MassKind kind;
    std::vector<uint32_t> values;
    std::string text;
    std::vector<std::vector<uint32_t>> links;  // per document, of attribute 3
    std::vector<std::string> headings;
    std::vector<std::vector<uint32_t>> dates;
};

TEST_F(ListRunsTest, GroupChangesOfLinksTextsAndDates) {
    const PackedDate d1 = MakePackedDate(2020, 1, 1), d2 = MakePackedDate(2022, 2, 2);
    // Replace also gives a value to a document that had none: 302 starts without links and ends
    // with 402. Adding a link appends even a repeated one, so 301 goes from 400, 401 to 400, 401,
    // 400. Deleting a text needs the whole text to match: "a b" goes, "x" stays.
    const std::vector<MassCase> cases = {
        {"replace one link", kCites, MassKind::kReplace, {402}, "", {{402}, {402}, {402}}, {}, {}},
        {"replace with several keeps each (mend)", kCites, MassKind::kReplace, {401, 402}, "",
         {{401, 402}, {401, 402}, {401, 402}}, {}, {}},
        {"add even when present", kCites, MassKind::kAdd, {400}, "", {{400, 400}, {400, 401, 400}, {400}}, {}, {}},
        {"delete a link", kCites, MassKind::kDelete, {400}, "", {{}, {401}, {}}, {}, {}},
        {"replace a text", kHeading, MassKind::kReplace, {}, "new", {}, {"new", "new", "new"}, {}},
        {"delete only the exact text", kHeading, MassKind::kDelete, {}, "a b", {}, {"x", "(none)", "(none)"}, {}},
        {"add a text", kHeading, MassKind::kAdd, {}, "z", {}, {"x", "a b", "z"}, {}},
        {"replace a date", kDay, MassKind::kReplace, {d2}, "", {}, {}, {{d2}, {d2}, {d2}}},
        {"delete a date", kDay, MassKind::kDelete, {d1}, "", {}, {}, {{}, {}, {}}},
    };
    for (const MassCase& c : cases) {
        // Each case starts from fresh volumes, so a change made by one case cannot reach the next.
        Open(false);
        Put({300, kPlain, "p", {}, {{kCites, 400}}, {}, {{kHeading, "x"}}});
        Put({301, kPlain, "q", {}, {{kCites, 400}, {kCites, 401}}, {}, {{kHeading, "a b"}}});
        Put({302, kPlain, "r", {}, {}, {{kDay, d1}}});
        DocArray values;
        for (uint32_t v : c.values) values.Insert(v);
        std::vector<int32_t> errors;
        ApplyMassFieldOperation(*database, Set({300, 301, 302}), c.attribute, c.kind, values, c.text,
                                [&](const Error& e) { errors.push_back(e.Code()); }, nullptr);
        EXPECT_TRUE(errors.empty()) << c.what;
        for (size_t i = 0; i < 3; ++i) {
            auto doc = Current(uint32_t(300 + i));
            if (!c.links.empty()) { EXPECT_EQ(Values(*doc, kLinkFieldType, kCites), c.links[i]) << c.what << i; }
            // Text returns a single field, so a second heading in the same document would not show
            // here.
            if (!c.headings.empty()) { EXPECT_EQ(Text(*doc, kHeading), c.headings[i]) << c.what << i; }
            if (!c.dates.empty()) { EXPECT_EQ(Values(*doc, kDateFieldType, kDay), c.dates[i]) << c.what << i; }
        }
        // The database has to close its files before they are removed, and they must be gone
        // before the next Open makes volumes under the same names. TearDown accepts the empty
        // pointer left by the last case.
        database.reset();
        SetMainKeyFactory(nullptr);
        for (const char* name : {"a.db4", "b.db4", "c.db4"}) std::remove(Path(name).c_str());
    }
}

TEST_F(ListRunsTest, ADocumentHeldElsewhereGivesOneErrorAndTheRunGoesOn) {
    Open(false);
    for (uint32_t n : {300u, 301u, 302u}) Put({n, kPlain, "p"});
    // The child process holds the document lock of 301 on volume a, where Put stores by default.
    ChildProcess other(folder, Path("a.db4"), kDocumentLock | 301, 1);
    ASSERT_TRUE(other.Ready());
    std::vector<int32_t> errors;
    // A text operation takes its value from the text argument, so the set of values stays empty.
    DocArray none;
    ApplyMassFieldOperation(*database, Set({300, 301, 302}), kHeading, MassKind::kAdd, none, "t",
                            [&](const Error& e) { errors.push_back(e.Code()); }, nullptr);
    // Comparing the whole list proves both the code and that 300 and 302 reported nothing.
    EXPECT_EQ(errors, std::vector<int32_t>{610});
    EXPECT_EQ(Text(*Current(300), kHeading), "t");
    EXPECT_EQ(Text(*Current(301), kHeading), "(none)");
    EXPECT_EQ(Text(*Current(302), kHeading), "t");
}

TEST_F(ListRunsTest, FieldOperationsOnOneDocument) {
    Open(false);
    // This document is never saved; the operations work on its fields in memory.
    Doc doc(database.get());
    doc.SetArea(kPlain);
    // The result tells whether the document changed: 1 for a new text, 0 when the same text is set
    // again.
    EXPECT_EQ(SetFieldText(doc, kHeading, "a"), 1);
    EXPECT_EQ(SetFieldText(doc, kHeading, "a"), 0);
    EXPECT_EQ(SetFieldText(doc, 77, "a"), 0) << "an attribute the structure lacks";
    const std::string longText(300, 'y');
    EXPECT_EQ(SetFieldTextTruncated(doc, kHeading, longText.c_str()), 1);
    // 252 characters and three dots make 255, cut down from 300.
    EXPECT_EQ(Text(doc, kHeading), std::string(252, 'y') + "...");
    EXPECT_EQ(AddFieldValueIfAbsent(doc, kCites, 5), 1);
    EXPECT_EQ(AddFieldValueIfAbsent(doc, kCites, 5), 0);
    EXPECT_EQ(SetFieldValue(doc, kDay, 0), 0) << "a new field with the value already";
    EXPECT_EQ(RemoveAttributeFields(doc, kDay), 0);
    // kHeading is a string attribute, so adding a numeric value to it raises an error.
    EXPECT_EQ(CodeOf([&] { AddFieldValue(doc, kHeading, 3); }), 612);
}

}  // namespace
}  // namespace list_test
