// The "TextField" parts: reading them by index, the insertion members and
// the part objects, which must not reach a part removed meanwhile.
#include <gtest/gtest.h>

#include "ScriptDocumentFixture.h"
#include "script/DocumentRunner.h"
#include "scriptlib/DocumentLibrary.h"

namespace {

using namespace scriptdoc;

// Runs short scripts against a stored three-paragraph document and compares the text they return,
// then calls the library's native makers directly. A script gets the field with d.Attr(8) and
// edits its parts in memory. None of these scripts writes the document back, so the next one
// starts again from "one", "two", "three".
class TextFieldPartsTest : public ScriptDocumentTest {};

TEST_F(TextFieldPartsTest, PartsInsertRemoveAndObjectsOfRemovedParts) {
    OpenDocs();
    std::unique_ptr<Doc> doc = NewDoc("parts");
    for (const char* text : {"one", "two", "three"}) AddParagraph(*doc, kBody, text);
    const std::string n = N(Store(*doc));
    // This prefix makes a new Document object per case, which keeps indexes such as t[4]
    // predictable whatever an earlier case removed.
    const std::string open = "d = new Document(" + n + "); t = d.Attr(8); ";
    const struct {
        std::string source, expected;
    } cases[] = {
        {"return t.Type + ' ' + t.Attr + ' ' + t.TextLength() + ' ' + t[0].Type + ' ' + t[2].Index + ' ' + t[3];",
         "4 8 14 1 2 "},
        {"return t.InsertText(-1).Index + ' ' + t.InsertText().Index + ' ' + t.InsertText(1000).Index;", "3 4 5"},
        {"t.InsertText(); t.InsertText(); t.InsertText(); return t.InsertHeader(0).Type + ' ' + t[0].Type;", "5 5"},
        {"return t.Remove(1, 10) + ' ' + t.Remove(5) + ' ' + t[0].Index;", "2 0 0"},
        {"t.Remove();", "error 7020"},
        {"s = ''; for (k in t) s = s + k; return s;", "012"},
        // A part object outlives the part it stood for.
        {"p = t[1]; q = p.Owner; t.Remove(1); return p.Index + ' ' + p.Type + ' ' + (q == t);", "-1  True"},
        {"t[0].Type = 3;", "error 7010"},
        {"e = new Document(" + n + "); u = e.Attr(8); x = t.Insert(u, 1);"
         "return x.Index + ' ' + t[4].Text.readLine() + ' ' + t.Insert(u[2]).Index + ' ' + t.Insert().Type + ' ' + t.Insert(5, 0).Index;",
         "1 two  6 1 0"},
        {"p = t[0]; t.Remove(0); t.Insert(p);", "error 7002"},
        {"t.extra = 5; function g(k) { return this.Attr + k + this.extra; } t.f = g; return t.f(1) + ' ' + t.Preformat;",
         "14 False"},
        {"t.Preformat = true; return t.Preformat;", "True"},
        {"t.Preformat = 'x';", "error 7002"},
        {"t.TextLength = 1;", "error 7010"},
    };
    // TextLength is 14 because the words take 3 + 5 + 3 characters and a closing blank is counted
    // per paragraph. Inserting field u at 1 gives one, one, two, three, two, three, so t[4] reads
    // "two " and the next part appended gets index 6.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

TEST_F(TextFieldPartsTest, ApplicationHooksMakeFieldsAndParts) {
    // Both makers are expected to be set once this has run, even before OpenDocs.
    InitDocumentLibrary();
    const DocumentLibraryHooks& hooks = GetDocumentLibraryHooks();
    ASSERT_NE(hooks.makeTextField, nullptr);
    ASSERT_NE(hooks.makePart, nullptr);
    OpenDocs();
    std::unique_ptr<Doc> doc = NewDoc("hooks");
    AddParagraph(*doc, kBody, "text");
    auto* body = static_cast<DocTextField*>(doc->GetTextField(kBody, 1));
    ValObj* field = hooks.makeTextField(*body, nullptr);
    ValObj* part = hooks.makePart(field, 0);
    ASSERT_NE(part, nullptr);
    // The body has one paragraph, so index 1 is just past the end and gives null instead of an
    // error.
    EXPECT_EQ(hooks.makePart(field, 1), nullptr);
    part->Release();
    field->Release();
}

}  // namespace
