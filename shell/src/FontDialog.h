// The fonts page of the settings dialog (template 1001): a display style is
// chosen in the style list and its face, weight and slant, size, colour and
// underline are set here; a change reaches every window at once, and the
// styles that follow the same master take the new face and size.
#pragma once

#include <string>

#include "gui/Bitmap.h"
#include "gui/Dialog.h"
#include "gui/Gdi.h"
#include "gui/Lists.h"
#include "platform/fonts.h"
#include "viewer/FontColor.h"

class FontDialog;

// Face item data: the character set, and the kind of the face.
constexpr LPARAM kFaceTrueType = 0x10000, kFaceDevice = 0x20000, kFaceVector = 0x40000;

class FontsCombo : public ComboBox {
public:
    FontsCombo(FontDialog* page, int id, DWORD style);
    FontDialog* page;
};

class FontDialog : public ChildDialog, public SysObject {
public:
    static constexpr int kTemplate = 1001, kFaceId = 1000, kWeightId = 1001, kSizeId = 1002, kListId = 1003,
                         kColourId = 1004, kUnderlineId = 1005, kShowAllId = 1201, kPickId = 2800;
    static constexpr int kPickCursor = 9, kFacePictures = 101, kTableStyle = 8;
    static constexpr int kMinSize = 6, kMaxSize = 24;

    class FontsList : public ListBox {
    public:
        explicit FontsList(FontDialog* page) : ListBox(page, kListId), page(page) {}
        void OnSelChange() override;
        // The chosen display style, 0 for none.
        int Chosen();
        FontDialog* page;
    };
    class FontsName : public FontsCombo {
    public:
        explicit FontsName(FontDialog* page)
            : FontsCombo(page, kFaceId, WS_BORDER | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_SORT | WS_TABSTOP) {}
        // Every face family of the screen; unless every face is asked for,
        // only the ANSI and the language's character sets, and only fixed
        // pitch while fixedOnly.
        void Fill();
        // The face's item of that character set (else its first item).
        void SelectFace(const char* face, int charSet);
        void OnSelChange() override;
        int MeasureItem(int index) override;
        void DrawItem(HDC dc, const RECT& rect, int index, UINT state) override;
        // The chosen item's data; 0 for none.
        LPARAM ChosenData();
        int fixedOnly = 0, showAll = 0;
        int charSet = 0;  // the language's
    };
    class FontsStyle : public FontsCombo {
    public:
        explicit FontsStyle(FontDialog* page) : FontsCombo(page, kWeightId, WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP) {}
        // The weights and slants of the face family, each once.
        void Fill(const char* face);
        // value = weight | 0x10000 for italic: its name ("Bold, Italic");
        // answers whether the weight has a name of its own (400 counts as
        // "Normal").
        static bool StyleName(uint32_t value, char* text, size_t size);
        // That value, else the upright weight of an italic value, else 400,
        // else the first item.
        void SelectStyle(uint32_t value);
        void OnSelChange() override;
        // The chosen value; 0 for none.
        uint32_t Chosen();
    };
    class FontsSize : public FontsCombo {
    public:
        explicit FontsSize(FontDialog* page) : FontsCombo(page, kSizeId, WS_BORDER | WS_VSCROLL | CBS_DROPDOWN | WS_TABSTOP) {}
        // 6 to 24 for a scalable face, else the face's real sizes in that
        // range for the chosen weight and slant.
        void Fill(const char* face, LPARAM faceData, uint32_t style);
        // Clamped to 6-24; that item, else the first.
        void SelectSize(int points);
        void OnSelChange() override;
        // A size typed into the field.
        void OnEditChange() override;
        // The chosen size in points; 0 for none.
        int Chosen();
    };
    class StyleColour : public FontColor {
    public:
        explicit StyleColour(FontDialog* page) : FontColor(page, kColourId), page(page) {}
        void OnSelChange() override;
        FontDialog* page;
    };

    explicit FontDialog(Window* owner);
    ~FontDialog() override;
    void OnCreate() override;
    int OnCommand(int id) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSysChange(int code) override;

    // The controls for the chosen style.
    void StyleChosen();
    void FaceChosen();
    void WeightChosen();
    // The chosen style takes the page's font; its group follows.
    void Apply();
    // The pick mode: the next left click chooses the style of the window
    // under the pointer.
    void StartPicking();
    void Pick(POINT screenPoint);
    void EndPicking();

    FontsList styles{this};
    FontsName faces{this};
    FontsStyle weights{this};
    FontsSize sizes{this};
    StyleColour colours{this};
    Picture facePictures{kFacePictures, 2};
    int live = 1;
    int picking = 0;
    std::string chosenFace;  // the face the weights and sizes were filled for
};
