// Built-in documents of the language library, the compilation of script
// panes into program fields, and list lines written through the forms.
#include "ListFixture.h"
#include "admin/BuiltinDocs.h"
#include "database/app/AppDataBase.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/FormHash.h"
#include "output/RtfReader.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"

namespace list_test {
namespace {

// Number of the text field the script panes edit. The compiled program is looked for in a BinField
// with this same field number and this same kind.
constexpr uint16_t kPane = 7;

class BuiltinDocsTest : public ListTest {
protected:
    static void SetUpTestSuite() {
        ListTest::SetUpTestSuite();
        RegisterRtfReader();
    }
    void SetUp() override {
        ListTest::SetUp();
        RegisterBuiltinDocuments();
    }
    // The list line writer is global, so it is cleared here and does not outlive the test that
    // used it.
    void TearDown() override {
        SetListLineWriter(nullptr);
        ListTest::TearDown();
    }
    // Returns 0 when the document has no area link field, so a missing link shows up as a wrong
    // number and not as a crash.
    static uint32_t AreaLink(Doc& doc) {
        TavrixField* link = doc.FindField(kLinkFieldType, builtin_docs::kAreaLink);
        return link ? link->GetValue() : 0;
    }
    // A document with a script pane over text field 7 holding source.
    struct ScriptPane {
        // The text goes into a single paragraph, so offsets reported by the compiler can be
        // compared with positions in source.
        explicit ScriptPane(const std::string& source) : field(new SDocTextField(kPane)), doc() {
            auto* paragraph = new DocObjText(field, 0);
            field->InsertObject(paragraph, -1);
            paragraph->Text().Write(source.data(), uint32_t(source.size()));
            doc.AddField(field);
            pane = std::make_unique<Viewer>(nullptr, &doc, field, nullptr);
            // View kind 2 marks a script pane; the last part of the compile test sets 0 and
            // expects no compilation.
            pane->viewKind = 2;
        }
        // Members are destroyed in reverse order: the viewer goes first, while the document and
        // the field it was given still exist.
        SDocTextField* field;
        ScreenDoc doc;
        std::unique_ptr<Viewer> pane;
    };
    // Counts the program fields with this field number, whatever their kind. The && yields 0 or 1,
    // which is added to n.
    static int Programs(TavrixFields& fields, uint16_t number) {
        int n = 0;
        for (TavrixField* f = fields.FirstField(); f; f = fields.NextField(f))
            n += f->TypeCode() == kBinFieldType && f->FieldNumber() == number;
        return n;
    }
};

TEST_F(BuiltinDocsTest, ABuiltinDocumentBecomesTheDefaultFormOfItsArea) {
    Doc scripts;
    // Built-in numbers are offset by 1900000000 and area links by 65536: 1010 gives document
    // 1900001010 and link 1010 + 65536 = 66546.
    ASSERT_EQ(LoadBuiltinDocument(&scripts, 1010), 1);
    EXPECT_EQ(scripts.Number(), 1900001010u);
    EXPECT_EQ(AreaLink(scripts), 66546u);
    EXPECT_EQ(Text(scripts, 1), "\xD1\xEA\xF0\xE8\xEF\xF2\xFB" /* Скрипты */);

    Doc missing;
    missing.SetNumber(77);
    EXPECT_EQ(LoadBuiltinDocument(&missing, 4242), 0);
    EXPECT_EQ(missing.Number(), 77u) << "the number stays";

    // Through the application's database, as the forms ask for it.
    myDataBase app;
    Doc form(&app);
    BuildDefaultForm(form, 1002, nullptr);
    EXPECT_EQ(form.Number(), 1900001002u);
    EXPECT_EQ(AreaLink(form), 1002u + 65536u);
    EXPECT_EQ(Text(form, 1), "\xD4\xEE\xF0\xEC\xFB" /* Формы */) << "the built-in form, not a generated one";
}

TEST_F(BuiltinDocsTest, AScriptPaneCompilesIntoItsProgramFieldAndAnErrorLeavesNone) {
    ScriptPane good("var x = 1 + 2;");
    // The first argument is the field number, the second the text field the program belongs to.
    // Compiling takes this field out of the document, so stale is not used afterwards.
    auto* stale = new BinField(builtin_docs::kOldProgramField, kPane);
    good.doc.AddField(stale);
    good.doc.AddField(new BinField(builtin_docs::kOldProgramField, 3));  // another text's
    int from = -1, to = -1;
    EXPECT_EQ(CompilePaneText(good.doc, good.pane.get(), &from, &to), 0);
    auto* program = dynamic_cast<BinField*>(good.doc.FindField(kBinFieldType, kPane));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->Kind(), kPane);
    EXPECT_GT(program->Bytes().Size(), 0u);
    EXPECT_EQ(Programs(good.doc, builtin_docs::kOldProgramField), 1) << "only the old program of this text goes";

    // The expression is missing: the semicolon is at offset 8, so the reported range is 8 to 9
    // with the end exclusive. Both program fields are put in beforehand to show that a failed
    // compile removes the new kind and the old kind alike.
    ScriptPane bad("var x = ;");
    bad.doc.AddField(new BinField(kPane, kPane));
    bad.doc.AddField(new BinField(builtin_docs::kOldProgramField, kPane));
    const int code = CompilePaneText(bad.doc, bad.pane.get(), &from, &to);
    EXPECT_GE(code, 7000);
    EXPECT_LE(code, 7099);
    EXPECT_EQ(from, 8) << "the token the compiler stopped at";
    EXPECT_EQ(to, 9);
    EXPECT_EQ(Programs(bad.doc, kPane) + Programs(bad.doc, builtin_docs::kOldProgramField), 0);

    // The same faulty source, but 0 comes back because the view kind is not that of a script pane.
    ScriptPane text("var x = ;");
    text.pane->viewKind = 0;
    EXPECT_EQ(CompilePaneText(text.doc, text.pane.get(), &from, &to), 0) << "only script panes compile";
}

TEST_F(BuiltinDocsTest, ListLinesComeThroughTheDocumentsForm) {
    Open(false);
    Put({300, kPlain, "list line"});
    Doc doc(database.get());
    doc.Read(300);
    std::string line;
    // The line is searched and not compared whole, so the form may put other text around the name.
    EXPECT_EQ(RunFormWithDoc(doc, line, 0), 1);
    EXPECT_NE(line.find("list line"), std::string::npos) << line;
    EXPECT_EQ(CurrentListLineWriter(), &RunFormWithDoc);
}

}  // namespace
}  // namespace list_test
