// LTextCombo: the query combo with a history of texts, word completion from the indexes, pasted document numbers
// and tips.
#include "searchui/LTextCombo.h"

#include <algorithm>
#include <cstring>

#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/wordindex/WordsFromDict.h"
#include "database/volume/LanguageBlock.h"
#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Gdi.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "search/ContextCondition.h"
#include "search/WordLookups.h"
#include "searchui/FormInputDialog.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"

namespace {

constexpr size_t kMaxParsed = 512;
constexpr size_t kMaxWord = 31;
constexpr size_t kTipWord = 28;      // longer texts are cut here and get "..."
constexpr int kShownWords = 10;
constexpr int kGap = 8;              // between the edit and a popup
constexpr COLORREF kInfoBackground = RGB(255, 255, 225);
const char kNumberSign[] = "\xB9";   // "№"

// A text of a tool tip: long ones cut with "...".
std::string TipWord(const std::string& text) {
    if (text.size() <= kTipWord - 1) return text;
    return text.substr(0, kTipWord) + "...";
}

std::string ProductString(int id) {
    char text[256] = "";
    for (HMODULE module : {ResDllLibrary(), MainResourceLibrary()})
        if (module && LoadStringA(module, UINT(id), text, sizeof text) > 0) return text;
    return "";
}

RECT ScreenRectOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

// The top of a popup of height h under the edit, or above it when it would
// leave the screen (raise: the extra lift above).
int PopupTop(const RECT& edit, int h, int raise) {
    // With the edit at 560 to 580, a screen of 768 and h 200, below is 588 and 788 is too far, so
    // the popup starts at 560 - 200 - 8 = 352, less raise.
    const int below = edit.bottom + kGap;
    if (below + h <= GetSystemMetrics(SM_CYSCREEN)) return below;
    return edit.top - h - kGap - raise;
}

int PopupLeft(const RECT& edit, int offset, int w, int margin) {
    int x = edit.left + offset + 10;
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    // A popup that would pass the right edge is moved left: x 910 and w 200 on a screen of 1024
    // with margin 2 give 822. One wider than the screen starts at 0.
    if (x + w > screen - margin) x = screen - margin - w;
    return std::max(0, x);
}

}  // namespace

// ---- The combo ----

LTextCombo::LTextCombo(Window* owner, int id, int kind) : LTextCombo(owner, id, kind, kPlain) {}

// Kinds 17 and 18 each have a history that combos of that kind share; for another kind history is
// null, and OnCreate and RememberText then leave it alone.
LTextCombo::LTextCombo(Window* owner, int id, int kind, int mode_, DisPicture* pictures_, int pictureIndex_,
                       uint16_t area_, uint16_t attribute_)
    : ComboBox(owner, id, kStyle),
      history(kind == 17 ? &queryTextHistory : kind == 18 ? &cardTextHistory : nullptr),
      mode(mode_),
      suggest(mode_ != kPlain ? 1 : 0),
      pictures(pictures_),
      pictureIndex(pictureIndex_),
      area(area_),
      attribute(attribute_) {}

void LTextCombo::OnCreate() {
    ComboBox::OnCreate();
    if (!history) return;
    for (const std::string& text : history->texts) AddString(text.c_str());
}

void LTextCombo::SetMode(int value) {
    mode = value;
    suggest = value != kPlain ? 1 : 0;
}

std::unique_ptr<EditCombo> LTextCombo::CreateEdit() { return std::make_unique<TextEdit>(this, controlId); }

LTextCombo::TextEdit* LTextCombo::Editor() { return dynamic_cast<TextEdit*>(edit.get()); }

void LTextCombo::RememberText() {
    if (!history) return;
    char text[257] = "";
    GetText(text, sizeof text);
    history->Remember(text);
}

// Splits the text at blanks and control characters and takes the first number mark it finds:
// "Order N 123" gives 123, and a word that begins with the number sign gives what follows the
// sign. "N123" in one word is no mark. Without a mark *number stays untouched.
bool LTextCombo::PastedNumber(const char* text, std::string* number) {
    std::vector<std::string> words;
    for (const char* p = text; *p;) {
        while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
        const char* start = p;
        while (*p && static_cast<unsigned char>(*p) > ' ') ++p;
        if (p > start) words.emplace_back(start, p);
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "N" || word == kNumberSign) {
            if (i + 1 < words.size()) {
                *number = words[i + 1];
                return true;
            }
            // A lone mark at the end has no number after it; going on here keeps the test below
            // from accepting the sign with an empty number.
            continue;
        }
        if (word.compare(0, 1, kNumberSign) == 0) {
            *number = word.substr(1);
            return true;
        }
    }
    return false;
}

// ---- The edit ----

LTextCombo::TextEdit::TextEdit(LTextCombo* combo_, int id) : STextEditCombo(combo_, id), owner(combo_) {
    picture = combo_->pictures;
    frame = combo_->pictureIndex;
    shown = 0;
}

// The popup points back to this edit, so it goes before the edit's own members do.
LTextCombo::TextEdit::~TextEdit() { popup.reset(); }

void LTextCombo::TextEdit::OnCreate() {
    STextEditCombo::OnCreate();
    changed = 1;
}

std::string LTextCombo::TextEdit::Text() {
    char text[kMaxParsed + 1] = "";
    if (handle) GetText(text, sizeof text);
    return text;
}

std::string LTextCombo::TextEdit::RangeText(int range) {
    const std::string text = Text();
    const WordPos& r = wordPos[size_t(range)];
    // The positions date from the last parse and the text may have become shorter since; a start
    // past the end gives an empty string, and substr cuts an end that is too far.
    if (r.start < 0 || size_t(r.start) >= text.size()) return "";
    return text.substr(size_t(r.start), size_t(std::max(0, r.end - r.start)));
}

// Counts the ranges that MarkedRange can return, so the two must test the same marks; valid n run
// from 0 to this count less one.
int LTextCombo::TextEdit::RangeCount() {
    int n = 0;
    for (const WordPos& r : wordPos)
        if (r.mark == kNoise || r.mark == kUnknown || r.mark == kOperator) ++n;
    return n;
}

COLORREF LTextCombo::TextEdit::MarkedRange(int n, int* start, int* end) {
    for (const WordPos& r : wordPos) {
        if (r.mark != kNoise && r.mark != kUnknown && r.mark != kOperator) continue;
        if (n-- > 0) continue;
        *start = r.start;
        *end = r.end;
        return r.mark == kUnknown ? kUnknownColour : r.mark == kNoise ? kNoiseColour : kOperatorColour;
    }
    *start = *end = 0;
    return 0;
}

void LTextCombo::TextEdit::OnTextChanged() {
    changed = 1;
    STextEditCombo::OnTextChanged();
}

void LTextCombo::TextEdit::OnSetFocus() {
    STextEditCombo::OnSetFocus();
    if (picture) ShowButton(1);
}

void LTextCombo::TextEdit::OnKillFocus() {
    STextEditCombo::OnKillFocus();
    DeletePopup();
    // No caret position equals -1, so the first idle step after the focus returns sees a move and
    // can show the popup again.
    caretStart = caretEnd = -1;
    if (picture) ShowButton(0);
    if (handle) InvalidateRect(handle, nullptr, FALSE);
    if (owner->handle) InvalidateRect(owner->handle, nullptr, FALSE);
}

void LTextCombo::TextEdit::OnButton() {
    Window* target = owner->owner;
    if (target && target->handle) PostMessageA(target->handle, WM_COMMAND, MAKEWPARAM(owner->controlId, 0), 0);
}

void LTextCombo::TextEdit::SetFilteredText(const char* text) {
    std::string number;
    // When numbers is set, pasted text with a number mark becomes that number alone and replaces
    // the whole text, not just the selection. OnTextChanged is called by hand here so that idle
    // takes up the new text.
    if (owner->numbers && handle && text && PastedNumber(text, &number)) {
        SetText(number.c_str());
        SetSel(0, -1);
        OnTextChanged();
        return;
    }
    STextEditCombo::SetFilteredText(text);
}

MenuCfg* LTextCombo::TextEdit::GetContextMenu(int x, int y) {
    if (!owner->suggest) return STextEditCombo::GetContextMenu(x, y);
    static MenuCfg* menus[2] = {nullptr, nullptr};  // live as long as the program
    const bool values = owner->mode == kValues || owner->mode == kWordsOther;
    MenuCfg*& menu = menus[values ? 0 : 1];
    if (!menu) menu = new MenuCfg(values ? kMenuValues : kMenuWords);
    return menu;
}

int LTextCombo::TextEdit::CommandState(int id, int* state) {
    if (id == kCmdFormula) {
        *state = picture && shown ? 1 : 0;
        return 1;
    }
    if (id == kCmdDictionary) {
        *state = 0;
        if ((owner->mode == kWords || owner->mode == kWordsOther) && !owner->Dropped()) {
            // The marks must be those of the text shown.
            IdleStep();
            DWORD start = 0, end = 0;
            SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            const int range = RangeAt(int(start), int(end));
            // A caret outside the ranges gives -1, which leaves the command on, as do words that
            // are known or not looked up yet.
            const int mark = range >= 0 ? wordPos[size_t(range)].mark : -1;
            *state = mark != kNoise && mark != kUnknown && mark != kMasked ? 1 : 0;
        }
        return 1;
    }
    return STextEditCombo::CommandState(id, state);
}

int LTextCombo::TextEdit::OnCommand(int id) {
    if (id == kCmdFormula) {
        int state = 0;
        CommandState(id, &state);
        if (state) RunFormInputDialog(owner);
        return 1;
    }
    // The dictionary is the window's to show.
    if (id == kCmdDictionary) return 0;
    return STextEditCombo::OnCommand(id);
}

int LTextCombo::TextEdit::Step() { return IdleStep() ? kPollAgain : 0; }

// Rebuilds wordPos from the text by letting a throwaway ContextCondition split it into tokens.
// Words not known to be bad come out as kPlain, which means not looked up yet; IdleStep then has
// them checked one at a time.
void LTextCombo::TextEdit::ParseText() {
    DataBase* database = AppDataBase();
    std::string text = Text();
    if (text.size() > kMaxParsed) text.resize(kMaxParsed);
    std::vector<StringToken> elements;
    if (!text.empty()) {
        ContextCondition probe;
        probe.SetFieldNumber(0xFFFF);
        probe.AddPattern(text.c_str());
        try {
            probe.ParseElements(database, elements);
        } catch (const ParcerError&) {
            // What was read before the fault is marked.
        }
    }
    // badWords remembers words the indexes did not have. Those found again below are marked
    // kUnknown without a new lookup; the others are erased after the loop, so the list holds just
    // what the text still contains.
    for (BadWord& bad : badWords) bad.inUse = 0;
    wordPos.clear();
    for (const StringToken& e : elements) {
        // Empty tokens and tokens past the cut text are left out, so each range lies within the
        // text.
        if (!e.length || e.position + e.length > text.size()) continue;
        WordPos range{e.position, e.position + e.length, kPlain};
        switch (e.kind) {
        case StringToken::kWord: {
            std::string upper = text.substr(e.position, e.length);
            if (database && database->GetLanguageInfo())
                database->GetLanguageInfo()->ToUpper(upper.data(), uint32_t(upper.size()));
            for (BadWord& bad : badWords) {
                if (bad.word != upper) continue;
                bad.inUse = 1;
                range.mark = kUnknown;
            }
            break;
        }
        case StringToken::kStopWord: range.mark = kNoise; break;
        case StringToken::kOperator: range.mark = kOperator; break;
        default: range.mark = kMasked; break;
        }
        wordPos.push_back(range);
    }
    badWords.erase(std::remove_if(badWords.begin(), badWords.end(), [](const BadWord& b) { return !b.inUse; }),
                   badWords.end());
    if (handle) InvalidateRect(handle, nullptr, FALSE);
    // Makes the next idle step treat the caret as moved, since the word under it may have a new
    // mark.
    caretStart = caretEnd = -1;
    // The popup's range was one of the old list.
    popupRange = -1;
}

// Both ends count as inside, so a caret right after the last letter still belongs to the word:
// range 4 to 8 holds caret 8. Where two ranges touch, the earlier wins, and a selection that goes
// beyond a range finds none.
int LTextCombo::TextEdit::RangeAt(int start, int end) {
    for (size_t i = 0; i < wordPos.size(); ++i)
        if (wordPos[i].start <= start && wordPos[i].end >= end) return int(i);
    return -1;
}

int LTextCombo::TextEdit::OffsetOf(int i) {
    if (!handle) return 0;
    const LRESULT at = SendMessageA(handle, EM_POSFROMCHAR, WPARAM(i), 0);
    // A character scrolled out to the left has a negative x; the cast to short keeps the sign and
    // max turns it into 0.
    return std::max(0, int(static_cast<short>(LOWORD(at))));
}

// Does one small piece of background work, and only with the focus in the edit and the list
// closed. A requested close comes first, then the parse of changed text, then the popup for a
// moved caret, and with the caret at rest one lookup. True asks to be polled again; false means
// nothing is left for now.
bool LTextCombo::TextEdit::IdleStep() {
    if (!handle || owner->mode == kPlain || GetFocus() != handle || owner->Dropped()) return false;
    if (closeRequest) {
        // Popups ask for their removal through closeRequest, because they do so from their own
        // message handling, where deleting them would destroy the object at work.
        DeletePopup();
        // After kClose the popup may come back for the same caret; after kTaken or kClosedByEsc it
        // stays away until the caret or the text changes.
        if (closeRequest == kClose) caretStart = caretEnd = -1;
        closeRequest = kNoClose;
    }
    if (owner->mode == kValues) {
        if (changed) {
            // Cleared before the lookup, so a change that arrives while it runs sets the flag
            // again.
            changed = 0;
            LookUpValues();
        }
        return false;
    }
    if (changed) {
        changed = 0;
        ParseText();
    }
    DWORD selStart = 0, selEnd = 0;
    SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    if (int(selStart) != caretStart || int(selEnd) != caretEnd) {
        caretStart = int(selStart);
        caretEnd = int(selEnd);
        const int range = RangeAt(caretStart, caretEnd);
        if (range >= 0 && range == popupRange && popup) return true;
        if (range < 0) {
            DeletePopup();
            return true;
        }
        switch (wordPos[size_t(range)].mark) {
        case kNoise:
        case kUnknown:
            ShowTip(wordPos[size_t(range)].mark, RangeText(range), OffsetOf(wordPos[size_t(range)].start));
            // Set after ShowTip, because that goes through DeletePopup, which resets it to -1.
            popupRange = range;
            break;
        case kKnown:
            if (owner->suggest)
                LookUp(range, true);
            else
                DeletePopup();
            break;
        case kPlain: LookUp(range, true); break;
        default: DeletePopup(); break;
        }
        return true;
    }
    for (size_t i = 0; i < wordPos.size(); ++i) {
        if (wordPos[i].mark != kPlain) continue;
        // One word per step keeps each step short: three unchecked words take three steps, and the
        // third returns false.
        LookUp(int(i), false);
        for (const WordPos& r : wordPos)
            if (r.mark == kPlain) return true;
        return false;
    }
    return false;
}

// Looks a range up as a prefix in the indexes and turns its mark into kKnown or kUnknown.
// withPopup is set for the word at the caret, which then gets its list or tip; background checks
// just set the mark.
void LTextCombo::TextEdit::LookUp(int range, bool withPopup) {
    DataBase* database = AppDataBase();
    if (!database) return;
    std::string word = RangeText(range);
    if (word.size() > kMaxWord) word.resize(kMaxWord);
    WordsFromDict words;
    WndYield yield;
    // Without a result the mark stays as it was, so a word still kPlain is tried again by a later
    // idle step.
    if (!CollectWordsByPrefix(*database, &yield, word.c_str(), words)) return;
    WordPos& r = wordPos[size_t(range)];
    if (words.Count()) {
        r.mark = kKnown;
        if (!withPopup) return;
        if (owner->suggest)
            ShowWords(words, word, range);
        else
            DeletePopup();
        return;
    }
    r.mark = kUnknown;
    std::string upper = word;
    if (database->GetLanguageInfo()) database->GetLanguageInfo()->ToUpper(upper.data(), uint32_t(upper.size()));
    // Remembered for ParseText, which marks the word at the next edit without another lookup.
    badWords.push_back({upper, 1});
    if (handle) InvalidateRect(handle, nullptr, FALSE);
    if (withPopup) {
        ShowTip(ComboPopupWnd::kUnknown, word, OffsetOf(r.start));
        popupRange = range;
    }
}

void LTextCombo::TextEdit::LookUpValues() {
    DataBase* database = AppDataBase();
    std::string text = Text();
    if (text.size() > kMaxParsed) text.resize(kMaxParsed);
    if (!database || text.empty()) {
        DeletePopup();
        return;
    }
    NameTable values;
    WndYield yield;
    if (!CollectAttrsByPrefix(*database, &yield, text.c_str(), owner->area, owner->attribute, values)) return;
    if (values.Count())
        ShowValues(values);
    else
        ShowTip(ComboPopupWnd::kNoValues, text, 0);
}

// Replaces the popup that is open, as there is one at most. popup owns the tip before Open runs;
// the raw pointer stays good because the move only hands over ownership.
void LTextCombo::TextEdit::ShowTip(int kind, const std::string& word, int offset) {
    DeletePopup();
    auto tip = std::make_unique<ComboPopupWnd>(this, kind, TipWord(word).c_str(), offset);
    ComboPopupWnd* shown_ = tip.get();
    popup = std::move(tip);
    shown_->Open();
}

// Shows at most ten words, with their endings, if they have them, in brackets, and a last row for
// the typed text with a star. TakeRow later strips the brackets, so both must agree on the blank
// and bracket that part them.
void LTextCombo::TextEdit::ShowWords(const WordsFromDict& words, const std::string& typed, int range) {
    DeletePopup();
    auto list = std::make_unique<VocPopupWnd>(this, 0, OffsetOf(wordPos[size_t(range)].start));
    for (uint32_t i = 0; i < words.Count() && i < uint32_t(kShownWords); ++i) {
        const WordFromDict& entry = words.Entry(i);
        std::string row = entry.word;
        if (*entry.endings) row += std::string(" (") + entry.endings + ")";
        list->AddRow(row.c_str());
    }
    // This row has two blanks before the bracket and TakeRow cuts at the second, so "cat" is taken
    // as "cat* " with one blank after the star.
    list->AddRow((typed + "* " + " (" + ProductString(kAnyEnding) + ")").c_str());
    VocPopupWnd* shown_ = list.get();
    popup = std::move(list);
    popupRange = range;
    shown_->Open();
}

void LTextCombo::TextEdit::ShowValues(const NameTable& values) {
    DeletePopup();
    auto list = std::make_unique<VocPopupWnd>(this, 1, 0);
    for (uint32_t i = 0; i < values.Count() && i < uint32_t(kShownWords); ++i) list->AddRow(values.Name(i));
    VocPopupWnd* shown_ = list.get();
    popup = std::move(list);
    shown_->Open();
}

void LTextCombo::TextEdit::DeletePopup() {
    popup.reset();
    popupRange = -1;
}

void LTextCombo::TextEdit::TakeRow(const char* row, int valuesMode) {
    if (!handle) return;
    if (valuesMode) {
        SetText(row);
        SetSel(int(strlen(row)), 0);
    } else if (popupRange >= 0 && size_t(popupRange) < wordPos.size()) {
        std::string text = row;
        // Cuts off the endings: "cat (s)" becomes "cat". A row without a bracket is taken whole.
        const size_t open = text.rfind('(');
        if (open != std::string::npos) {
            const size_t blank = text.rfind(' ', open);
            if (blank != std::string::npos) text.resize(blank);
        }
        WordPos& r = wordPos[size_t(popupRange)];
        // changed is cleared below and no parse follows, so the ranges are moved by hand: "cat"
        // over a range 4 to 6 gives delta 1, its end becomes 7 and a range that starts at 7 moves
        // to 8.
        const int delta = int(text.size()) - (r.end - r.start);
        SetSel(r.start, r.end - r.start);
        SendMessageA(handle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        r.end += delta;
        for (size_t i = size_t(popupRange) + 1; i < wordPos.size(); ++i) {
            wordPos[i].start += delta;
            wordPos[i].end += delta;
        }
        DWORD start = 0, end = 0;
        SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        caretStart = int(start);
        caretEnd = int(end);
    }
    // Comes after the text is replaced, as that can set the flag through OnTextChanged.
    changed = 0;
    // The list goes at once, so that the next Enter is the dialog's; the
    // caret stays where the word ends, so idle does not reopen the list
    // for the word just taken.
    if (popup && popup->handle) ShowWindow(popup->handle, SW_HIDE);
    closeRequest = valuesMode ? kClose : kTaken;
}

// ---- The completion popup ----

LTextCombo::VocPopupWnd::VocCurCol::VocCurCol(VocPopupWnd* popup) : PictCol(popup, 0, &SmallPictures()) {
    vertLine = horzLine = 0;
}

int LTextCombo::VocPopupWnd::VocCurCol::FrameOf(int row) { return row == grid->currentRow ? 5 : -1; }

LTextCombo::VocPopupWnd::VocTextCol::VocTextCol(VocPopupWnd* popup_) : TextCol(popup_, 1), popup(popup_) {
    flags |= kStretch;
    vertLine = horzLine = 0;
}

const char* LTextCombo::VocPopupWnd::VocTextCol::Text(int row) {
    return row >= 0 && row < popup->count ? popup->rows[size_t(row)].data() : nullptr;
}

LTextCombo::VocPopupWnd::VocPopupWnd(TextEdit* edit_, int valuesMode_, int offset_)
    : Grid(nullptr, 0), edit(edit_), valuesMode(valuesMode_), offset(offset_), marker(this), words(this) {
    style = WS_POPUP | WS_BORDER;
    gridFlags = kNoActivate | kFixedCurrent;
    columnCount = 2;
    // Only the text column takes the width that is left.
    fixedColumns = 1;
}

LTextCombo::VocPopupWnd::~VocPopupWnd() {
    // The hook goes first, so that no message is passed to a window being destroyed.
    if (hooked) RemoveMessageHook(this);
    if (handle) DestroyWindow();
}

void LTextCombo::VocPopupWnd::AddRow(const char* text) {
    if (count >= kRows) return;
    // A row is cut to its slot: long endings or a long last word never pass it.
    std::array<char, kRowSize>& row = rows[size_t(count++)];
    const size_t length = strnlen(text, kRowSize - 1);
    memcpy(row.data(), text, length);
    row[length] = 0;
    rowCount = count;
}

void LTextCombo::VocPopupWnd::Create(const RECT& rect, HWND parent) {
    CreateHandle(WS_EX_TOOLWINDOW, rect, parent, nullptr);
}

void LTextCombo::VocPopupWnd::Open() {
    if (!edit->handle) return;
    // The window is made small at first, since measuring the rows needs its handle; the real size
    // and place follow below.
    Create(RECT{0, 0, 10, 10}, edit->handle);
    // The widest row and the marker's column make the width.
    int width = 0;
    {
        HDC dc = GetDC(handle);
        HGDIOBJ old = SelectObject(dc, Font());
        for (int i = 0; i < count; ++i) {
            SIZE size{};
            GetTextExtentPoint32A(dc, rows[size_t(i)].data(), int(strlen(rows[size_t(i)].data())), &size);
            width = std::max(width, int(size.cx));
        }
        SelectObject(dc, old);
        ReleaseDC(handle, dc);
    }
    int height = 0;
    for (int i = 0; i < count; ++i) height += RowHeight(i);
    // The text column draws 2 pixels in from each side; the frame takes 2.
    const int w = width + 4 + marker.Width() + 2, h = height + 2;
    const RECT at = ScreenRectOf(edit->handle);
    // SWP_NOACTIVATE and SW_SHOWNOACTIVATE leave the focus in the edit, where typing goes on and
    // without which IdleStep does nothing. The keys for the list therefore come through the
    // message hook.
    SetWindowPos(handle, nullptr, PopupLeft(at, offset, w, 2), PopupTop(at, h, 0), w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Refresh();
    ShowWindow(handle, SW_SHOWNOACTIVATE);
    AddMessageHook(this);
    hooked = 1;
}

int LTextCombo::VocPopupWnd::DrawCell(HDC dc, int column, int row, const RECT& cell, const RECT& update, HBRUSH) {
    HBRUSH info = CreateSolidBrush(kInfoBackground);
    const int r = Grid::DrawCell(dc, column, row, cell, update, info);
    DeleteObject(info);
    return r;
}

void LTextCombo::VocPopupWnd::TakeCurrent() {
    if (currentRow < 0 || currentRow >= count) return;
    const std::string row = rows[size_t(currentRow)].data();
    edit->TakeRow(row.c_str(), valuesMode);
}

void LTextCombo::VocPopupWnd::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP) return;
    // Once the mouse is used on the list, Enter takes the current row instead of going to the
    // dialog.
    chosen = 1;
    Grid::OnMouse(msg, keys, x, y);
    if (msg == WM_LBUTTONUP) TakeCurrent();
}

// Acts on messages that come through the hook. Result 1 with *handled set keeps the key from the
// edit and the dialog; 0 lets it go on.
int LTextCombo::VocPopupWnd::PreTranslate(MSG* msg, int* handled, int fromHook) {
    if (!fromHook || !handle || !IsWindowVisible(handle)) return 0;
    const UINT m = msg->message;
    if (m == WM_KEYDOWN || m == WM_KEYUP) {
        switch (msg->wParam) {
        case VK_RETURN:
            // Until the user moves into the list, Enter belongs to what
            // was typed: the list goes and the key goes on to the dialog.
            if (!chosen) {
                if (m == WM_KEYDOWN) {
                    ShowWindow(handle, SW_HIDE);
                    edit->closeRequest = TextEdit::kClosedByEsc;
                }
                return 0;
            }
            if (m == WM_KEYDOWN) TakeCurrent();
            *handled = 1;
            return 1;
        case VK_ESCAPE:
            // Escape is swallowed so that it closes the list and not the dialog; the next idle
            // step removes the popup.
            if (m == WM_KEYDOWN) edit->closeRequest = TextEdit::kClosedByEsc;
            *handled = 1;
            return 1;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN: {
            unsigned key = unsigned(msg->wParam) | (m == WM_KEYUP ? 0x8000u : 0u);
            if (m == WM_KEYDOWN) {
                chosen = 1;
                OnKeyDown(&key);
            }
            *handled = 1;
            return 1;
        }
        default: break;
        }
        return 0;
    }
    // A system key such as Alt, or a press on another window's frame, hides the list at once and
    // still goes on to its target.
    if (m == WM_SYSKEYDOWN || (m == WM_NCLBUTTONDOWN && msg->hwnd != handle)) {
        ShowWindow(handle, SW_HIDE);
        edit->closeRequest = TextEdit::kClose;
    }
    return 0;
}

// ---- The tool tip ----

LTextCombo::ComboPopupWnd::ComboPopupWnd(TextEdit* edit_, int kind_, const char* word_, int offset_)
    : ChildWindow(nullptr, WS_POPUP | WS_BORDER, 0), edit(edit_), kind(kind_), offset(offset_) {
    style = WS_POPUP | WS_BORDER;
    strncpy(word, word_, sizeof word - 1);
}

LTextCombo::ComboPopupWnd::~ComboPopupWnd() {
    if (hooked) RemoveMessageHook(this);
    if (handle) DestroyWindow();
}

std::string LTextCombo::ComboPopupWnd::Message() const {
    const int id = kind == kNoise ? kNoiseTip : kind == kUnknown ? kUnknownTip : kNoValuesTip;
    return FormatResString(id, word);
}

void LTextCombo::ComboPopupWnd::Create(const RECT& rect, HWND parent) {
    CreateHandle(WS_EX_TOOLWINDOW, rect, parent, nullptr);
}

void LTextCombo::ComboPopupWnd::Open() {
    if (!edit->handle) return;
    Create(RECT{0, 0, 10, 10}, edit->handle);
    const std::string text = Message();
    // DT_CALCRECT draws nothing and fits the box to the text, which wraps at 1000 pixels.
    RECT box{0, 0, 1000, 1000};
    HDC dc = GetDC(handle);
    HGDIOBJ old = SelectObject(dc, StyleFontOf(edit));
    DrawTextA(dc, text.c_str(), -1, &box, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(handle, dc);
    // Matches Paint: a text of 100 by 16 gives a window of 110 by 22; the border takes 1 pixel a
    // side, and the insets of 4 and 2 there leave 100 by 16 again.
    const int w = box.right - box.left + 10, h = box.bottom - box.top + 6;
    const RECT at = ScreenRectOf(edit->handle);
    SetWindowPos(handle, nullptr, PopupLeft(at, offset, w, 10), PopupTop(at, h, 12), w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(handle, SW_SHOWNOACTIVATE);
    AddMessageHook(this);
    hooked = 1;
}

LRESULT LTextCombo::ComboPopupWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // A click must not take the focus from the edit, so it neither activates the tip nor reaches
    // it.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATEANDEAT;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return 0;
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

void LTextCombo::ComboPopupWnd::Paint(HDC dc, const RECT&) {
    RECT client;
    GetClientRect(handle, &client);
    HBRUSH info = CreateSolidBrush(kInfoBackground);
    FillRect(dc, &client, info);
    DeleteObject(info);
    // The same font as in Open, or the text would wrap differently from the size measured.
    HGDIOBJ old = SelectObject(dc, StyleFontOf(edit));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT text{client.left + 4, client.top + 2, client.right - 4, client.bottom - 2};
    const std::string message = Message();
    DrawTextA(dc, message.c_str(), -1, &text, DT_WORDBREAK);
    SelectObject(dc, old);
}

int LTextCombo::ComboPopupWnd::PreTranslate(MSG* msg, int* handled, int fromHook) {
    if (!fromHook || !handle || !IsWindowVisible(handle)) return 0;
    const UINT m = msg->message;
    // Just Escape is held back; other keys go on to the edit, as a tip has nothing to choose.
    if (m == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        edit->closeRequest = TextEdit::kClosedByEsc;
        *handled = 1;
        return 1;
    }
    if (m == WM_SYSKEYDOWN || (m == WM_NCLBUTTONDOWN && msg->hwnd != handle)) {
        ShowWindow(handle, SW_HIDE);
        edit->closeRequest = TextEdit::kClose;
    }
    return 0;
}
