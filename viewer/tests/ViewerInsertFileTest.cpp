// Command 2720: the chosen file's type, with the OEM box, goes to the
// registered outside-file builder, whose text fields are pasted; without a
// builder, or when it builds nothing, the file goes in as plain text.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ViewerWindowFixture.h"
#include "gui/FileDialog.h"
#include "platform/commdlg.h"
#include "platform/headless.h"
#include "testsupport/TestFolder.h"
#include "viewer/EditUndo.h"
#include "viewer/OutsideFileHook.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

std::vector<uint32_t>& AskedTypes() {
    static std::vector<uint32_t> types;
    return types;
}

// Builds a document of one paragraph "built" for texts, none for others.
ScreenDoc* BuildOnlyForText(const char*, uint32_t& type, int, int picturesAndRtfOnly, int) {
    AskedTypes().push_back(type);
    EXPECT_EQ(picturesAndRtfOnly, 1);
    if ((type & 0xFFF) != 2) return nullptr;
    auto doc = std::make_unique<ScreenDoc>();
    auto* field = static_cast<SDocTextField*>(doc->GetTextField(4, 1));
    auto* p = new ScrObjText(field, 0);
    field->InsertObject(static_cast<DocObjText*>(p), -1);
    p->Text().Write("built", 5);
    return doc.release();
}

class ViewerInsertFileTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        EditUndo::Init();
        pane.edit = 1;
        AskedTypes().clear();
        files.Write("in.txt", "a\r\nb");
    }
    void TearDown() override {
        SetOutsideFileLoader(nullptr);
        headless::SetIdleHook(nullptr);
        ViewerWindowTest::TearDown();
    }
    // Runs 2720 choosing the file with `downs` steps down the type list and
    // the OEM box set or not.
    void InsertFile(Viewer& v, int downs, bool oem) {
        int step = 0;
        const std::string path = files.SystemPath("in.txt");
        headless::SetIdleHook([&, downs, oem, path] {
            auto* dialog = dynamic_cast<ComDlgOpen*>(ModalDialog());
            if (!dialog || !dialog->hookWindow) return false;
            HWND system = GetParent(dialog->hookWindow);
            switch (step++) {
            case 0:
                SetFocus(GetDlgItem(system, cmb1));
                for (int i = 0; i < downs; ++i) headless::PressKey(VK_DOWN);
                return true;
            case 1:
                if (oem) {
                    SetFocus(GetDlgItem(dialog->hookWindow, ComDlgOpen::kCheckId));
                    headless::PressKey(VK_SPACE);
                }
                return true;
            case 2:
                SetWindowTextA(GetDlgItem(system, edt1), path.c_str());
                headless::PressKey(VK_RETURN);
                return true;
            default:
                ADD_FAILURE() << "the file dialog waits";
                ::DestroyWindow(dialog->handle);
                return true;
            }
        });
        // Commands go along the focus chain.
        ::SetFocus(v.handle);
        SendMessageA(v.handle, WM_COMMAND, WPARAM(2720), 0);
        headless::Pump();
        headless::SetIdleHook(nullptr);
    }
    static std::string Bytes(ScrObjText* p) {
        const std::vector<uint8_t> b = p->Bytes();
        return {b.begin(), b.end()};
    }

    TestFolder files;
};

TEST_F(ViewerInsertFileTest, TheBuilderGetsTheTypeAndOemBoxAndPlainTextIsTheFallback) {
    ScrObjText* p = Paragraph("XY");
    TestViewer& v = Edit(0, 2);
    // No builder: plain text at the caret, in one undo group.
    InsertFile(v, 0, false);
    EXPECT_EQ(Bytes(p), "Xa\nbY");
    pane.UndoStep();
    headless::Pump();
    EXPECT_EQ(Bytes(p), "XY");

    // "Text files" with the box: the builder's paragraph goes in.
    SetOutsideFileLoader(BuildOnlyForText);
    v.ObjectAt(0)->SetCaret(2, 0);
    InsertFile(v, 2, true);
    EXPECT_EQ(AskedTypes(), std::vector<uint32_t>{0x1002});
    EXPECT_EQ(Bytes(p), "XbuiltY");

    // "Windows bitmap" (the sixth type) builds nothing: the text goes in.
    AskedTypes().clear();
    v.ObjectAt(0)->SetCaret(1, 0);
    InsertFile(v, 5, false);
    EXPECT_EQ(AskedTypes(), std::vector<uint32_t>{5});
    EXPECT_EQ(Bytes(p), "a\nbXbuiltY");
}

}  // namespace
}  // namespace viewer_window_test
