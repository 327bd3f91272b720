// The form document a window shows its document through, and the form's
// variables, in the window's state record: back from the saved desktop and
// from the history. A test host stands in for the script programs: its
// variables are the this-object members it is given.
#include <map>
#include <memory>
#include <string>

#include "DocWindowFixture.h"
#include "core/Saved.h"
#include "database/documents/DocCaches.h"
#include "docmodel/Form.h"
#include "docmodel/FormHash.h"
#include "docmodel/FormScript.h"

namespace docwindows_test {
namespace {

// A value held by MapProgram: the number counts when isInt is set, otherwise the text. With
// hasText false it is listed as undefined.
struct Variable {
    bool isInt = false;
    int32_t number = 0;
    bool hasText = true;  // false: a value that gives no text
    std::string text;
};

// Keeps this-object members in a map and runs no script: the calls and variable functions are
// inert, and RunStartScript just reports 1. Only the member setters, ThisHasMember and
// ListVariables matter to the tests.
class MapProgram final : public FormProgram {
public:
    void SetThis(FormDocValue*) override {}
    int CallByName(const char*, FormScriptValue*) override { return 0; }
    int CallTextFunction(const char*, DocTextField&, const char*, FormScriptValue&) override { return 0; }
    int CallListFunction(const char*, FormScriptValue&) override { return 0; }
    void GetVariable(const char*, FormScriptValue&) override {}
    void ClearVariable(const char*) override {}
    void SetVariableInt(const char*, int32_t) override {}
    bool ThisHasMember(const char* name) override { return variables.count(name) != 0; }
    void GetThisMember(const char*, FormScriptValue&) override {}
    // Replaces the whole Variable, so its type is that of the last setter called. That lets a test
    // see whether an integer came back as an integer or as text.
    void SetThisMemberInt(const char* name, int32_t value) override { variables[name] = Variable{true, value, true, ""}; }
    void SetThisMemberText(const char* name, const char* text) override {
        variables[name] = Variable{false, 0, true, text};
    }
    int CopyFromPrevious(ValObj*, const char*, bool) override { return 0; }
    void SetPrevious(ValObj*) override {}
    void SetStartScript(Stream&, uint32_t, DataBase*, uint16_t) override {}
    int RunStartScript(FormErrorCallback, void*, DocObjOwner*, Executor*) override { return 1; }
    void ListVariables(const std::function<void(const char*, const FormScriptValue&)>& each) override {
        for (const auto& [name, v] : variables) {
            FormScriptValue value;
            value.defined = v.hasText;
            value.isInt = v.isInt;
            value.intValue = v.number;
            // An integer is listed with its decimal text as well, -7 also as "-7", so only isInt
            // tells it from a text variable.
            value.text = v.isInt ? std::to_string(v.number) : v.text;
            each(name.c_str(), value);
        }
    }
    std::map<std::string, Variable> variables;
};

// Installs itself as the script host for its lifetime and then puts the former host back. Every
// program it makes starts with an empty map, so variables found in a reopened window must have
// come from the state record.
class MapHost final : public FormScriptHost {
public:
    MapHost() { old = SetFormScriptHost(this); }
    ~MapHost() override { SetFormScriptHost(old); }
    std::unique_ptr<FormProgram> NewProgram(FormDocValue*, RunContext*) override {
        return std::make_unique<MapProgram>();
    }
    FormScriptHost* old = nullptr;
};

// Null when there is no window, no form or a program of another class, so callers check before
// using it.
MapProgram* ProgramOf(DocWindow* w) {
    return w && w->form ? dynamic_cast<MapProgram*>(w->form->Program()) : nullptr;
}

class FormStateTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        // Done before any test runs, as Restore rebuilds a window from its saved kind.
        RegisterDocWindowRestorer();
    }
    // A form document for the area, kept in the volume under the area's own
    // fields (its screen template is text field 4).
    uint32_t StoreForm() {
        Doc form(database.get());
        BuildDefaultForm(form, kArea, nullptr);
        // The form is filed under kArea itself, so the link field naming its areas is taken out
        // before the area is set.
        if (TavrixField* areas = form.FindField(kLinkFieldType, kFormAreas)) form.RemoveField(areas);
        form.SetArea(kArea);
        // Starts the save from number 0; the number returned is read only after the save.
        form.SetNumber(0);
        form.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        form.Store(nullptr);
        form.EndSave();
        return form.Number();
    }
    // Shows doc through the form document of number formNumber, with an
    // integer, a text and a variable without a text.
    DocWindow* ShowThroughForm(ScreenDoc* doc, uint32_t formNumber) {
        auto* form = new Doc(database.get());
        form->Read(formNumber);
        // Set before the window is made, since the window takes its form from the document. The
        // new Doc is handed to SharedDoc, and nothing here deletes it.
        doc->shared = new SharedDoc(form);
        ShowScreenDocInWindow(1, doc, 0, nullptr, 0);
        Loop();
        DocWindow* w = AllDocWindows().front();
        MapProgram* program = ProgramOf(w);
        if (!program) return nullptr;
        // One variable of each sort: a negative integer, a text of bytes above 0x7F that must come
        // back unchanged, and one with no text, which must not come back.
        program->variables["count"] = Variable{true, -7, true, ""};
        program->variables["note"] = Variable{false, 0, true, "\xEF\xF0\xE8\xE2\xE5\xF2"};
        program->variables["opaque"] = Variable{false, 0, false, ""};
        return w;
    }
    // The ASSERTs leave only this helper, not the calling test; how names the case in each
    // message.
    void ExpectSameFormAndVariables(DocWindow* back, uint32_t formNumber, const char* how) {
        ASSERT_NE(back, nullptr) << how;
        ASSERT_NE(back->Document(), nullptr) << how;
        ASSERT_NE(back->Document()->shared, nullptr) << how;
        // One reference belongs to the document and a second to the window's form when it has one;
        // a higher count would mean a reference left over.
        EXPECT_EQ(back->Document()->shared->References(), back->form ? 2 : 1) << how;
        EXPECT_EQ(back->Document()->shared->Get()->Number(), formNumber) << how;
        EXPECT_EQ(back->form->FormDocument(), back->Document()->shared) << how;
        MapProgram* program = ProgramOf(back);
        ASSERT_NE(program, nullptr) << how;
        // Two of the three: "opaque" has no text to save. The count is taken before the lookups
        // below, because operator[] would add a missing name and hide the loss.
        EXPECT_EQ(program->variables.size(), 2u) << how;
        EXPECT_TRUE(program->variables["count"].isInt) << how;
        EXPECT_EQ(program->variables["count"].number, -7) << how;
        EXPECT_FALSE(program->variables["note"].isInt) << how;
        EXPECT_EQ(program->variables["note"].text, "\xEF\xF0\xE8\xE2\xE5\xF2") << how;
    }
    // Sends the window through its state record as the saved desktop does. w stays open beside the
    // copy; the result is null if no DocWindow was made.
    DocWindow* Restore(DocWindow* w) {
        VirtualText s;
        w->SaveState(s);
        // Writing leaves the position at the end, and the record is read from its start.
        s.Seek(0);
        Window* made = CreateCfgWindow(nullptr, DocWindow::kSavedKind, &s);
        Loop();
        return dynamic_cast<DocWindow*>(made);
    }

    MapHost host;
};

TEST_F(FormStateTest, TheFormDocumentAndTheVariablesComeBackFromTheDesktopAndTheHistory) {
    const uint32_t formNumber = StoreForm();
    const uint32_t stored = Store("Law shown through a form");
    struct Case {
        const char* how;
        // False: the document exists only in memory, so there is no stored copy to read it back
        // from.
        bool hasVolume;
    } cases[] = {{"a stored document", true}, {"a new document", false}};
    for (const Case& c : cases) {
        auto* doc = new ScreenDoc(database.get());
        if (c.hasVolume) {
            doc->Read(stored);
        } else {
            doc->SetArea(kArea);
            auto* text = new SDocTextField(kMainText);
            doc->AddField(text);
            AddTextParagraph(*text, "Not stored yet.");
            // Clears the modified mark that building the text may have set, so the document counts
            // as unchanged.
            doc->ResetModified();
        }
        DocWindow* w = ShowThroughForm(doc, formNumber);
        ASSERT_NE(w, nullptr) << c.how;
        DocWindow* restored = Restore(w);
        ExpectSameFormAndVariables(restored, formNumber, c.how);

        // The history entry of the window, opened in a new window (w is not
        // the active window here, so the new one is found by being new).
        w->PushHistory(0, w->form.get(), nullptr);
        // The second argument, 1, asks for a new window, so w keeps its document and three windows
        // are open for the search below.
        ASSERT_EQ(w->GoBack(w->NewestEntry(), 1, 0), 1) << c.how;
        Loop();
        DocWindow* opened = nullptr;
        for (DocWindow* open : AllDocWindows())
            if (open != w && open != restored) opened = open;
        ExpectSameFormAndVariables(opened, formNumber, c.how);
        // Each case starts with no windows; one left from the case before would be mistaken for
        // the newly opened one.
        DestroyDocWindowsUnasked();
        Loop();
        DeleteQueuedWindows();
    }
}

TEST_F(FormStateTest, AFormDocumentThatIsGoneIsDroppedAndTheWindowStillComesBack) {
    const uint32_t formNumber = StoreForm();
    auto* doc = new ScreenDoc(database.get());
    doc->Read(Store("Law"));
    DocWindow* w = ShowThroughForm(doc, formNumber);
    ASSERT_NE(w, nullptr);
    // Deleted only after the window is up, so the state record is written by a window whose form
    // document can no longer be read.
    DeleteDocument(formNumber, database.get(), nullptr, nullptr, 1);
    DocWindow* back = Restore(w);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->Document(), nullptr);
    // The missing form costs only the shared form document; the window and its own document must
    // still be there.
    EXPECT_EQ(back->Document()->shared, nullptr);
}

}  // namespace
}  // namespace docwindows_test
