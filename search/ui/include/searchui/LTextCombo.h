// The query combo with a history of texts: a drop-down combo with an edit
// field whose list holds the remembered texts of a history (17 the query
// texts, 18 the search card's).
//
// Its edit watches what the user types. In the word-checking modes (1, 3)
// it marks noise words, operators and words no word index knows, and offers
// the index words that complete the word under the caret; in the value mode
// (2) it offers the values of an attribute's index that begin with the text.
// The look-ups run in idle steps, one word a step, while the edit has the
// focus and the list is closed. One thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/IdleLoop.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "gui/Lists.h"
#include "gui/STextCombo.h"
#include "gui/CommandIds.h"

class DisPicture;
class MenuCfg;
class NameTable;
class WordsFromDict;

class LTextCombo : public ComboBox {
public:
    static constexpr DWORD kStyle = WS_BORDER | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP;

    // Modes: 0 no checking; 1 and 3 word checking of a context query; 2
    // value completion for the (area, attribute) index.
    enum Mode : int { kPlain = 0, kWords = 1, kValues = 2, kWordsOther = 3 };
    static constexpr int kMenuValues = 120, kMenuWords = 123;
    static constexpr int kCmdDictionary = cmd::kDictionary, kCmdFormula = cmd::kFormula;
    static constexpr int kNoiseTip = 6545, kUnknownTip = 6546, kNoValuesTip = 6907;
    static constexpr int kAnyEnding = 6905;  // the last completion row's word

    class TextEdit;
    class VocPopupWnd;
    class ComboPopupWnd;

    // history: 17 or 18; another kind has no history. Mode 0.
    LTextCombo(Window* owner, int id, int history);
    // pictures (borrowed, may be null) with frame pictureIndex: the edit
    // button, shown while the edit has the focus.
    LTextCombo(Window* owner, int id, int history, int mode, DisPicture* pictures = nullptr, int pictureIndex = 0,
               uint16_t area = 0, uint16_t attribute = 0);

    void OnCreate() override;
    std::unique_ptr<EditCombo> CreateEdit() override;
    // Adds the text shown (at most 256 characters) to the history.
    void RememberText();
    // Sets the mode and, from it, the suggestion switch (before creation).
    void SetMode(int value);
    // The edit; null before the combo is created.
    TextEdit* Editor();

    // The number a pasted text names: the word after a word "N" or "№", or
    // the rest of a word beginning with "№"; false when none does.
    static bool PastedNumber(const char* text, std::string* number);

    STextState* history;  // borrowed; null: none
    int mode = kPlain;
    int suggest = 0;      // the completion popup opens by itself
    DisPicture* pictures = nullptr;
    int pictureIndex = 0;
    uint16_t area = 0, attribute = 0;
    int numbers = 0;      // pasting a text keeps only the number it names
};

// The combo's edit: the word ranges and their marks, the bad words, the
// popup under the edit.
class LTextCombo::TextEdit : public STextEditCombo, public IdleLoop {
public:
    // Marks of a word range.
    enum Mark : int32_t { kPlain = 0, kNoise = 1, kUnknown = 2, kKnown = 3, kMasked = 4, kOperator = 5 };
    struct WordPos {
        int32_t start, end, mark;
    };
    struct BadWord {
        std::string word;  // upper case
        int inUse;
    };
    // kTaken: a row went into the text; the caret stays where it ends.
    enum CloseRequest : int { kNoClose = 0, kClose = 1, kClosedByEsc = 2, kTaken = 3 };
    static constexpr COLORREF kUnknownColour = RGB(119, 0, 0);
    static constexpr COLORREF kNoiseColour = RGB(128, 128, 128);
    static constexpr COLORREF kOperatorColour = RGB(0, 0, 160);

    TextEdit(LTextCombo* combo, int id);
    ~TextEdit() override;

    int RangeCount() override;
    COLORREF MarkedRange(int n, int* start, int* end) override;
    int Step() override;

    void OnCreate() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnTextChanged() override;
    void OnButton() override;
    void SetFilteredText(const char* text) override;
    MenuCfg* GetContextMenu(int x, int y) override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;

    // One idle step; answers whether work is left for the next.
    bool IdleStep();
    // Parses the text into word ranges and refreshes the bad words.
    void ParseText();
    // The range holding the caret range, or -1.
    int RangeAt(int start, int end);
    // Looks range up in the word index; withPopup shows the answer.
    void LookUp(int range, bool withPopup);
    // The value completion of the text.
    void LookUpValues();
    // Tool tip kind (1 noise, 2 unknown, 10 no values) about word at the
    // horizontal offset.
    void ShowTip(int kind, const std::string& word, int offset);
    void ShowWords(const WordsFromDict& words, const std::string& typed, int range);
    void ShowValues(const NameTable& values);
    void DeletePopup();
    // A row of the completion popup was taken.
    void TakeRow(const char* row, int valuesMode);
    // The x of character i in the edit's client area.
    int OffsetOf(int i);
    std::string Text();
    std::string RangeText(int range);

    LTextCombo* owner;  // the combo
    int changed = 0;
    std::vector<WordPos> wordPos;
    std::vector<BadWord> badWords;
    int caretStart = -1, caretEnd = -1;
    std::unique_ptr<Window> popup;  // a VocPopupWnd, a ComboPopupWnd or none
    int popupRange = -1;
    int closeRequest = kNoClose;
};

// The completion popup: a marker column and a column of up to 11 rows.
class LTextCombo::VocPopupWnd : public Grid {
public:
    static constexpr int kRows = 11, kRowSize = 64;

    // The current row's pointer.
    class VocCurCol : public PictCol {
    public:
        explicit VocCurCol(VocPopupWnd* popup);
        int FrameOf(int row) override;
    };
    class VocTextCol : public TextCol {
    public:
        explicit VocTextCol(VocPopupWnd* popup);
        const char* Text(int row) override;
        VocPopupWnd* popup;
    };

    // valuesMode: rows are values, taken whole.
    VocPopupWnd(TextEdit* edit, int valuesMode, int offset);
    ~VocPopupWnd() override;

    // Copies text into the next row, cut to 63 bytes.
    void AddRow(const char* text);
    // Creates the popup under (or above) the edit.
    void Open();
    void TakeCurrent();

    void Create(const RECT& rect, HWND parent) override;
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    int DrawCell(HDC dc, int column, int row, const RECT& cell, const RECT& update, HBRUSH brush) override;

    TextEdit* edit;
    int valuesMode;
    int offset;
    std::array<std::array<char, kRowSize>, kRows> rows{};
    int count = 0;
    VocCurCol marker;
    VocTextCol words;
    int hooked = 0;
    // 1 once the user moved in the list (keys or mouse): only then does
    // Enter take its current row.
    int chosen = 0;
};

// The tool tip: one message about a word.
class LTextCombo::ComboPopupWnd : public ChildWindow {
public:
    enum Kind : int { kNoise = 1, kUnknown = 2, kNoValues = 10 };

    ComboPopupWnd(TextEdit* edit, int kind, const char* word, int offset);
    ~ComboPopupWnd() override;

    // The message text.
    std::string Message() const;
    void Open();

    const char* ClassName() override { return "TavrixPopup"; }
    void Create(const RECT& rect, HWND parent) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& update) override;
    using ChildObject::Paint;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;

    TextEdit* edit;
    int kind;
    char word[33] = {};
    int offset;
    int hooked = 0;
};
