// Verbs for screen-text tests: the display styles in the fixed-metric test
// font (8 x 16 cells at 12 points, ascent 12), paragraphs built piece by
// piece in a text field, an owner that records what it is told, an inline
// box object, and painting into a memory bitmap whose pixels are read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/LangDll.h"
#include "core/Resources.h"
#include "docmodel/DocTextField.h"
#include "gui/Gdi.h"
#include "gui/Gui.h"
#include "gui/SysFont.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "platform/paint.h"
#include "viewer/LinkTarget.h"
#include "viewer/ScreenText.h"
#include "viewer/ViewerFontMetrics.h"
#include "viewer/ViewerHooks.h"

namespace viewer_test {

namespace headless = platform::headless;

constexpr int kCell = 8;    // test font cell at 12 points
constexpr int kLine = 16;
constexpr uint16_t kLinkKind = kRunMarker | kMarkLink;

// Colour indexes of the styles' palette the tests give the styles.
constexpr int kBlue = 2, kRed = 6, kMagenta = 5, kDarkGreen = 12;

// The start of a screenshot test's X side, run in the child: a real X
// display, the language bound, the program's window classes.
inline void StartX11Child() {
    ASSERT_FALSE(headless::Active());
    BindLanguage(0);
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
}

// Sets a display style's font: the test font (or face) at points, with
// underline and a palette colour.
inline void SetStyle(int style, int points, int colour = 0, bool underline = false, const char* face = "Arial",
                     bool bold = false) {
    LOGFONTA lf{};
    lf.lfHeight = points;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfCharSet = RUSSIAN_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    SysFont* f = DisplayStyles().Style(style);
    f->SetLogFont(&lf);
    f->SetColor(colour);
}

// Every style in the test font at 12 points; links blue and underlined
// with the pen, visited links magenta, notes dark green, hits red.
inline void SetTestStyles() {
    for (int s = 1; s <= 16; s++) SetStyle(s, 12);
    SetStyle(kStyleLink, 12, kBlue, true);
    SetStyle(kStyleVisitedLink, 12, kMagenta, true);
    SetStyle(kStyleNote, 12, kDarkGreen);
    SetStyle(kStyleContextHit, 12, kRed);
    ViewerFontMetrics::Update();
}

// A box of a given size that paints itself in one colour.
class InlineBox : public DocObject, public ScreenObj {
public:
    InlineBox(int w, int h, COLORREF c = RGB(0, 160, 0)) : width(w), height(h), colour(c) {}
    uint16_t TypeCode() const override { return kDocObjPict; }
    DocObject* AsDocObject() override { return this; }
    int LinesHeight(int, int, int, int* next, int) override {
        if (next) *next = 1;
        return height;
    }
    int LineCount() override { return 1; }
    int Width() override { return width; }
    void Paint(HDC dc, int, int y, const RECT&, HBRUSH) override {
        HBRUSH b = CreateSolidBrush(colour);
        const RECT r{0, y, width, y + height};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    HCURSOR CursorAt(int, int) override { return LoadCursorA(nullptr, IDC_CROSS); }
    int Mouse(int message, int, int) override {
        mouse.push_back(message);
        return 0;
    }
    int width, height;
    COLORREF colour;
    std::vector<int> mouse;
};

// The owner of the texts under test: a fixed available width, requests and
// redraws recorded, edit mode and the selection as the test sets them.
class TestOwner : public ScrObjOwner {
public:
    explicit TestOwner(DocObjOwner* list) : ScrObjOwner(list) {}
    int AvailableWidth(ScreenObj*) override { return width; }
    int LeftOf(ScreenObj*) override { return 0; }
    int ViewHeight(ScreenObj*) override { return 1000; }
    int ClientWidth(ScreenObj*) override { return width + 20; }
    void InvalidateRect(const RECT& r) override { invalidated.push_back(r); }
    void Relayout() override { relayouts++; }
    void RelayoutObject(ScreenObj*) override { relayouts++; }
    int IsVisible(ScreenObj*) override { return 1; }
    int OpensOnClick() override { return 1; }
    int SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int) override {
        ranges = selection;
        if (mode) *mode = 0;
        return int(ranges.size());
    }
    int SelectionBounds(int* from, int* to, int*, int) override {
        *from = *to = kEndPosition;
        return 0;
    }
    void StartSelection(int from, int to, ScreenObj*, int) override { started = {from, to}; }
    void ExtendSelection(int, ScreenObj*, int) override {}
    int IsEditMode(int) override { return edit; }
    void MarkChanged() override {}
    int KeepCaretX(int x) override { return x; }
    HWND WindowHandle() override { return hwnd; }
    void ScheduleIdleDraw(int, int, int, int, int, ScreenObj*) override {}
    int VisiblePart(int, int* y, int* firstLine) override {
        *y = 0;
        *firstLine = 0;
        return 1;
    }
    void Request(int code, intptr_t parameter) override { requests.push_back({code, parameter}); }

    int width = 400;
    int edit = 0;
    int relayouts = 0;
    HWND hwnd = nullptr;
    std::vector<RECT> invalidated;
    std::vector<SelectionEl> selection;
    std::pair<int, int> started{0, 0};
    std::vector<std::pair<int, intptr_t>> requests;
};

// A paragraph that is its own screen text, as the viewer's paragraphs are.
class TextParagraph : public DocObjText, public ScreenText {
public:
    TextParagraph(DocObjOwner* owner, int32_t index)
        : DocObjText(owner, index), ScreenText(*static_cast<DocObjText*>(this)) {}
};

// A paragraph in a text field, built piece by piece, with its owner.
class Para {
public:
    explicit Para(DocTextField& field, uint16_t style = 0) {
        paragraph = new TextParagraph(&field, int32_t(field.Count()));
        field.InsertObject(paragraph, -1);
        paragraph->SetStyle(style);
        text = paragraph;
        owner = std::make_unique<TestOwner>(&field);
        text->SetOwner(owner.get());
    }
    Para& Text(const std::string& bytes) {
        Put(bytes);
        return *this;
    }
    Para& Run(uint16_t kind, uint32_t value, const std::string& bytes, char open = 0, char close = 1) {
        Put(std::string(1, open));
        auto& markers = paragraph->Markers();
        markers.InsertAt(markers.Count(), 1);
        markers[markers.Count() - 1] = DocMarker{kind, value};
        Put(bytes + std::string(1, close));
        return *this;
    }
    // A run left open for nested runs; Close ends the run opened last.
    Para& Open(uint16_t kind, uint32_t value, char open = 0) {
        Put(std::string(1, open));
        auto& markers = paragraph->Markers();
        markers.InsertAt(markers.Count(), 1);
        markers[markers.Count() - 1] = DocMarker{kind, value};
        return *this;
    }
    Para& Close(char close = 1) {
        Put(std::string(1, close));
        return *this;
    }
    Para& Link(uint32_t document, const std::string& bytes) { return Run(kLinkKind, document, bytes); }
    Para& Note(uint32_t document, const std::string& bytes) { return Run(kRunMarker | kMarkNote, document, bytes, 4, 5); }
    Para& Font(const FontRecord& record, const std::string& bytes) {
        auto& fonts = paragraph->Fonts();
        fonts.Insert(fonts.Count(), 1);
        fonts[fonts.Count() - 1] = record;
        return Run(kRunMarker | kMarkFont, fonts.Count() - 1, bytes);
    }
    Para& Object(InlineBox* box, int16_t offset = 0) {
        paragraph->InsertObjectMarker(box, -1, 1, offset);
        box->SetOwner(text);
        return *this;
    }
    // A context hit over the next bytes.
    Para& Hit(const std::string& bytes) {
        Mark(7);
        Put(bytes);
        Mark(8);
        return *this;
    }
    std::string Bytes() {
        const std::vector<uint8_t> b = paragraph->Bytes();
        return std::string(b.begin(), b.end());
    }

    TextParagraph* paragraph;  // owned by the field
    ScreenText* text;
    std::unique_ptr<TestOwner> owner;

private:
    void Put(const std::string& bytes) {
        StringsUser& c = paragraph->Text();
        c.Seek(c.Length());
        c.Write(bytes.data(), uint32_t(bytes.size()));
    }
    void Mark(uint16_t code) {
        StringsUser& c = paragraph->Text();
        const gsPtr mark{c.Start() + c.Length(), code, 0};
        c.Text()->marks->InsertSorted(&mark, mark);
    }
};

// A bitmap to paint into and read pixels from.
class Canvas {
public:
    Canvas(int w, int h) : width(w), height(h) {
        HDC screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        dc.SelectSaved(bitmap);
        Clear();
    }
    ~Canvas() {
        dc.Restore();
        DeleteObject(bitmap);
    }
    void Clear() {
        const RECT r{0, 0, width, height};
        FillRect(dc.dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void Paint(ScreenText& text, int firstLine = 0) {
        text.Paint(dc.dc, firstLine, 0, RECT{0, 0, width, height}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    COLORREF At(int x, int y) { return GetPixel(dc.dc, x, y); }
    bool Save(const std::string& path) { return platform::gdi::SaveBitmapPng(bitmap, path); }

    int width, height;
    MemoryDC dc;
    HBITMAP bitmap;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
inline COLORREF Highlight() { return GetSysColor(COLOR_HIGHLIGHT); }
inline COLORREF WindowText() { return GetSysColor(COLOR_WINDOWTEXT); }

// Windows-1251 of UTF-8 text (Cyrillic, Latin and a few signs).
inline std::string Cp1251(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        if (c < 0x80) {
            out += char(c);
            i++;
            continue;
        }
        char32_t u = 0;
        int n = 0;
        if ((c & 0xE0) == 0xC0) u = c & 0x1F, n = 1;
        else if ((c & 0xF0) == 0xE0) u = c & 0x0F, n = 2;
        else u = c & 0x07, n = 3;
        for (int k = 1; k <= n; k++) u = (u << 6) | (utf8[i + k] & 0x3F);
        i += size_t(n) + 1;
        if (u >= 0x410 && u <= 0x44F) out += char(0xC0 + (u - 0x410));
        else if (u == 0x401) out += char(0xA8);
        else if (u == 0x451) out += char(0xB8);
        else if (u == 0xAB) out += char(0xAB);
        else if (u == 0xBB) out += char(0xBB);
        else if (u == 0x2014) out += char(0x97);
        else if (u == 0x2116) out += char(0xB9);
        else out += '?';
    }
    return out;
}

// The display styles as a test found them, put back when it ends, so that a
// later test of the same process draws with the program's styles.
class SavedDisplayStyles {
public:
    SavedDisplayStyles() {
        for (int s = 1; s <= DisplayStyles().Count(); s++) {
            const SysFont* f = DisplayStyles().Style(s);
            saved.push_back({f->logFont ? std::make_unique<LOGFONTA>(*f->logFont) : nullptr, f->colorIndex,
                             f->underline, f->strikeOut, f->metrics});
        }
    }
    void Restore() {
        for (int s = 1; s <= int(saved.size()); s++) {
            SysFont* f = DisplayStyles().Style(s);
            if (saved[s - 1].font) {
                f->SetLogFont(saved[s - 1].font.get());
            } else {
                // The stock font keeps the pen-drawn lines a test asked for.
                f->UseStockFont();
                f->logFont.reset();
                f->underline = saved[s - 1].underline;
                f->strikeOut = saved[s - 1].strikeOut;
                f->metrics = saved[s - 1].metrics;
            }
            f->colorIndex = -1;  // the pen follows the lines put back
            f->SetColor(saved[s - 1].colour);
        }
        ViewerFontMetrics::Update();
    }

private:
    struct Style {
        std::unique_ptr<LOGFONTA> font;
        int colour;
        int underline, strikeOut;
        uint16_t metrics;
    };
    std::vector<Style> saved;
};

class ViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override {
        headless::Reset();
        styles = std::make_unique<SavedDisplayStyles>();
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
        platform::gdi::SetTestFont(true);
        SetTestStyles();
        TheLinkTarget() = LinkTarget{};
        SetVisitedDocHook(nullptr);
    }
    void TearDown() override {
        SetVisitedDocHook(nullptr);
        SetFieldPicker(nullptr);
        TheLinkTarget() = LinkTarget{};
        platform::gdi::SetTestFont(false);
        if (styles) styles->Restore();
        headless::Reset();
    }

    std::unique_ptr<SavedDisplayStyles> styles;
    DocTextField field{5};
};

}  // namespace viewer_test
