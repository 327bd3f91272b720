// Help over a volume of help topics (area 1100) in two languages with a word
// index, the viewer's modal runs driven by a script of steps, and a shell
// that records the errors it is asked to show.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "ShellFixture.h"
#include "core/SysStyles.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBase.h"
#include "database/app/Update.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "search/SearchEngine.h"
#include "shell/Help.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"

namespace shell_test {

// Gives the help tests a small help database and a way to drive modal viewers without a user.
// SetUp builds the volume, stores five topics through Topic and installs the database and
// HelpShell globally; TearDown takes them out again. A test queues steps with Script before a call
// that runs a modal loop, and the idle hook runs them inside that loop. Viewer finds the open
// viewer, Record notes its document and closes it, and HelpShell keeps the errors for checking
// afterwards.
class HelpShell : public ShellServices {
public:
    void ShowError(const Error& error) override {
        errors.push_back(error.Code());
        char text[512];
        texts.push_back(Error::GetText(error, text, sizeof text));
    }
    // The :: is needed: an unqualified name would find this member and call itself without end.
    void ContextHelp(HWND window, POINT point) override { ::ContextHelp(window, point); }
    void ShowHelpTopic(int topic) override { ::ShowHelpTopic(topic); }
    int ConfigMode() override { return config; }
    std::vector<int> errors;
    std::vector<std::string> texts;
    int config = 0;
};

class HelpTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        RegisterSearchEngine();
        RegisterWordIndex();
        RegisterScreenFieldTypes();
        RegisterScrObjList();
        SetShellServices(&shell);
        language = unsigned(GetLanguageId());
        const std::string path = folder.SystemPath("help.db4");
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(1, new DefNumField("Name", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kHelpTextField, new DefNumField("Text", kTextFieldType, 0));
        fields->AddAttribute(kHelpTopicField, new DefNumField("Topic", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kHelpLanguageField, new DefNumField("Language", kStringFieldType, 0));
        structure->AddArea(kHelpArea, fields);
        // These pairs match the two fields flagged kIndexed above; the 2 passed below is their
        // count.
        const IndexedAttribute indexed[] = {{kHelpArea, 1}, {kHelpArea, kHelpTopicField}};
        MakeVolumeFile(path, structure, indexed, 2);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        contents = Topic(1, language, "Contents", "CONTENTS OF THE HELP");
        mainWindow = Topic(62, language, "Main window", "THE MAIN WINDOW HOLDS THE DOCUMENT WINDOWS");
        otherOnly = Topic(7, language + 1, "Only elsewhere", "A TOPIC IN ANOTHER LANGUAGE");
        // Stored before our own topic 8, so a lookup that took the first match would show the
        // wrong language.
        otherFirst = Topic(8, language + 1, "Other eight", "EIGHT IN ANOTHER LANGUAGE");
        ownEight = Topic(8, language, "Own eight", "EIGHT IN OUR LANGUAGE");
        FlushDocUpdates();
        HelpHistory().Clear();
        // With helpAttached 0 help reports 1764; with helpFlagged 1 a missing topic is not
        // reported.
        dbaseStyles.helpAttached = 1;
        dbaseStyles.helpFlagged = 0;
    }
    void TearDown() override {
        // The hook goes first because its steps refer to variables of the finished test.
        headless::SetIdleHook(nullptr);
        HelpHistory().Clear();
        dbaseStyles.helpAttached = dbaseStyles.helpFlagged = 0;
        SetShellServices(nullptr);
        SetAppDataBase(nullptr);
        database.reset();
        UpdList::Instance().Free();
        SetWordIndexFactory(nullptr);
        SetMainKeyFactory(nullptr);
        ShellTest::TearDown();
    }

    // Returns the document number, which the tests compare with, not the topic number. The text
    // field passes to the document with release, and the number is read after the save.
    uint32_t Topic(unsigned topic, unsigned lang, const char* name, const char* text) {
        Doc doc(database.get());
        doc.SetArea(kHelpArea);
        doc.SetStringField(1, name);
        doc.SetStringField(kHelpTopicField, std::to_string(topic).c_str());
        doc.SetStringField(kHelpLanguageField, std::to_string(lang).c_str());
        auto field = std::make_unique<DocTextField>(kHelpTextField);
        auto* paragraph = new DocObjText(field.get(), 0);
        field->InsertObject(paragraph, -1);
        paragraph->Text().Write(text, uint32_t(std::strlen(text)));
        doc.AddField(field.release());
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // The steps run one each time the modal runs wait for input.
    void Script(std::vector<std::function<void()>> steps) {
        // The hook outlives this call, so it shares ownership of the steps and the index.
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<size_t>(0);
        headless::SetIdleHook([shared, next] {
            // The index moves on before the step runs, so a step that starts a modal run of its
            // own gets the next step, not itself again.
            if (*next < shared->size()) {
                (*shared)[(*next)++]();
                return true;
            }
            // The steps are used up and a dialog is still open: fail and close it instead of
            // hanging.
            if (Window* modal = ModalDialog(); modal && modal->handle) {
                ADD_FAILURE() << "a modal run waits for input";
                ::DestroyWindow(modal->handle);
                return true;
            }
            return false;
        });
    }
    static HelpDlg* Viewer() { return dynamic_cast<HelpDlg*>(ModalDialog()); }
    // The number of the topic the open viewer shows (0 none), then it closes.
    std::function<void()> Record(uint32_t* shown) {
        // The close is posted, so the step returns before the viewer goes. The variable behind
        // shown must outlive the script.
        return [shown] {
            HelpDlg* v = Viewer();
            *shown = v && v->Document() ? v->Document()->Number() : 0;
            if (v) PostMessageA(v->handle, WM_CLOSE, 0, 0);
        };
    }

    HelpShell shell;
    std::unique_ptr<myDataBase> database;
    unsigned language = 0;
    uint32_t contents = 0, mainWindow = 0, otherOnly = 0, otherFirst = 0, ownEight = 0;
};

}  // namespace shell_test
