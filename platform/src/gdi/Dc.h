// A device context of the drawing layer: a target bitmap with the origin
// of device (0, 0) in it and the part that may be drawn (the window half
// fills these for window contexts), and the drawing state the GDI calls
// change. Every live context is registered, so a handle is checked before
// it is used; the handle is the context's address.
//
// The state:
//   selected objects   pen, brush, font, palette, bitmap (memory contexts)
//   colours and modes  background and text colour, background mode, ROP2,
//                      stretch mode, poly-fill mode, text alignment
//   positions          current position (logical), brush origin (device)
//   mapping            mode, window and viewport origins and extents
//   clip               an own clip region in device pixels, or none
// SaveDC pushes the whole state, RestoreDC pops it.
#pragma once

#include <memory>
#include <vector>

#include "gdi/Objects.h"
#include "gdi/Raster.h"

namespace platform::print {
struct PrinterContext;
}

namespace platform::gdi {

class Recorder;

template <class T>
struct Selected {
    HGDIOBJ handle = nullptr;
    std::shared_ptr<T> object;
};

struct DcState {
    Selected<PenObject> pen;
    Selected<BrushObject> brush;
    Selected<FontObject> font;
    Selected<PaletteObject> palette;
    Selected<BitmapObject> bitmap;  // memory contexts
    COLORREF bkColor = 0x00FFFFFF;
    COLORREF textColor = 0;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    UINT textAlign = 0;
    POINT position{};     // logical
    POINT brushOrigin{};  // device
    int mapMode = MM_TEXT;
    POINT windowOrg{};
    POINT viewportOrg{};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    bool hasClip = false;
    Region clipRegion;  // device pixels
};

class Dc {
public:
    enum class Role { Window, Memory, Display, Metafile };

    explicit Dc(Role role = Role::Window);
    Dc(const Dc& other);
    Dc& operator=(const Dc&) = delete;
    ~Dc();

    HDC Handle() const { return reinterpret_cast<HDC>(const_cast<Dc*>(this)); }
    // The live context behind a handle, else null with error 6.
    static Dc* From(HDC handle);

    // Target. A metafile context has none.
    std::shared_ptr<Bitmap> bitmap;
    POINT origin{};  // bitmap position of device (0, 0)
    Region clip;     // bitmap coordinates
    bool mono = false;

    Role role;
    // Draws on the screen (CreateDCA("DISPLAY"), GetDC(null)): through to
    // the windows shown there, see ThroughScreen; inPane while it does.
    bool screen = false;
    bool inPane = false;
    int logPixels = 0;  // pixels per inch it reports; 0: the screen's
    DcState state;
    std::vector<DcState> saved;
    std::unique_ptr<Recorder> recorder;  // metafile contexts, a printer's page
    // A printer's context: its device, job and pages (print/).
    std::shared_ptr<print::PrinterContext> printer;

    // Selects a bitmap into a memory context: it becomes the target.
    void TargetBitmap(const Selected<BitmapObject>& bitmap);

    // Logical to device pixels and back, and lengths in either direction.
    POINT ToDevice(int x, int y) const;
    POINT ToDevice(POINT p) const { return ToDevice(p.x, p.y); }
    POINT ToLogical(int x, int y) const;
    RECT ToDevice(const RECT& r) const;  // normalised
    int WidthToDevice(int w) const;
    int HeightToDevice(int h) const;
    int WidthToLogical(int w) const;
    int HeightToLogical(int h) const;

    // Where a drawing call may write (bitmap coordinates); empty for a
    // metafile context or when everything is clipped.
    Target MakeTarget() const;
    // The visible part in device pixels (window clip and own clip).
    Region VisibleDevice() const;
    // A colour as the target holds it (palette references resolved,
    // monochrome targets black or white).
    uint32_t Ink(COLORREF color) const;
    COLORREF Resolve(COLORREF color) const;
};

// The screen, which the window manager owns (window/drawing.cpp): its size,
// a context over it for CreateDCA("DISPLAY"), and freeing such a context
// (false for a handle that is not one).
SIZE ScreenSize();
HDC CreateScreenDc();
bool DeleteScreenDc(HDC dc);
int LogPixels();
bool PaletteDisplay();

// What a screen context draws on: on X nobody sees the desktop's own
// bitmap under a window, so each pixel goes to the backing bitmap of the
// top-level window shown there. A pane is one such bitmap with the bitmap
// position of screen (0, 0) and the part of it that is visible (bitmap
// coordinates); the windows come topmost first, the desktop last.
struct ScreenPane {
    std::shared_ptr<Bitmap> bitmap;
    POINT origin;
    Region clip;
};
std::vector<ScreenPane> ScreenPanes();

// The screen's pixels in part (screen coordinates, cut to the screen) as
// the panes show them; out answers where the image's (0, 0) lies.
std::shared_ptr<Bitmap> ScreenImage(const RECT& part, POINT* out);

// Runs draw once per pane for a screen context (current position the same
// for each), once otherwise; answers the last answer. Drawing calls made
// inside draw on the same context draw on the current pane only.
template <class F>
auto ThroughScreen(Dc& dc, F draw) -> decltype(draw()) {
    if (!dc.screen || dc.inPane || dc.recorder) return draw();
    struct Keep {
        Dc& dc;
        std::shared_ptr<Bitmap> bitmap;
        POINT origin;
        Region clip;
        ~Keep() {
            dc.bitmap = bitmap;
            dc.origin = origin;
            dc.clip = clip;
            dc.inPane = false;
        }
    } keep{dc, dc.bitmap, dc.origin, dc.clip};
    POINT position = dc.state.position;
    dc.inPane = true;
    decltype(draw()) answer{};
    for (ScreenPane& pane : ScreenPanes()) {
        dc.bitmap = pane.bitmap;
        dc.origin = pane.origin;
        dc.clip = pane.clip;
        dc.state.position = position;
        answer = draw();
    }
    return answer;
}

}  // namespace platform::gdi
