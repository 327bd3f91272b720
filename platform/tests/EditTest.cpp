// The EDIT control: typing and selecting, the EM_ selection messages, the
// clipboard, notifications, input sent by the program, limits, multi-line
// text and the mouse. In the test font every character is 8 pixels wide;
// the text starts 1 pixel inside the client area.
#include <cstring>

#include "DialogFixture.h"
#include "platform/clipboard.h"

namespace {

class EditTest : public DialogTest {
protected:
    HWND parent = nullptr;

    HWND Edit(DWORD style = ES_AUTOHSCROLL, RECT r = RECT{10, 10, 210, 30}) {
        parent = Parent();
        HWND edit = Control(parent, WC_EDITA, "", style, r, 9);
        SetFocus(edit);
        hl::Pump();
        return edit;
    }
    static std::pair<DWORD, DWORD> Sel(HWND edit) {
        DWORD from = 0, to = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return {from, to};
    }
    static void SetSel(HWND edit, int from, int to) { SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(from), to); }
    static void Keys(std::initializer_list<UINT> keys, bool shift = false) {
        if (shift) hl::KeyDown(VK_SHIFT);
        for (UINT vk : keys) hl::PressKey(vk);
        if (shift) hl::KeyUp(VK_SHIFT);
        hl::Pump();
    }
    // The notifications the parent got, in order.
    std::vector<int> Notes() {
        std::vector<int> out;
        for (auto [id, code] : Commands(parent)) out.push_back(code);
        return out;
    }
};

TEST_F(EditTest, TypingAndShiftArrowsSelect) {
    HWND edit = Edit();
    hl::SetKeyboardLayout(hl::Layout::Russian);
    hl::TypeText("\xEC\xE8\xF0 \xC4\xE0");  // мир Да
    hl::Pump();
    EXPECT_EQ(Text(edit), "\xEC\xE8\xF0 \xC4\xE0");
    Keys({VK_LEFT, VK_LEFT, VK_LEFT}, true);
    EXPECT_EQ(Sel(edit), std::make_pair(3u, 6u));
    Keys({VK_HOME}, true);
    EXPECT_EQ(Sel(edit), std::make_pair(0u, 6u));  // the anchor stays at 6
    Keys({VK_RIGHT});                               // collapses to the right end
    EXPECT_EQ(Sel(edit), std::make_pair(6u, 6u));
    hl::KeyDown(VK_CONTROL);
    Keys({VK_LEFT}, true);
    hl::KeyUp(VK_CONTROL);
    EXPECT_EQ(Sel(edit), std::make_pair(4u, 6u));  // a word
    hl::TypeChar('!');
    hl::Pump();
    EXPECT_EQ(Text(edit), "\xEC\xE8\xF0 !");
    EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, SelectionMessages) {
    HWND edit = Edit();
    SetWindowTextA(edit, "0123456789");
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    struct Case {
        int from, to;
        std::pair<DWORD, DWORD> sel;
    } cases[] = {{2, 5, {2, 5}}, {5, 2, {2, 5}}, {3, -1, {3, 10}}, {0, 99, {0, 10}}, {-1, 0, {2, 2}}};
    for (const Case& c : cases) {
        if (c.from == -1) SetSel(edit, 4, 2);  // caret at 2
        SetSel(edit, c.from, c.to);
        EXPECT_EQ(Sel(edit), c.sel) << c.from << " " << c.to;
    }
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELONG(2, 2));
    SetSel(edit, 2, 5);
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("ab"));
    EXPECT_EQ(Text(edit), "01ab56789");
    EXPECT_EQ(Sel(edit), std::make_pair(4u, 4u));
    EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, CutAndPasteGoThroughTheClipboard) {
    HWND edit = Edit();
    SetWindowTextA(edit, "hello world");
    SetSel(edit, 5, 11);
    SendMessageA(edit, WM_CUT, 0, 0);
    EXPECT_EQ(Text(edit), "hello");
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), " world");
    GlobalUnlock(data);
    CloseClipboard();
    SetSel(edit, 0, 0);
    Keys({VK_INSERT}, true);  // Shift+Insert pastes
    EXPECT_EQ(Text(edit), " worldhello");
    // A single line takes a pasted text up to its first line break.
    ASSERT_TRUE(OpenClipboard(parent));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(block), "ab\r\ncd", 6);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    SetSel(edit, 0, -1);
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit), "ab");
}

TEST_F(EditTest, EveryChangeReportsUpdateBeforeChange) {
    HWND edit = Edit();
    std::string textAtUpdate;
    onMessage = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_COMMAND && HIWORD(wParam) == EN_UPDATE) textAtUpdate = Text(edit);
        return std::nullopt;
    };
    hl::ClearReceived();
    hl::TypeText("ab");
    hl::Pump();
    SetSel(edit, 0, 1);
    SendMessageA(edit, WM_CUT, 0, 0);
    SendMessageA(edit, WM_PASTE, 0, 0);
    SendMessageA(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("x"));
    SetWindowTextA(edit, "new");
    std::vector<int> pairs;
    for (int i = 0; i < 6; ++i) pairs.insert(pairs.end(), {EN_UPDATE, EN_CHANGE});
    EXPECT_EQ(Notes(), pairs);
    EXPECT_EQ(textAtUpdate, "new");  // already changed when EN_UPDATE comes
    // Moving the caret or selecting changes nothing.
    hl::ClearReceived();
    Keys({VK_LEFT, VK_HOME});
    SetSel(edit, 0, 2);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(EditTest, SentRightArrowAndBackspaceCharacterDeleteTheNextCharacter) {
    HWND edit = Edit();
    SetWindowTextA(edit, "abc");
    SetSel(edit, 1, 1);
    SendMessageA(edit, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(edit, WM_CHAR, '\b', 0);
    EXPECT_EQ(Text(edit), "ac");
    EXPECT_EQ(Sel(edit), std::make_pair(1u, 1u));
    // The same as posted input through the queue.
    PostMessageA(edit, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessageA(edit, WM_CHAR, '\b', 0);
    hl::Pump();
    EXPECT_EQ(Text(edit), "a");
    // At the end there is nothing after the caret: Backspace then removes
    // the one before it, as the program knows.
    SendMessageA(edit, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(Sel(edit), std::make_pair(1u, 1u));
}

TEST_F(EditTest, LimitAndReadOnly) {
    HWND edit = Edit();
    SendMessageA(edit, EM_LIMITTEXT, 4, 0);
    hl::TypeText("abcdef");
    hl::Pump();
    EXPECT_EQ(Text(edit), "abcd");
    EXPECT_EQ(Notes().back(), EN_MAXTEXT);
    SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    SetSel(edit, 0, 2);
    hl::TypeText("z");
    Keys({VK_DELETE});
    SendMessageA(edit, WM_CUT, 0, 0);
    EXPECT_EQ(Text(edit), "abcd");
    SendMessageA(edit, WM_COPY, 0, 0);  // copying still works
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // Without ES_AUTOHSCROLL a single line holds what fits: 198 / 8 = 24.
    HWND fixed = Control(parent, WC_EDITA, "", 0, RECT{10, 50, 210, 70}, 10);
    SendMessageA(fixed, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(std::string(30, 'x').c_str()));
    EXPECT_EQ(Text(fixed), std::string(24, 'x'));
}

TEST_F(EditTest, MultiLineWrapsAndAnswersLineQueries) {
    // 100 pixels: 98 for text, twelve characters a line.
    HWND edit = Edit(ES_MULTILINE | ES_AUTOVSCROLL, RECT{10, 10, 110, 110});
    SetWindowTextA(edit, "one two three four\r\nfive");
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 3);  // "one two ", "three four", "five"
    struct Case {
        int pos, line, lineStart;
    } cases[] = {{0, 0, 0}, {7, 0, 0}, {8, 1, 8}, {18, 1, 8}, {20, 2, 20}, {24, 2, 20}};
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(c.pos), 0), c.line) << c.pos;
        EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, static_cast<WPARAM>(c.line), 0), c.lineStart) << c.pos;
    }
    RECT r, expected{1, 1, 99, 99};
    SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_TRUE(EqualRect(&r, &expected));
    // Up and down keep the column; Enter breaks the line.
    SetSel(edit, 10, 10);  // "th|ree"
    Keys({VK_UP});
    EXPECT_EQ(Sel(edit), std::make_pair(2u, 2u));
    Keys({VK_DOWN, VK_DOWN});
    EXPECT_EQ(Sel(edit), std::make_pair(22u, 22u));
    hl::TypeChar('\r');
    hl::Pump();
    EXPECT_EQ(Text(edit), "one two three four\r\nfi\r\nve");
    EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 3);
    // A narrower formatting rectangle wraps the text again.
    RECT narrow{1, 1, 50, 99};
    SendMessageA(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&narrow));
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 6);  // one, two, three, four, fi, ve
}

TEST_F(EditTest, MouseSelects) {
    HWND edit = Edit();
    SetWindowTextA(edit, "alpha beta");
    POINT from = At(edit, 1 + 2 * 8, 5), to = At(edit, 1 + 5 * 8 - 2, 5);
    hl::MouseDown(hl::Button::Left, from.x, from.y);
    hl::MouseMove(to.x, to.y);
    hl::MouseUp(hl::Button::Left, to.x, to.y);
    hl::Pump();
    EXPECT_EQ(Sel(edit), std::make_pair(2u, 5u));
    // Shift and a click extend from the anchor.
    hl::KeyDown(VK_SHIFT);
    Click(edit, 1 + 8 * 8, 5);
    hl::KeyUp(VK_SHIFT);
    hl::Pump();
    EXPECT_EQ(Sel(edit), std::make_pair(2u, 8u));
    // A double click takes the word.
    hl::AdvanceClock(1000);
    Click(edit, 1 + 7 * 8, 5);
    Click(edit, 1 + 7 * 8, 5);
    hl::Pump();
    EXPECT_EQ(Sel(edit), std::make_pair(6u, 10u));
    // The caret follows.
    EXPECT_EQ(hl::Caret().owner, edit);
    EXPECT_EQ(hl::Caret().rect.left, 1 + 10 * 8);
}

}  // namespace
