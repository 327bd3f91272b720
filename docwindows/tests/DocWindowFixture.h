// Verbs for document-window tests on the headless backend: a frame that the
// shell reports as the main window and that records the errors shown and the
// status-bar gauge, a database of one volume whose area 10 has two text
// attributes (so its default form makes two panes) and documents in it, and
// answers to the save question given by the idle hook.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "ViewerFixture.h"
#include "database/app/AppDataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "gui/MDIframe.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/headless.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "testsupport/ModalAnswers.h"
#include "shell/Mdi.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace docwindows_test {

namespace headless = platform::headless;

constexpr uint16_t kArea = 10;
constexpr uint16_t kMainText = 4, kAnnex = 5;

class Frame : public MDIframe {
public:
    Frame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE) {}
};

class RecordingShell : public ShellServices {
public:
    MDIframe* MainWindow() override { return frame; }
    void ShowError(const Error& e) override { errors.push_back(e.Code()); }
    void StartGauge(const char* text, int, int) override { gauges.push_back(text ? text : ""); }
    void EndGauge() override { gaugeEnds++; }
    MDIframe* frame = nullptr;
    std::vector<int> errors;
    std::vector<std::string> gauges;
    int gaugeEnds = 0;
};

inline void AddTextParagraph(DocTextField& field, const std::string& text) {
    auto* p = new DocObjText(&field, int32_t(field.Count()));
    field.InsertObject(p, -1);
    StringsUser& t = p->Text();
    t.Seek(t.Length());
    t.Write(text.data(), uint32_t(text.size()));
}

// A table of bordered cells of the given widths (table units), one
// paragraph each.
inline void AddTable(DocTextField& text, const std::vector<std::vector<std::string>>& rows,
                     const std::vector<uint16_t>& widths) {
    auto* table = new DocObjTable(&text);
    text.InsertObject(table, -1);
    for (const auto& row : rows) {
        auto made = std::make_unique<TableRow>();
        made->gap = 2;
        made->cells.Grow(uint32_t(row.size()));
        for (uint32_t k = 0; k < row.size(); k++) made->cells[k] = TableCell{widths[k % widths.size()], 1, kAllBorders};
        table->Rows().InsertRow(made.release(), -1);
        for (const std::string& cell : row) {
            auto* p = new DocObjText(table, int32_t(table->Count()));
            table->InsertObject(p, -1);
            StringsUser& t = p->Text();
            t.Seek(t.Length());
            t.Write(cell.data(), uint32_t(cell.size()));
        }
    }
}

// A 2 x 3 table: a heading row and a row of an article's terms.
inline void AddTermsTable(DocTextField& text) {
    AddTable(text,
             {{"\xd1\xf2\xe0\xf2\xfc\xff", "\xd1\xf0\xee\xea", "\xc8\xe7\xec\xe5\xed\xe5\xed\xe8\xe5"},  // Статья Срок Изменение
              {"1", "30 \xe4\xed\xe5\xe9", "\xed\xe5\xf2"}},  // 1 | 30 дней | нет
             {96, 96, 160});
}

class DocWindowTest : public ::testing::Test, public ModalAnswers {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }

    void SetUp() override {
        headless::Reset();
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
        RegisterScreenFieldTypes();
        platform::gdi::SetTestFont(true);
        styles = std::make_unique<viewer_test::SavedDisplayStyles>();
        viewer_test::SetTestStyles();
        TheLinkTarget() = LinkTarget{};
        // A test that maximised a child leaves the kept state behind.
        ChildrenMaximised() = 0;
        frame.Create(RECT{0, 0, 900, 700}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        headless::SetIdleHook([this] { return Answer(); });
        MakeDatabase();
    }
    void TearDown() override {
        DestroyDocWindowsUnasked();
        Loop();
        DeleteQueuedWindows();
        if (frame.handle) frame.DestroyWindow();
        SetShellServices(nullptr);
        SetAppDataBase(nullptr);
        database.reset();
        SetMainKeyFactory(nullptr);
        SetModalDialog(nullptr);
        headless::SetIdleHook(nullptr);
        ChildrenMaximised() = 0;
        platform::gdi::SetTestFont(false);
        if (styles) styles->Restore();
        headless::Reset();
    }

    static void Loop() {
        for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
    }

    void MakeDatabase() {
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
        fields->AddAttribute(kMainText, new DefNumField("Text", kTextFieldType, 0));
        fields->AddAttribute(kAnnex, new DefNumField("Annex", kTextFieldType, 0));
        structure->AddArea(kArea, fields);
        auto* folders = new DefFields;
        folders->AddAttribute(kMainText, new DefNumField("Text", kTextFieldType, 0));
        structure->AddArea(1000, folders);
        MakeVolumeFile(folder.SystemPath("v.db4"), structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
    }

    static void AddParagraph(DocTextField& field, const std::string& text) { AddTextParagraph(field, text); }

    // A stored document of the area with a title paragraph and an annex.
    uint32_t Store(const std::string& title, uint16_t area = kArea, int paragraphs = 3) {
        Doc doc(database.get());
        doc.SetArea(area);
        doc.SetStringField(1, title.c_str());  // a named document saves without the dialog
        auto* text = new DocTextField(kMainText);
        doc.AddField(text);
        AddParagraph(*text, title);
        for (int i = 1; i < paragraphs; i++) AddParagraph(*text, "Paragraph " + std::to_string(i) + " of the text.");
        if (area == kArea) {
            auto* annex = new DocTextField(kAnnex);
            doc.AddField(annex);
            AddParagraph(*annex, "Annex text.");
        }
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    DocWindow* Open(uint32_t number, int newWindow = 1) {
        const size_t before = AllDocWindows().size();
        OpenDocumentByNumber(newWindow, number, 0, nullptr, nullptr, 0, nullptr, 0, 0);
        Loop();
        auto all = AllDocWindows();
        if (all.size() == before) return nullptr;
        return all.front();
    }

    // The state word's bits 0 (enabled) and 1 (checked) the window answers
    // for a command; -1 when it leaves the command to others.
    static int State(DocWindow* w, int id) {
        int state = 0;
        return w->CommandState(id, &state) ? state : -1;
    }

    static std::string Caption(DocWindow* w) {
        char text[300] = "";
        GetWindowTextA(w->handle, text, sizeof text);
        return text;
    }

    // The display styles as the test found them.
    std::unique_ptr<viewer_test::SavedDisplayStyles> styles;
    Frame frame;
    RecordingShell shell;
    TestFolder folder;
    std::unique_ptr<myDataBase> database;
};

}  // namespace docwindows_test
