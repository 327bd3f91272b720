// Document windows shown through forms whose scripts the script host runs:
// a start script that refuses the document, and one whose variables and
// functions the window's form then has.
#include "DocWindowFixture.h"
#include "FormHost.h"
#include "ScriptDataBaseFixture.h"
#include "database/documents/DocCaches.h"
#include "docmodel/BinField.h"
#include "docmodel/Form.h"
#include "docmodel/FormHash.h"

namespace docwindows_test {
namespace {

class FormWindowsTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        RegisterFormScriptHost();
    }

    // A form of the area: its default panes, an automatic text calling
    // who() and the start script source.
    SharedDoc* FormWithScript(const std::string& source) {
        auto* form = new Doc(database.get());
        BuildDefaultForm(*form, kArea, nullptr);
        if (auto* screen = dynamic_cast<DocTextField*>(form->FindField(kTextFieldType, kFormScreen)))
            AddParagraph(*screen, "\\autotext S\n%who");
        const std::vector<uint8_t> code = scriptdb::Compile(source);
        auto* field = new BinField(kFormScript, 0);
        field->SetBytes(code.data(), uint32_t(code.size()));
        form->AddField(field);
        return new SharedDoc(form);
    }

    DocWindow* Show(uint32_t number, const std::string& source) {
        auto* doc = new ScreenDoc(database.get());
        doc->Read(number);
        doc->shared = FormWithScript(source);
        const size_t before = AllDocWindows().size();
        ShowScreenDocInWindow(1, doc, 0, nullptr, 0);
        Loop();
        return AllDocWindows().size() == before ? nullptr : AllDocWindows().front();
    }
};

TEST_F(FormWindowsTest, StartScriptsDecideAndInsertsCallTheFormsFunctions) {
    const uint32_t number = Store("Shown law");
    EXPECT_EQ(Show(number, "shown = 3; return false;"), nullptr);

    DocWindow* w = Show(number, "function who(d) { return 'By ' + d.Name; } shown = 7; return true;");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->form, nullptr);
    FormScriptValue shown;
    w->form->Program()->GetVariable("shown", shown);
    EXPECT_EQ(shown.intValue, 7);
    auto* made = dynamic_cast<DocTextField*>(w->Document()->FindField(kTextFieldType, 0xF000));
    ASSERT_NE(made, nullptr);
    ASSERT_GT(made->Count(), 0u);
    const std::vector<uint8_t> bytes = dynamic_cast<DocObjText*>(made->ObjectAt(0))->Bytes();
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("By Shown law"), std::string::npos);
}

}  // namespace
}  // namespace docwindows_test
