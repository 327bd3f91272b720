// The formula wizard over a query combo of a window standing in for the
// search card's context panel, on the headless backend.
#include "SearchUiFixture.h"
#include "searchui/FormInputDialog.h"

namespace searchui_test {
namespace {

const char kWord[] = "\xED\xE0\xEB\xEE\xE3";  // налог

class FormInputDialogTest : public SearchUiTest {
protected:
    void SetUp() override {
        SearchUiTest::SetUp();
        host.Make(RECT{10, 10, 400, 120});
        caller.Create(RECT{10, 10, 300, 100}, host.handle);
        caller.SetText(kWord);
    }
    static FormInputDialog& Wizard() {
        auto* wizard = dynamic_cast<FormInputDialog*>(ModalDialog());
        if (!wizard) throw std::runtime_error("no wizard");
        return *wizard;
    }
    // Puts the caret (and a selection) into the wizard's query, then
    // presses an operator button.
    static void Press(int start, int length, int button) {
        FormInputDialog& wizard = Wizard();
        wizard.query.edit->SetFocus();
        wizard.query.edit->SetSel(start, length);
        ClickOn(GetDlgItem(wizard.handle, button));
    }
    static std::string Query() {
        char text[600] = "";
        Wizard().query.GetText(text, sizeof text);
        return text;
    }
    std::string CallerText() {
        char text[600] = "";
        caller.GetText(text, sizeof text);
        return text;
    }

    gui_test::Probe host{log, "host"};
    LTextCombo caller{&host, 7, 0};
};

TEST_F(FormInputDialogTest, OperatorsGoWhereTheCaretWas) {
    std::vector<std::string> seen;
    Script({[&] {
                EXPECT_EQ(TextOf(Wizard().handle), "Formula Wizard");
                EXPECT_EQ(Query(), kWord);
                Press(5, 0, 1705);  // "-N" after the word
            },
            [&] {
                seen.push_back(Query());
                Press(0, 5, 1701);  // the word selected: replaced by " & "
            },
            [&] {
                seen.push_back(Query());
                Press(0, 0, 1704);
            },
            [&] {
                seen.push_back(Query());
                ClickOn(GetDlgItem(Wizard().handle, IDOK));
            }});
    RunFormInputDialog(&caller);
    EXPECT_EQ(seen, (std::vector<std::string>{std::string(kWord) + " - ", " &  - ", " \\  &  - "}));
    EXPECT_EQ(CallerText(), " \\  &  - ");
    EXPECT_EQ(ModalDialog(), nullptr);
    EXPECT_EQ(GetFocus(), caller.edit->handle);
}

TEST_F(FormInputDialogTest, CancelLeavesTheCallerAlone) {
    Script({[&] { Press(5, 0, 1706); },
            [&] {
                EXPECT_EQ(Query(), std::string(kWord) + "*");
                ClickOn(GetDlgItem(Wizard().handle, IDCANCEL));
            }});
    RunFormInputDialog(&caller);
    EXPECT_EQ(CallerText(), kWord);
}

}  // namespace
}  // namespace searchui_test
