// A picture of a document on screen (type code 2): decoded into a bitmap
// of the size it is shown at, scaled down to the view's width while reading,
// shown as a run of lines, resized with handles and switched transparent in
// edit mode, zoomed while reading, printed, and exchanged with the
// clipboard.
//
// Decoded bitmaps count against the page pool's budget; under memory
// pressure the least recently used picture that is not on screen gives its
// bitmap back (pictures on screen too while a print job runs).
//
// One thread.
#pragma once

#include <cstdint>

#include "docmodel/DocObjPict.h"
#include "platform/globalmem.h"
#include "viewer/ScreenObj.h"
#include "gui/CommandIds.h"

class PictureData;

// Commands of a picture.
constexpr int kCmdPictureZoom = cmd::kZoom;
constexpr int kCmdPictureTransparent = cmd::kTransparent;
constexpr uint16_t kPictTransparent = 0x10;

class ScrObjPict : public DocObjPict, public ScreenObj {
public:
    explicit ScrObjPict(DocObjOwner* owner = nullptr);
    // A copy sharing other's picture.
    explicit ScrObjPict(const ScrObjPict& other);
    ~ScrObjPict() override;

    DocObject* AsDocObject() override { return this; }
    DocObject* CopyTo(DocObjOwner& owner, int32_t index) override;

    // ---- Size and lines ----
    void ComputeSize();
    int ShownWidth() { ComputeSize(); return shownWidth; }
    int ShownHeight() { ComputeSize(); return shownHeight; }
    int LinesHeight(int first, int maxHeight, int last, int* next, int direction) override;
    int LineCount() override;
    int ClampLine(int line) override;
    int LineAtY(int y) override;
    int YOfLine(int line) override;
    int YOfPosition(int position, int bottom, int fromLine) override;
    int LineHeight() override;
    int Width() override;
    int Invalidate(int kind, intptr_t a, intptr_t b) override;
    // The picture's left inside the object's band.
    int PlacedLeft();

    // ---- Decoding ----
    void Decode();
    void MakeBitmap();
    // On palette displays: the palette of the picture's colours, made once.
    void MakePalette();
    // On palette displays: the device bitmap becomes a packed DIB.
    HGLOBAL MakeDIB(int forClipboard);
    // 1 when the decoded data was given up.
    int ReleaseDecoded();
    bool HasDecoded() const { return bitmap || dib; }
    // The whole picture scaled to width x height at the context's origin,
    // on white (a menu document's toolbar picture is made so).
    void DrawPicture(HDC dc, int width, int height);
    void IdleStep() override;

    // ---- Screen behaviour ----
    void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) override;
    void Activate() override;
    void Deactivate() override;
    int ShowCaret(int kind, int ignored) override;
    void HideCaret() override;
    int PlaceCaretAt(int x, int y) override;
    int Command(int id) override;
    int CommandState(int id, int* state) override;
    void KeyDown(int* key) override;
    int Mouse(int message, int x, int y) override;
    HCURSOR CursorAt(int x, int y) override;
    // The handle (1-9, 5 none) under a point of the picture, 0 elsewhere.
    int HandleAt(int x, int y);
    MenuCfg* ContextMenu(int x, int y, int line) override;
    DocObject* CopyRange(int from, int to, DocObjOwner* target, int index, int whole) override;
    int Format() override { return flags & 3; }
    void SetFormat(int word) override;
    // Undo of the display flag (27), the size (28) and the format (14).
    int UndoApply(UndoRecord* record, Stream* undoText) override;
    int ParagraphRange(int* from, int* to, int position) override;
    int PositionAt(int x, int y, int ignored, int firstLine) override;
    ScreenObj* SplitAt(int position, int* nothingSplit, int bothSides, int* seamFlags) override;
    // An empty paragraph after the picture is deleted (answer 1).
    int MergeNext(int mode, int* seamFlags) override;
    int Request(int code, intptr_t a, intptr_t b) override;
    int PrintPart(PrintContext* context, int* start, int end, int xOffset, int* overflow, int draw) override;

    // ---- Clipboard ----
    int AnnounceClipboard() override;
    int RenderClipboard(int format) override;
    // New picture data from a clipboard format; false (the picture
    // unchanged) when the data is damaged or does not fit its block.
    bool FromClipboard(UINT format, HANDLE data);

    // The drag rectangle of a resize (window coordinates of the owner).
    const RECT& DragRect() const { return dragRect; }
    bool CaretShown() const { return caretShown; }
    int useCount = 0;

    // The list of pictures holding decoded data, least recently used first.
    static ScrObjPict* FirstListed();
    ScrObjPict* NextListed() const { return next; }

private:
    void Use();
    void EndUse() { useCount--; }
    void Unlist();
    void DrawFocus();
    void FinishResize();
    void Relayout();
    int Visible();
    HBRUSH BackgroundBrush();

    HGLOBAL dib = nullptr;
    HBITMAP bitmap = nullptr;
    int shownWidth = 0, shownHeight = 0;
    int layoutWidth = 0;
    int decodedOnce = 0;
    HPALETTE palette = nullptr;
    bool caretShown = false;
    int handle = 0;
    int fullSize = 0;
    int pressed = 0;
    uint32_t reserved = 0;   // bytes counted against the budget
    ScrObjPict* previous = nullptr;
    ScrObjPict* next = nullptr;
    bool listed = false;
    RECT dragRect{};
    bool focusShown = false;
};

// The memory bitmaps of the pictures now held (the registry's count).
int MemoryBitmapCount();
// What the page pool asks when it runs short: the least recently used
// picture that may give its decoded data up does; 1 when one did.
int ReleasePictureMemory();

DocObject* CreateScrObjPict(DocObjOwner* owner);
