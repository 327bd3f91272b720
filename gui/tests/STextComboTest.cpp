// Search-text histories: the order of remembered texts and the stored form;
// the combo listing a history and its self-painted edit field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DialogFixture.h"
#include "gui/DateEdit.h"
#include "gui/STextCombo.h"
#include "gui/ShellServices.h"
#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/fonts.h"

namespace {

using namespace std::string_literals;

// A stream over a string.
class StringStream : public Stream {
public:
    // The string serves as input, when a test passes stored bytes to read back, and as output,
    // when it starts empty and Save fills it.
    explicit StringStream(std::string bytes_ = "") : bytes(std::move(bytes_)) {}
    uint32_t Read(void* buffer, uint32_t n, MustFill) override {
        // A request beyond the end is cut to the bytes left, and the return value tells the caller
        // how many it got. The subtraction is unsigned, so the position must not lie beyond the
        // end when Read is called.
        const uint32_t take = std::min<uint32_t>(n, static_cast<uint32_t>(bytes.size() - at));
        std::memcpy(buffer, bytes.data() + at, take);
        at += take;
        return take;
    }
    uint32_t Write(const void* buffer, uint32_t n) override {
        // Bytes go to the end whatever the position is, and the position stays put. Tell therefore
        // reports how far reading has come, not how much was written.
        bytes.append(static_cast<const char*>(buffer), n);
        return n;
    }
    void Seek(uint32_t position) override { at = position; }
    uint32_t Tell() override { return at; }
    uint32_t Size() override { return static_cast<uint32_t>(bytes.size()); }
    std::string bytes;
    uint32_t at = 0;
};

// Reports configuration mode once installed with SetShellServices, which makes Save decline to
// write.
class ConfigShell : public ShellServices {
public:
    int ConfigMode() override { return 1; }
};

TEST(STextStateTest, RememberKeepsTheNewestFirstAndTwentyAtMost) {
    STextState history(9001);
    history.Remember("one");
    history.Remember("two");
    history.Remember("two");  // already newest: unchanged
    EXPECT_EQ(history.texts, (std::vector<std::string>{"two", "one"}));
    history.Remember("one");  // moved to the front
    EXPECT_EQ(history.texts, (std::vector<std::string>{"one", "two"}));
    history.Remember("");
    // The empty text was ignored, so the list still holds "one" and "two".
    EXPECT_EQ(history.texts.size(), 2u);
    // Compared byte for byte: two entries.
    history.Remember("\xD1\xEB\xEE\xE2\xEE");  // Слово
    history.Remember("\xF1\xEB\xEE\xE2\xEE");  // слово
    EXPECT_EQ(history.texts.size(), 4u);
    // Four texts plus sixteen make exactly twenty, so nothing is dropped yet and "two", the least
    // recently used, is still last.
    for (int i = 0; i < 16; ++i) history.Remember(("t" + std::to_string(i)).c_str());
    ASSERT_EQ(history.texts.size(), 20u);
    EXPECT_EQ(history.texts.back(), "two");
    history.Remember("new");  // the 21st distinct text drops the oldest
    EXPECT_EQ(history.texts.size(), 20u);
    EXPECT_EQ(history.texts.front(), "new");
    EXPECT_EQ(history.texts.back(), "one");
}

TEST(STextStateTest, StoredForm) {
    STextState history(9002);
    for (const char* t : {"c", "bb", "aaa"}) history.Remember(t);
    SavedHeader header{};
    StringStream out;
    EXPECT_EQ(history.Save(header, out), 1);
    // Each text is a two-byte length, low byte first, then its bytes without a closing zero; four
    // zero bytes end a list shorter than twenty. The s suffix keeps the embedded zeros, where a
    // plain literal would stop at the first. The literals are split because a, b and c are hex
    // digits and would be read as part of the escape before them.
    EXPECT_EQ(out.bytes, "\x03\x00" "aaa" "\x02\x00" "bb" "\x01\x00" "c" "\x00\x00\x00\x00"s);

    // Twenty texts: no terminator; reading stops after twenty.
    for (int i = 0; i < 20; ++i) history.Remember(("x" + std::to_string(i % 10)).append(1, char('a' + i)).c_str());
    // The twenty texts run from x0a to x9t, distinct and three bytes long, so they push out the
    // three earlier ones and leave x0a last. With its length each takes 5 bytes, 100 in all.
    StringStream full;
    history.Save(header, full);
    EXPECT_EQ(full.bytes.substr(full.bytes.size() - 3), history.texts.back());  // ends with the last text
    STextState read(9003);
    // One more record follows the full list. Load must stop by count, since no terminator marks
    // the end, and leave the position at 100 for whatever comes next in the stream.
    StringStream in(full.bytes + "\x02\x00zz\x00\x00"s);
    EXPECT_EQ(read.Load(header, in), 1);
    EXPECT_EQ(read.texts, history.texts);
    EXPECT_EQ(in.at, full.bytes.size());  // the 21st was not read

    // Read back the short one, and its end.
    StringStream again(out.bytes);
    // The history still holds twenty texts here, so ending up with three shows that Load replaces
    // the list instead of adding to it.
    EXPECT_EQ(read.Load(header, again), 1);
    EXPECT_EQ(read.texts, (std::vector<std::string>{"aaa", "bb", "c"}));
}

TEST(STextStateTest, NothingIsWrittenInConfigurationMode) {
    ConfigShell shell;
    SetShellServices(&shell);
    STextState history(9004);
    history.Remember("kept");
    SavedHeader header{};
    StringStream out;
    EXPECT_EQ(history.Save(header, out), 0);
    EXPECT_TRUE(out.bytes.empty());
    // The shell is a local object, so it is taken out before it goes out of scope.
    SetShellServices(nullptr);
    EXPECT_EQ(queryTextHistory.id, 17);
    EXPECT_EQ(cardTextHistory.id, 18);
}

}  // namespace

namespace gui_test {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

// Marks the first word of its text.
class MarkedEdit : public STextEditCombo {
public:
    using STextEditCombo::STextEditCombo;
    int RangeCount() override { return 1; }
    // The index is ignored because RangeCount announces a single range. The end is exclusive: 0 to
    // 4 covers the four letters of "word".
    COLORREF MarkedRange(int, int* start, int* end) override {
        *start = 0;
        *end = 4;
        return kRed;
    }
};

class MarkedCombo : public STextCombo {
public:
    using STextCombo::STextCombo;
    // The combo gets its edit field from this factory, so overriding it is enough to put a
    // MarkedEdit inside; the test's dynamic_cast relies on it.
    std::unique_ptr<EditCombo> CreateEdit() override { return std::make_unique<MarkedEdit>(this, controlId); }
};

// Notes how it was answered before passing the call on to Dialog, so a test can tell an Enter or
// Esc that reached the dialog from one the list used up. The history is borrowed and must outlive
// the dialog.
class SearchDialog : public Dialog {
public:
    explicit SearchDialog(STextState* history) : Dialog(680), combo(this, 682, 1, history) {}
    int OnOK() override {
        answers.push_back("ok");
        return Dialog::OnOK();
    }
    void OnCancel() override {
        answers.push_back("cancel");
        Dialog::OnCancel();
    }
    DateEdit date{this, 681};
    MarkedCombo combo;
    std::vector<std::string> answers;
};

class STextComboTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Remembered in this order, the list reads gamma, beta, alpha.
        for (const char* t : {"alpha", "beta", "gamma"}) history.Remember(t);
    }
    static std::vector<std::string> Items(ComboBox& c) {
        std::vector<std::string> out;
        const int n = static_cast<int>(SendMessageA(c.handle, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64];
            c.GetItemText(text, sizeof text, i);
            out.push_back(text);
        }
        return out;
    }
    STextState history{9010};
};

TEST_F(STextComboTest, TheListIsTheHistoryAndEnterAndEscAreTheOwners) {
    std::vector<std::string> items, field;
    bool closedByEnter = false;
    SearchDialog dialog(&history);
    // The steps run while Execute keeps the dialog open, so the script has to be set first. The
    // second step sees the result of the first Enter.
    Script({[&] {
                items = Items(dialog.combo);
                field.push_back(TextOf(dialog.combo.edit->handle));
                dialog.combo.edit->SetFocus();
                SendMessageA(dialog.combo.handle, CB_SHOWDROPDOWN, TRUE, 0);
                headless::PressKey(VK_RETURN);  // closes the list only
            },
            [&] {
                // Both halves matter: the list has closed, and the Enter that closed it did not
                // also answer the dialog.
                closedByEnter = !dialog.combo.Dropped() && dialog.answers.empty();
                dialog.combo.SetText("delta");
                headless::PressKey(VK_RETURN);
            }});
    dialog.Execute();
    EXPECT_EQ(items, (std::vector<std::string>{"gamma", "beta", "alpha"}));
    EXPECT_EQ(field, (std::vector<std::string>{"gamma"}));
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(dialog.answers, (std::vector<std::string>{"ok"}));

    // RememberText takes the typed text; Esc with the list closed cancels.
    SearchDialog again(&history);
    Script({[&] {
        again.combo.SetText("delta");
        again.combo.RememberText();
        again.combo.SetText("");
        again.combo.RememberText();  // an empty text is not kept
        again.combo.edit->SetFocus();
        headless::PressKey(VK_ESCAPE);
    }});
    again.Execute();
    EXPECT_EQ(again.answers, (std::vector<std::string>{"cancel"}));
    // Cancelling does not take back a remembered text: "delta" stays in front in the fixture's
    // history.
    EXPECT_EQ(history.texts, (std::vector<std::string>{"delta", "gamma", "beta", "alpha"}));
}

TEST_F(STextComboTest, AMarkedRangeIsUnderlinedInItsColourAndTheCaretStaysInView) {
    SearchDialog dialog(&history);
    int redUnderWord = 0, redUnderRest = 0, highlightUnderSelected = 0, wordWidth = 0;
    int firstAtEnd = -1, firstAtStart = -1;
    bool caretFits = false;
    Script({[&] {
        auto* edit = dynamic_cast<MarkedEdit*>(dialog.combo.edit.get());
        ASSERT_NE(edit, nullptr);
        HWND h = edit->handle;
        edit->SetFocus();
        dialog.combo.SetText("word more");
        // The arguments are a start and a length. This puts the caret after the nine characters
        // with nothing selected, so no highlight covers the word.
        dialog.combo.SetEditSel(9, 0);
        UpdateWindow(h);
        RECT format{};
        SendMessageA(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
        {
            HDC dc = GetDC(h);
            // The edit's own font has to be selected, or the width would be measured in the device
            // context's default font and not match the painted word.
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)));
            SIZE size{};
            GetTextExtentPoint32A(dc, "word", 4, &size);
            wordWidth = size.cx;
            SelectObject(dc, old);
            ReleaseDC(h, dc);
        }
        // The line is looked for in the lowest pixel row of the text area; bottom itself is
        // exclusive.
        const int y = format.bottom - 1;
        // Pixel returns red in the high byte, so kRed, a COLORREF with red in the low byte,
        // appears as 0xFF0000. Each match adds one to the count.
        for (int x = format.left; x < format.left + wordWidth; ++x) redUnderWord += Pixel(h, x, y) == 0xFF0000;
        for (int x = format.left + wordWidth; x < format.right; ++x) redUnderRest += Pixel(h, x, y) == 0xFF0000;
        // Where the selection covers the range its colours win; the line is
        // drawn in the highlight-text colour.
        dialog.combo.SetEditSel(0, 2);
        // Paints at once, so that the pixels read next show the new selection.
        UpdateWindow(h);
        for (int x = format.left; x < format.left + wordWidth / 2; ++x)
            highlightUnderSelected += Pixel(h, x, y) == Sys(COLOR_HIGHLIGHTTEXT);

        // A text wider than the field: at its end the caret's character shows.
        const std::string longText(80, 'x');
        dialog.combo.SetText(longText.c_str());
        dialog.combo.SetEditSel(80, 0);
        InvalidateRect(h, nullptr, FALSE);
        UpdateWindow(h);
        firstAtEnd = edit->firstVisible;
        HDC dc = GetDC(h);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)));
        SIZE shown{};
        // Measures the tail from the first visible character to the end. Were that character 70,
        // the last ten would have to fit the field's width.
        GetTextExtentPoint32A(dc, longText.c_str() + firstAtEnd, 80 - firstAtEnd, &shown);
        SelectObject(dc, old);
        ReleaseDC(h, dc);
        caretFits = shown.cx <= format.right - format.left;
        dialog.combo.SetEditSel(0, 0);
        UpdateWindow(h);
        firstAtStart = edit->firstVisible;
        // Ends the dialog so that Execute returns and the collected values can be checked.
        headless::PressKey(VK_ESCAPE);
    }});
    dialog.Execute();
    // With a zero width the pixel loops would not run and the equal counts below would prove
    // nothing.
    EXPECT_GT(wordWidth, 0);
    // Equality means an unbroken line exactly as wide as the word.
    EXPECT_EQ(redUnderWord, wordWidth);
    EXPECT_EQ(redUnderRest, 0);
    EXPECT_EQ(highlightUnderSelected, wordWidth / 2);
    EXPECT_GT(firstAtEnd, 0);
    EXPECT_TRUE(caretFits);
    EXPECT_EQ(firstAtStart, 0);
}

}  // namespace
}  // namespace gui_test
