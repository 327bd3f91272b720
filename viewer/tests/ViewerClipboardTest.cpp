// Copy and paste through the in-process clipboard: the formats a copy
// announces and renders, pasting text and the program's own copy, and the
// main frame's answers to other clipboard users.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PasteClipboardDlg.h"
#include "ViewerWindowFixture.h"
#include "core/LangDll.h"
#include "core/PictureData.h"
#include "database/fields/Fields.h"
#include "gui/Edit.h"
#include "platform/bitmaps.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/headless.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ViewerClipboard.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

// The paragraph's stored bytes as comparable text: byte 13 becomes a blank and byte 14 a tab.
// Everything else passes unchanged, so a line feed inside a paragraph still shows as \n in the
// expected strings.
std::string PlainOf(ScrObjText* p) {
    std::string out;
    for (uint8_t b : p->Bytes()) out += char(b == 13 ? ' ' : b == 14 ? '\t' : b);
    return out;
}

// Lists the formats in the order they were put on the clipboard. Enumeration starts from 0 and
// ends when 0 comes back, and the clipboard must stay open throughout. If it can't be opened the
// list is empty.
std::vector<UINT> ClipFormats() {
    std::vector<UINT> out;
    if (!OpenClipboard(nullptr)) return out;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) out.push_back(f);
    CloseClipboard();
    return out;
}

// The format's bytes (rendered on request), up to the block's size.
std::string ClipData(UINT format) {
    std::string out;
    if (!OpenClipboard(nullptr)) return out;
    // For a format that was only announced, this call makes the owner render it before it returns.
    // The handle still belongs to the clipboard, so the bytes are copied while it is open and the
    // block is unlocked but not freed. A missing format and an empty block both give an empty
    // string.
    if (HANDLE h = GetClipboardData(format)) {
        const char* p = static_cast<const char*>(GlobalLock(h));
        out.assign(p, GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

// Another program's clipboard: the blocks given, in order.
void PutForeign(HWND other, const std::vector<std::pair<UINT, std::string>>& blocks) {
    ASSERT_TRUE(OpenClipboard(other));
    // Emptying makes the given window the clipboard's owner and sends WM_DESTROYCLIPBOARD to the
    // former owner, which is how the tests make the main frame lose its copy.
    EmptyClipboard();
    for (const auto& [format, bytes] : blocks) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        // The clipboard owns the block from here on, so it is not freed in this function.
        SetClipboardData(format, h);
    }
    CloseClipboard();
}

// Adds to the viewer window fixture what a clipboard test needs: edit mode, insert mode, undo, and
// a small window that plays another program. The clipboard and InsertMode outlive a single test,
// so TearDown puts both back.
class ViewerClipboardTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        EditUndo::Init();
        InsertMode = 1;
        pane.edit = 1;
        other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // The held copy is dropped first and the clipboard emptied next, while the other window
        // still exists to open it. The next test therefore starts with nothing announced.
        frame.clipboard.Clear();
        if (OpenClipboard(other)) {
            EmptyClipboard();
            CloseClipboard();
        }
        ::DestroyWindow(other);
        InsertMode = 1;
        ViewerWindowTest::TearDown();
    }
    // Sends the command as a menu would, then handles what it posted, so that the caller sees the
    // finished result.
    void Command(Viewer& v, int id) {
        SendMessageA(v.handle, WM_COMMAND, WPARAM(id), 0);
        headless::Pump();
    }
    HWND other = nullptr;
};

TEST_F(ViewerClipboardTest, ACopiedSelectionAnnouncesItsFormatsInOrderAndRendersThemOnRequest) {
    ScrObjText* p = Paragraph("abc");
    TestViewer& v = Edit();
    // Positions count from 1 and lie between characters: 1 is before the a and 4 is after the c,
    // so this selects all of "abc".
    v.StartSelection(1, 4, p, 0);
    Command(v, kCmdCopy);
    EXPECT_EQ(GetClipboardOwner(), frame.handle) << "the main frame owns the copy";
    EXPECT_EQ(ClipboardOwnerWindow(), frame.handle);
    // The order matters: a program that takes the first format it understands gets the structured
    // text or the RTF before the plain text.
    const std::vector<UINT> expected{TavrixTextClipboardFormat(), RtfClipboardFormat(), UINT(CF_LOCALE), UINT(CF_TEXT)};
    EXPECT_EQ(ClipFormats(), expected);
    // The length is given because the block includes its closing NUL: three letters and the NUL
    // make four bytes.
    EXPECT_EQ(ClipData(CF_TEXT), std::string("abc\0", 4)) << "no final line end";
    const std::string locale = ClipData(CF_LOCALE);
    ASSERT_EQ(locale.size(), 4u);
    uint32_t id = 0;
    std::memcpy(&id, locale.data(), 4);
    EXPECT_EQ(int32_t(id), GetLanguageId());
    EXPECT_FALSE(ClipData(TavrixTextClipboardFormat()).empty());

    // Two paragraphs: a CR LF between them, none after the last.
    ScrObjText* q = Paragraph("de\nf");
    // The paragraph was added to the field after the viewer was made, so the viewer is laid out
    // again before a selection reaches into it.
    v.Relayout();
    v.StartSelection(2, 4, p, 0);
    v.ExtendSelection(5, q, 0);
    Command(v, kCmdCopy);
    // The selection takes "bc" from the first paragraph and all of "de\nf" from the second. The
    // paragraph break and the line feed inside the second paragraph both come out as CR LF, which
    // gives ten bytes with the NUL.
    EXPECT_EQ(ClipData(CF_TEXT), std::string("bc\r\nde\r\nf\0", 10));

    // Paragraphs as stored end with a parting blank: none reaches a line end.
    ScrObjText* r = Paragraph("gh ");
    ScrObjText* s = Paragraph("ij ");
    v.Relayout();
    // The first paragraph is taken to its very end, parting blank included, and that blank must be
    // missing before the CR LF. In the second one, position 3 already stops before the blank.
    v.StartSelection(1, kEndPosition, r, 0);
    v.ExtendSelection(3, s, 0);
    Command(v, kCmdCopy);
    EXPECT_EQ(ClipData(CF_TEXT), std::string("gh\r\nij\0", 7));
}

// Covers a promise that can't be kept: a format is announced while the held document text has
// nothing in it. The request must then return no data, although the holder itself counts as filled
// until another owner takes the clipboard.
TEST_F(ViewerClipboardTest, AnEmptyCopyRendersNoStructuredTextAndAnotherOwnerDropsTheHeldCopy) {
    Paragraph("abc");
    Edit();
    {
        ClipboardOpen open(ClipboardOwnerWindow());
        ASSERT_TRUE(open.IsOpen());
        EmptyClipboard();
        open.DelayRender(TavrixTextClipboardFormat());
        // The inner scope closes the clipboard after this line; ClipData has to open it again to
        // ask for the promised format.
        frame.clipboard.NewDocText();
    }
    EXPECT_TRUE(ClipData(TavrixTextClipboardFormat()).empty());
    EXPECT_FALSE(frame.clipboard.IsEmpty());
    PutForeign(other, {{CF_TEXT, std::string("x\0", 2)}});
    EXPECT_TRUE(frame.clipboard.IsEmpty()) << "WM_DESTROYCLIPBOARD drops the copy";
}

TEST_F(ViewerClipboardTest, PastedTextLosesCarriageReturnsAndWhatFollowsANulAndStaysInOneUndoGroup) {
    ScrObjText* p = Paragraph("Hello");
    TestViewer& v = Edit(0, 3);
    // Seven bytes are given, with an explicit length because of the NUL in the middle. The CR is
    // dropped and the text ends at the NUL, so "a\nb" goes in at position 3, after "He", and the
    // result is "Hea\nbllo".
    PutForeign(other, {{CF_TEXT, std::string("a\r\nb\0zz", 7)}});
    Command(v, kCmdPaste);
    EXPECT_EQ(PlainOf(p), "Hea\nbllo");
    // The paste puts in several characters and a line feed, yet a single step must take all of it
    // out again.
    pane.UndoStep();
    headless::Pump();
    EXPECT_EQ(PlainOf(p), "Hello") << "one undo removes the paste";

    // A block without a NUL ends at the block's end.
    v.ObjectAt(0)->SetCaret(6, 0);
    // Two bytes with no NUL: reading has to stop at the size of the block. The caret at position 6
    // is the end of "Hello".
    PutForeign(other, {{CF_TEXT, std::string("xy")}});
    Command(v, kCmdPaste);
    EXPECT_EQ(PlainOf(p), "Helloxy");
}

TEST_F(ViewerClipboardTest, PasteWorksOnlyInEditModeAndNeverReadsTheStructuredOrListFormats) {
    ScrObjText* p = Paragraph("Hello");
    TestViewer& v = Edit(0, 1);
    // A list format exists only for an area that has been registered; asking for another area
    // gives 0, as 12345 shows below.
    ListFormats::RegisterArea(7);
    const UINT list = ListFormats::FormatOfArea(7);
    ASSERT_NE(list, 0u);
    char name[64] = {};
    GetClipboardFormatNameA(list, name, sizeof name);
    EXPECT_STREQ(name, "Tavrix List 7");
    EXPECT_EQ(ListFormats::FormatOfArea(12345), 0u);
    // Neither format is one that Paste takes, even though the first is the program's own: its
    // bytes come from another owner, so they must not be read as a held copy.
    PutForeign(other, {{TavrixTextClipboardFormat(), "abc"}, {list, std::string(4, '\0')}});
    Command(v, kCmdPaste);
    EXPECT_EQ(PlainOf(p), "Hello");

    PutForeign(other, {{CF_TEXT, std::string("x\0", 2)}});
    pane.edit = 0;
    Command(v, kCmdPaste);
    EXPECT_EQ(PlainOf(p), "Hello") << "read mode pastes nothing";
}

TEST_F(ViewerClipboardTest, TheProgramsOwnCopyPastedIntoAParagraphLeavesOneParagraphFromMemory) {
    ScrObjText* p = Paragraph("source text");
    Paragraph("0123456789");
    TestViewer& v = Edit();
    // In "source text" position 8 is before the last word and 12 is after it, so "text" is copied.
    v.StartSelection(8, 12, p, 0);
    Command(v, kCmdCopy);
    // The clipboard's RTF says something else: the held copy wins.
    {
        ClipboardOpen open(ClipboardOwnerWindow());
        // The RTF block is replaced without emptying the clipboard first. Emptying would send
        // WM_DESTROYCLIPBOARD and drop the held copy, which is what this test needs to keep.
        PutClipboardBlock(RtfClipboardFormat(), "{\\rtf1 other}", 13, true);
    }
    v.selection.Clear();
    v.SetCurrent(1);
    v.ObjectAt(1)->SetCaret(4, 0);
    Command(v, kCmdPaste);
    ASSERT_EQ(v.ObjectCount(), 2);
    // Position 4 lies after "012", so the four letters go in there and the caret ends at 4 + 4 =
    // 8. The object count checked above shows that the pasted text joined the paragraph and did
    // not start a new one.
    EXPECT_EQ(PlainOf(static_cast<ScrObjText*>(v.ObjectAt(1))), "012text3456789");
    EXPECT_EQ(v.ObjectAt(1)->CaretPosition(), 8) << "after the pasted text";
}

TEST_F(ViewerClipboardTest, FormatNamesAndKeywords) {
    EXPECT_EQ(PasteFormatName(CF_TEXT), 1310);
    EXPECT_EQ(PasteFormatName(CF_DIB), 1312);
    EXPECT_EQ(PasteFormatName(CF_LOCALE), 0);
    // The expected value follows the reader that is present, so the test holds with or without
    // one. A result of 0 means that the format has no name to offer.
    EXPECT_EQ(PasteFormatName(RtfClipboardFormat()), CurrentRtfDocReader() ? 1314 : 0)
        << "RTF from others counts only with a reader";
    EXPECT_EQ(LookUpClipboardFormatName("RTF"), 1);
    EXPECT_EQ(LookUpClipboardFormatName("DIB"), 9);
    // Keywords are matched with their case, and an unknown one gives 0.
    EXPECT_EQ(LookUpClipboardFormatName("rtf"), 0);
    EXPECT_EQ(LookUpClipboardFormatName("CLIP_METAFILE"), 8);
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

class ViewerCommandsTest : public ViewerClipboardTest {
protected:
    // CommandState answers twice: the return value tells whether the viewer knows the command, and
    // the state tells whether it is enabled. The state starts at 0, so a command that sets nothing
    // reads as disabled.
    int State(Viewer& v, int id, int* answer = nullptr) {
        int state = 0;
        const int a = v.CommandState(id, &state);
        if (answer) *answer = a;
        return state;
    }
};

TEST_F(ViewerCommandsTest, CutInReadModeAcrossTwoObjectsDoesNothingAndSelectAllTakesEverything) {
    ScrObjText* p = Paragraph("first words");
    ScrObjText* q = Paragraph("second");
    TestViewer& v = Edit();
    pane.edit = 0;
    v.StartSelection(3, 6, p, 1);
    v.ExtendSelection(3, q, 0);
    EXPECT_EQ(State(v, kCmdCut), 0);
    // The command is sent although its state is 0, to show that the handler itself refuses and
    // does not rely on a greyed menu item.
    Command(v, kCmdCut);
    EXPECT_EQ(PlainOf(p), "first words");
    EXPECT_EQ(PlainOf(q), "second");

    Command(v, kCmdSelectAll);
    ASSERT_EQ(v.selection.Count(), 1u);
    // The selection may be stored with either end first, so the checks compare the smaller and the
    // larger value. Select All must run from position 1 of the first object to the last position
    // of the second.
    const SelectionEl e = v.selection.At(0);
    const int a = e.startObject, b = e.endObject;
    const uint32_t from = e.startOffset, to = e.endOffset;
    EXPECT_EQ(std::min(a, b), 0);
    EXPECT_EQ(std::max(a, b), 1);
    EXPECT_EQ(std::min(from, to), 1u);
    EXPECT_EQ(std::max(from, to), uint32_t(v.ObjectAt(1)->PositionCount()));
    EXPECT_EQ(State(v, kCmdCopy), 1);

    // Edit mode: cut copies and deletes.
    pane.edit = 1;
    v.StartSelection(1, 7, p, 1);
    Command(v, kCmdCut);
    EXPECT_EQ(PlainOf(p), "words");
    // Positions 1 to 7 cover "first " with its blank. Here the blank is inside the paragraph and
    // is kept, unlike the parting blank at a paragraph's end.
    EXPECT_EQ(ClipData(CF_TEXT), std::string("first \0", 7));
}

TEST_F(ViewerCommandsTest, UnknownCommandsGoOnAndHookedCommandsStayDisabled) {
    Paragraph("text");
    TestViewer& v = Edit();
    EXPECT_EQ(v.OnCommand(31999), 0) << "no object knows it";
    // These commands differ from the unknown one above: the viewer answers for them (1) but
    // reports them disabled (0), so they don't go on to another handler.
    for (int id : {2352, 2377, 2935, 2936, 2920, 2610, 2365}) {
        int answer = 0;
        EXPECT_EQ(State(v, id, &answer), 0) << id;
        EXPECT_EQ(answer, 1) << id;
    }
    EXPECT_EQ(State(v, 2705), 1) << "paste special in edit mode";
    // Plain Paste needs a format it can take, while Paste Special is enabled by edit mode alone:
    // its dialog can open on an empty list.
    EXPECT_EQ(State(v, kCmdPaste), 0) << "an empty clipboard";
    PutForeign(other, {{CF_TEXT, std::string("x\0", 2)}});
    EXPECT_EQ(State(v, kCmdPaste), 1);
    pane.edit = 0;
    EXPECT_EQ(State(v, 2705), 0);
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

TEST_F(ViewerClipboardTest, ClosingTheFrameWithACopyAnsweredYesLeavesEveryFormatWithItsData) {
    ScrObjText* p = Paragraph("abc");
    TestViewer& v = Edit();
    v.StartSelection(1, 4, p, 0);
    Command(v, kCmdCopy);
    const std::vector<UINT> announced = ClipFormats();
    // With nothing announced the later checks would prove little, so the test stops here unless
    // the copy offered its formats.
    ASSERT_EQ(announced.size(), 4u);
    // A clipboard manager runs to keep the data; the question box takes
    // Enter: yes.
    headless::SetClipboardKeeper(true);
    bool asked = false;
    // CloseOwner does not return until the question is answered, so the answer has to come from
    // the idle hook, set beforehand. The flag makes it press Enter once, and false tells the idle
    // loop that nothing was done.
    headless::SetIdleHook([&asked] {
        if (asked || !ModalDialog()) return false;
        asked = true;
        headless::PressKey(VK_RETURN);
        return true;
    });
    frame.clipboard.CloseOwner(frame.handle);
    // The hook refers to a local variable, so it is removed as soon as it has served.
    headless::SetIdleHook(nullptr);
    EXPECT_TRUE(asked);
    // Rendered already: the data no longer needs the held copy.
    frame.clipboard.Clear();
    // The held copy is gone by now, so these bytes can only come from blocks that were rendered
    // while the frame was closing.
    EXPECT_EQ(ClipData(CF_TEXT), std::string("abc\0", 4));
    EXPECT_EQ(ClipData(CF_LOCALE).size(), 4u);
    EXPECT_FALSE(ClipData(TavrixTextClipboardFormat()).empty());
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

TEST_F(ViewerCommandsTest, TheEmptyTextRequestCountsTitlesAndLoneLineFeedsAsEmpty) {
    ScrObjText* p = Paragraph("\n");
    TestViewer& v = Edit();
    pane.edit = 0;
    // An answer of 1 means empty. A paragraph with just a line feed counts as empty, and so does
    // the title added next, although it has words in it.
    EXPECT_EQ(v.Notify(kRequestTextEmpty, 0, 0), 1);
    Paragraph("Heading", kTitleParagraph);
    EXPECT_EQ(v.Notify(kRequestTextEmpty, 0, 0), 1);
    pane.edit = 1;
    EXPECT_EQ(v.Notify(kRequestTextEmpty, 0, 0), 0) << "edit mode";
    pane.edit = 0;
    StringsUser& c = p->Text();
    // Moves to the end so that the letter is added after the line feed and does not overwrite it.
    // One ordinary character is enough to turn the answer to 0.
    c.Seek(c.Length());
    c.Write("x", 1);
    EXPECT_EQ(v.Notify(kRequestTextEmpty, 0, 0), 0);
}

}  // namespace
}  // namespace viewer_window_test

namespace viewer_window_test {
namespace {

// A 24-bit device-independent bitmap of w x h in one colour.
std::string Dib(int w, int h) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // Each row is padded to a multiple of four bytes, as the format requires: a width of 30 takes
    // 90 bytes of colour and a row of 92.
    const size_t row = size_t((w * 3 + 3) & ~3);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    // Each byte of the pixels is the same, so the order of rows and of colour channels makes no
    // difference. A clipboard DIB starts at the info header, with no file header before it.
    bytes.append(row * size_t(h), '\x40');
    return bytes;
}

class ViewerPasteTest : public ViewerClipboardTest {
protected:
    // Runs Paste Special; look sees the dialog, then answer closes it.
    void PasteSpecial(Viewer& v, const std::function<void(HWND)>& look, int answer) {
        bool seen = false;
        // The command below blocks while the dialog is up, so the dialog is examined from the idle
        // hook. It waits until the dialog has a window and then acts once.
        headless::SetIdleHook([&] {
            Window* d = ModalDialog();
            if (seen || !d || !d->handle) return false;
            seen = true;
            look(d->handle);
            // Posted and not sent, so that the hook has returned before the dialog handles the
            // button and closes.
            PostMessageA(d->handle, WM_COMMAND, WPARAM(answer), 0);
            return true;
        });
        // Commands go where the focus is.
        ::SetFocus(v.handle);
        Command(v, 2705);
        headless::SetIdleHook(nullptr);
        // Without this check a dialog that never opened would pass unnoticed, since the checks
        // inside look would not have run.
        EXPECT_TRUE(seen);
    }
    static std::vector<std::string> Items(HWND dialog) {
        std::vector<std::string> out;
        HWND list = GetDlgItem(dialog, PasteClipboardDlg::kListId);
        const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; i++) {
            char text[128] = "";
            SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
            out.push_back(text);
        }
        return out;
    }
    static std::string Description(HWND dialog) {
        char text[256] = "";
        GetDlgItemTextA(dialog, PasteClipboardDlg::kDescriptionId, text, sizeof text);
        return text;
    }
};

TEST_F(ViewerPasteTest, PasteSpecialListsOnlyPasteableFormatsAndInsertsTheChosenOne) {
    ScrObjText* p = Paragraph("Hello");
    TestViewer& v = Edit(0, 6);
    ListFormats::RegisterArea(7);
    PutForeign(other, {{TavrixTextClipboardFormat(), "abc"}, {ListFormats::FormatOfArea(7), std::string(4, '\0')}});
    // Both formats are on the clipboard but neither can be pasted, so the list stays empty and OK
    // is disabled. Cancel must leave the paragraph as it was.
    PasteSpecial(v, [](HWND d) {
        EXPECT_TRUE(Items(d).empty());
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK))) << "nothing to insert";
    }, IDCANCEL);
    EXPECT_EQ(PlainOf(p), "Hello");

    // The clipboard's order; the first is chosen with its description.
    PutForeign(other, {{CF_DIB, Dib(4, 4)}, {CF_TEXT, std::string(" world\0", 7)}});
    PasteSpecial(v, [](HWND d) {
        EXPECT_EQ(Items(d), (std::vector<std::string>{"Device independent bitmap", "Unformatted text"}));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        EXPECT_EQ(Description(d), "Inserts clipboard contents as device independent bitmap");
        HWND list = GetDlgItem(d, PasteClipboardDlg::kListId);
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        // LB_SETCURSEL changes the selection without notifying the parent, so the test sends
        // LBN_SELCHANGE itself; the description is refreshed in answer to it.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(PasteClipboardDlg::kListId, LBN_SELCHANGE), LPARAM(list));
        EXPECT_EQ(Description(d), "Inserts clipboard contents to document without formatting");
    }, IDOK);
    EXPECT_EQ(PlainOf(p), "Hello world");
    // The bitmap came first on the clipboard, so a count of one shows that the choice in the list
    // was used and not the first format.
    EXPECT_EQ(v.ObjectCount(), 1);
}

TEST_F(ViewerPasteTest, PicturesGoInlineInsideTextAsObjectsAtItsEdgeAndReplaceAMenuPicture) {
    ScrObjText* p = Paragraph("abcd");
    // Position 3 is between b and c, inside the text, so the first paste makes an inline picture
    // and adds no object to the field.
    TestViewer& v = Edit(0, 3);
    PutForeign(other, {{CF_DIB, Dib(30, 20)}});
    Command(v, kCmdPaste);
    ASSERT_EQ(v.ObjectCount(), 1);
    EXPECT_TRUE(p->HasInlineObjects()) << "an inline picture inside the text";
    // At the paragraph's end: an object of its own after it, current.
    p->SetCaret(v.ObjectAt(0)->PositionCount(), 0);
    Command(v, kCmdPaste);
    ASSERT_EQ(v.ObjectCount(), 2);
    auto* picture = dynamic_cast<ScrObjPict*>(v.ObjectAt(1));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 30);
    EXPECT_EQ(v.current, 1);
    // Copied alone, a picture offers no plain text.
    v.StartSelection(0, 2, picture, 0);
    Command(v, kCmdCopy);
    const std::vector<UINT> formats = ClipFormats();
    EXPECT_EQ(std::count(formats.begin(), formats.end(), UINT(CF_TEXT)), 0);
    EXPECT_EQ(std::count(formats.begin(), formats.end(), UINT(CF_METAFILEPICT)), 1);
    // A damaged DIB makes nothing and breaks nothing.
    std::string damaged = Dib(100, 100);
    // The header promises 100 rows of 300 bytes, but after its 40 bytes only 20 bytes of pixels
    // are left. The paste has to notice the short block and add no object.
    damaged.resize(60);
    PutForeign(other, {{CF_DIB, damaged}});
    Command(v, kCmdPaste);
    EXPECT_EQ(v.ObjectCount(), 2);
}

TEST_F(ViewerPasteTest, ABitmapPastedIntoAMenuDocumentsPictureFieldReplacesItAtNineteenPixels) {
    Paragraph("old text");
    Paragraph("more");
    Fields menuDocument;
    menuDocument.SetArea(1003);
    // The viewer is made by hand because it needs a document: its area number, 1003, is what makes
    // ShowsMenuPicture() true below.
    view = std::make_unique<TestViewer>(&pane, &menuDocument, &text, nullptr);
    view->MoveChild(RECT{0, 0, 400, 200});
    TestViewer& v = *view;
    pane.undoView = &v;
    ::SetFocus(v.handle);
    headless::Pump();
    v.SetCurrent(0);
    v.ObjectAt(0)->SetCaret(2, 0);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 30);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(OpenClipboard(other));
    EmptyClipboard();
    // The bitmap handle passes to the clipboard here, so the test does not delete it.
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
    EXPECT_TRUE(v.ShowsMenuPicture());
    Command(v, kCmdPaste);
    // Both paragraphs are gone: the pasted picture replaces the whole content of the field, not
    // just the object that holds the caret.
    ASSERT_EQ(v.ObjectCount(), 1);
    auto* picture = dynamic_cast<ScrObjPict*>(v.ObjectAt(0));
    ASSERT_NE(picture, nullptr);
    // The 40 by 30 bitmap ends up 19 by 19, so both sides are set and the proportions are not
    // kept.
    EXPECT_EQ(picture->Width(), 19);
    EXPECT_EQ(picture->Picture()->height, 19);
    EXPECT_EQ(v.current, 0);
    // One undo brings the text back.
    pane.UndoStep();
    ASSERT_EQ(v.ObjectCount(), 2);
    EXPECT_EQ(PlainOf(dynamic_cast<ScrObjText*>(v.ObjectAt(0))), "old text");
    // The viewer was given a pointer to menuDocument, a local of this test, while view belongs to
    // the fixture and would outlive it. It is therefore destroyed before the document goes out of
    // scope.
    view.reset();
}

}  // namespace
}  // namespace viewer_window_test
