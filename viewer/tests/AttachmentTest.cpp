// A document's attached file in the viewer: its title is an openable run,
// and opening it hands a copy of the stored bytes, under the stored name in
// the temporary folder, to the desktop's opener (a stand-in here).
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Attachment.h"
#include "ViewerWindowFixture.h"
#include "docmodel/BinField.h"
#include "docmodel/Form.h"
#include "docmodel/FormTemplate.h"
#include "platform/shellexec.h"
#include "testsupport/TestFolder.h"
#include "viewer/ScreenDoc.h"

namespace viewer_window_test {
namespace {

constexpr uint16_t kFileAttribute = 10;

// What the stand-in opener was given: the target and its bytes then.
struct OpenedCopy {
    std::string target, bytes;
};
std::vector<OpenedCopy> opened;
uintptr_t openerAnswer = 42;

HINSTANCE RecordOpen(const std::string& target) {
    std::ifstream in(target, std::ios::binary);
    opened.push_back({target, std::string((std::istreambuf_iterator<char>(in)), {})});
    return reinterpret_cast<HINSTANCE>(openerAnswer);
}

std::vector<uint32_t> askedFields;
void RecordFieldInput(ScreenText&, uint32_t reference) { askedFields.push_back(reference); }

class AttachmentErrors : public FrameShell {
public:
    void ShowError(const Error& error) override { shown.push_back(error.Code()); }
    std::vector<int32_t> shown;
};

class AttachmentTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        errors.frame = &frame;
        SetShellServices(&errors);
        const char* old = getenv("TMPDIR");
        oldTemp = old ? old : "";
        setenv("TMPDIR", folder.HostPath("").c_str(), 1);
        platform::SetDesktopOpener(RecordOpen);
        SetInputFieldValueHook(RecordFieldInput);
        opened.clear();
        askedFields.clear();
        openerAnswer = 42;
    }
    void TearDown() override {
        SetInputFieldValueHook(nullptr);
        platform::SetDesktopOpener(nullptr);
        if (oldTemp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTemp.c_str(), 1);
        ViewerWindowTest::TearDown();
        SetShellServices(nullptr);
    }
    // The document with an attached file, and its line as a form writes
    // it: "Attached: " and the title anchored to the field.
    ScrObjText* Attach(const char* name, const std::string& bytes, SDocTextField* into = nullptr) {
        file = new BinField(kFileAttribute, 0);
        file->SetBytes(bytes.data(), uint32_t(bytes.size()));
        if (name) file->SetFileName(name);
        file->SetTitle("Application form");
        doc->AddField(file);
        SDocTextField& field = into ? *into : text;
        auto* p = new ScrObjText(&field, int32_t(field.Count()));
        field.InsertObject(static_cast<DocObjText*>(p), -1);
        const std::string line = "Attached: " + std::string(1, '\0') + "Application form" + std::string(1, '\1');
        p->Text().Write(line.data(), uint32_t(line.size()));
        auto& markers = p->Markers();
        markers.InsertAt(markers.Count(), 1);
        markers[markers.Count() - 1] = DocMarker{kFormAnchorRun, FieldAnchorValue(*doc, file)};
        view = std::make_unique<TestViewer>(&pane, doc.get(), &field, nullptr);
        view->MoveChild(RECT{0, 0, 400, 100});
        ShowWindow(view->handle, SW_SHOW);
        ::SetFocus(view->handle);
        headless::Pump();
        return p;
    }
    // Client point of character i of the first line.
    POINT At(int i) { return headless::ScreenPoint(view->handle, Viewer::kLeftMargin + kCell * i + kCell / 2, 5); }
    std::string Copy(const std::string& name) { return folder.HostPath(name).string(); }

    AttachmentErrors errors;
    TestFolder folder;
    std::unique_ptr<ScreenDoc> doc = std::make_unique<ScreenDoc>();
    BinField* file = nullptr;  // owned by doc
    std::string oldTemp;
};

// Bytes of every value, a NUL among them, as a PDF would have.
std::string PdfBytes() {
    std::string bytes = "%PDF-1.4\n";
    for (int i = 0; i < 256; i++) bytes += char(i);
    return bytes + "%%EOF\n";
}

TEST_F(AttachmentTest, TheTitleIsALinkAndADoubleClickOrEnterOpensACopy) {
    ScrObjText* p = Attach("FORMA1.PDF", PdfBytes());
    const POINT title = At(12);
    EXPECT_EQ(p->AreaKindAt(Viewer::kLeftMargin + kCell * 12, 5) & 0xFF, kStyleLink);
    headless::Click(headless::Button::Left, title.x, title.y);
    headless::Click(headless::Button::Left, title.x, title.y);
    headless::Pump();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].target, Copy("FORMA1.PDF"));
    EXPECT_EQ(opened[0].bytes, PdfBytes());
    EXPECT_TRUE(askedFields.empty());
    // The copy stays for the application that reads it later.
    std::ifstream kept(Copy("FORMA1.PDF"), std::ios::binary);
    EXPECT_TRUE(kept.good());

    // Enter on the current link opens it again: a fresh copy of the bytes
    // as they are now, in place of the old one.
    file->SetBytes("%PDF-new", 8);
    ASSERT_EQ(p->CurrentLink(), 1);
    headless::PressKey(VK_RETURN);
    headless::Pump();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].target, Copy("FORMA1.PDF"));
    EXPECT_EQ(opened[1].bytes, "%PDF-new");
    EXPECT_TRUE(errors.shown.empty());
}

TEST_F(AttachmentTest, TheCopyKeepsOnlyTheLastPartOfTheStoredName) {
    struct Case {
        const char* stored;
        const char* copy;
    };
    const Case cases[] = {
        {"..\\..\\home\\evil.pdf", "evil.pdf"},
        {"../../x/evil2.pdf", "evil2.pdf"},
        {"C:ROOT.PDF", "ROOT.PDF"},
        {"..", "ATTACH.BIN"},
        {nullptr, "ATTACH.BIN"},
    };
    for (const Case& c : cases) {
        view.reset();
        text.DeleteAll();
        doc = std::make_unique<ScreenDoc>();
        Attach(c.stored, "bytes");
        opened.clear();
        ASSERT_TRUE(OpenAttachment(*file)) << c.copy;
        ASSERT_EQ(opened.size(), 1u) << c.copy;
        EXPECT_EQ(opened[0].target, Copy(c.copy));
        EXPECT_EQ(opened[0].bytes, "bytes") << c.copy;
    }
}

TEST_F(AttachmentTest, EditingAsksTheValueAndAFailedOpenerIsShown) {
    // The form's generated pane, which is never edited as text itself.
    SDocTextField generated{0xF000};
    ScrObjText* p = Attach("FORMA1.PDF", PdfBytes(), &generated);
    const uint32_t anchor = p->Markers()[0].value;
    p->SetCurrentLink(1);
    pane.edit = 1;
    p->FollowLink();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(askedFields, std::vector<uint32_t>{anchor});
    // The desktop has no application for the file: error 672 with the copy.
    opened.clear();
    openerAnswer = SE_ERR_NOASSOC;
    EXPECT_FALSE(OpenAttachment(*file));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(errors.shown, std::vector<int32_t>{672});
    view.reset();
    generated.DeleteAll();
}

}  // namespace
}  // namespace viewer_window_test
