// Invalid regions, WM_PAINT, device contexts over the backing bitmaps,
// scrolling, and the default frame and background painting.
#include <algorithm>

#include "platform/gdi.h"
#include "window/Manager.h"
#include "window/NonClient.h"

namespace platform::win {

namespace {

// A local static is built on first use, so it is ready even if another file's static initialiser
// sets the resolver. The reference lets SetBrushResolver assign to it.
std::function<bool(HBRUSH, uint32_t*)>& Resolver() {
    static std::function<bool(HBRUSH, uint32_t*)> resolver;
    return resolver;
}

// The whole window, frame included, in the coordinates of its top-level window's bitmap.
RECT WindowInRoot(const Window* w) {
    POINT o = OriginInRoot(w);
    return RECT{o.x, o.y, o.x + Width(w->rect), o.y + Height(w->rect)};
}

// A top-level window and all its descendants draw on one bitmap, so only the DC's origin and clip
// keep a child's drawing in its place.
std::shared_ptr<Bitmap> BitmapOf(Window* w) {
    Manager& m = M();
    if (w == m.desktop) {
        // The screen's own bitmap, made when first drawn on.
        SIZE s = m.backend->ScreenSize();
        if (!w->backing) w->backing = std::make_shared<Bitmap>(s.cx, s.cy, ArgbOf(GetSysColor(COLOR_BACKGROUND)));
        // Runs on each call, not just the first, so that the bitmap follows a change of the screen
        // size.
        w->backing->Resize(s.cx, s.cy, ArgbOf(GetSysColor(COLOR_BACKGROUND)));
        return w->backing;
    }
    return Root(w)->backing;
}

void FreeDC(HDC dc) { M().dcs.erase(reinterpret_cast<uintptr_t>(dc)); }

}  // namespace

void SetBrushResolver(std::function<bool(HBRUSH, uint32_t*)> resolver) { Resolver() = std::move(resolver); }

bool BrushArgb(HBRUSH brush, uint32_t* argb) {
    // A brush may be a colour index plus one in place of a real handle. COLOR_BTNFACE is 15, so
    // the value 16 means that colour; the added one keeps index 0 distinct from a null brush.
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    if (v >= 1 && v <= COLOR_GRADIENTINACTIVECAPTION + 1) {
        *argb = ArgbOf(GetSysColor(static_cast<int>(v - 1)));
        return true;
    }
    // Real brushes go to the resolver. With a null brush or no resolver the answer is false and
    // argb is left unwritten.
    return brush && Resolver() && Resolver()(brush, argb);
}

// Adds to what is waiting to be painted and sends no message. The rectangle is in client
// coordinates, and null stands for the whole client area.
void Invalidate(Window* w, const RECT* clientRect, bool erase, bool frame, Children children) {
    RECT local = ClientLocal(w);
    RECT r = clientRect ? Intersection(*clientRect, local) : local;
    if (!Empty(r)) {
        w->update.Add(r);
        // The flag is only ever raised here, so a later call without erase doesn't cancel an
        // earlier request.
        if (erase) w->erase = true;
    }
    // A window whose client area is as large as the window itself has no frame to paint.
    if (frame && (Width(w->client) != Width(w->rect) || Height(w->client) != Height(w->rect))) w->frameDue = true;
    // Auto skips the children of a WS_CLIPCHILDREN window, because the parent's painting can't
    // overwrite them.
    bool descend = children == Children::All || (children == Children::Auto && !(w->style & WS_CLIPCHILDREN));
    if (!descend) return;
    // The part of each child under r, in its own coordinates.
    for (Window* c : w->children) {
        // With r {0,0,50,50} and a child at {40,40,90,90}, the overlap is {0,0,10,10} in the
        // child's window. If its client starts at (2,2), that touches the frame and becomes
        // {-2,-2,8,8} in client coordinates, which the recursive call clips to {0,0,8,8}.
        RECT over = Intersection(r, c->rect);
        if (Empty(over)) continue;
        RECT inWindow = Offset(over, -c->rect.left, -c->rect.top);
        bool touchesFrame = !Empty(inWindow) && !(inWindow.left >= c->client.left && inWindow.top >= c->client.top &&
                                                  inWindow.right <= c->client.right &&
                                                  inWindow.bottom <= c->client.bottom);
        RECT inClient = Offset(inWindow, -c->client.left, -c->client.top);
        Invalidate(c, &inClient, erase, touchesFrame, children);
    }
}

// Top-level windows have bitmaps of their own, so moving one uncovers nothing that the desktop
// would have to paint.
void Expose(Window* parent, const RECT& rect) {
    if (!parent || parent == M().desktop) return;
    // Siblings under the old place need painting too, clipped or not.
    Invalidate(parent, &rect, true, false, Children::All);
}

// The result is in root bitmap coordinates. It starts as the window or its client area and is cut
// down by children, ancestors, siblings in front and finally the bitmap's bounds.
Region VisibleRegion(const Window* w, bool wholeWindow) {
    Region rg;
    // A hidden window gets an empty region, so drawing through its DC has no effect.
    if (!Visible(w) && w != M().desktop) return rg;
    RECT whole = WindowInRoot(w);
    RECT r = wholeWindow ? whole : Offset(w->client, whole.left, whole.top);
    rg.Add(r);
    if (w->style & WS_CLIPCHILDREN) {
        for (const Window* c : w->children)
            if (c->style & WS_VISIBLE) rg.Subtract(WindowInRoot(c));
    }
    for (const Window* a = w; a->parent && !IsTopLevel(a); a = a->parent) {
        const Window* p = a->parent;
        RECT pw = WindowInRoot(p);
        // Done at each level up, so a grandchild can't draw outside its grandparent's client area
        // either.
        rg.Intersect(Offset(p->client, pw.left, pw.top));
        if (a->style & WS_CLIPSIBLINGS) {
            for (const Window* s : p->children) {
                // Siblings ahead of this one in the list count as lying in front; those from here
                // on are behind and hide nothing.
                if (s == a) break;
                if (s->style & WS_VISIBLE) rg.Subtract(WindowInRoot(s));
            }
        }
    }
    if (w == M().desktop) return rg;
    const Window* root = w;
    while (root->parent && !IsTopLevel(root)) root = root->parent;
    rg.Intersect(RECT{0, 0, Width(root->rect), Height(root->rect)});
    return rg;
}

// A parent is found before its children, so its background is painted before they draw over it.
Window* FindPaintWindow(HWND filter) {
    std::function<Window*(Window*)> search = [&](Window* w) -> Window* {
        // A hidden window, or one with redraw turned off, holds back its whole subtree. What is
        // invalid there stays recorded for later.
        if (!(w->style & WS_VISIBLE) || !w->redraw) return nullptr;
        if (!w->update.Empty() || w->frameDue) return w;
        for (Window* c : w->children)
            if (Window* f = search(c)) return f;
        return nullptr;
    };
    Manager& m = M();
    if (filter) {
        Window* w = Get(filter);
        if (!w || !Visible(w)) return nullptr;
        // The search starts at w and so wouldn't see an ancestor with redraw turned off; this loop
        // checks them.
        for (Window* a = w->parent; a && a != m.desktop; a = a->parent)
            if (!a->redraw) return nullptr;
        return search(w);
    }
    for (Window* top : m.desktop->children)
        if (Window* f = search(top)) return f;
    return nullptr;
}

// The clip is worked out once, here, and doesn't follow later moves or changes in visibility. The
// DC lives in the manager's table until its handle is released.
HDC MakeDC(Window* w, DeviceContext::Kind kind) {
    Manager& m = M();
    auto dc = std::make_unique<DeviceContext>();
    Window* target = w ? w : m.desktop;
    dc->bitmap = BitmapOf(target);
    dc->kind = kind;
    dc->window = w ? w->handle : nullptr;
    if (!w) {
        dc->clip = Region(dc->bitmap->Bounds());
        dc->screen = true;
    } else {
        bool whole = kind == DeviceContext::Kind::Window;
        RECT inRoot = WindowInRoot(w);
        // The origin is where logical (0,0) falls in the bitmap. A window at (10,20) whose client
        // starts at (4,23) gives (10,20) for a window DC and (14,43) for a client DC.
        dc->origin = whole ? POINT{inRoot.left, inRoot.top}
                           : POINT{inRoot.left + w->client.left, inRoot.top + w->client.top};
        dc->clip = VisibleRegion(w, whole);
    }
    // The handle is taken first because dc is empty once it has been moved into the table.
    HDC handle = dc->Handle();
    m.dcs[reinterpret_cast<uintptr_t>(handle)] = std::move(dc);
    return handle;
}

// An unknown or released handle gives null. The pointer stays good only until the DC is erased
// from the table.
DeviceContext* DcOf(HDC dc) {
    auto& dcs = M().dcs;
    auto it = dcs.find(reinterpret_cast<uintptr_t>(dc));
    return it == dcs.end() ? nullptr : it->second.get();
}

void ReleaseWindowDCs(HWND hwnd) {
    auto& dcs = M().dcs;
    // erase returns the next entry, so the loop steps forward only when nothing is removed. Screen
    // DCs carry a null window and stay.
    for (auto it = dcs.begin(); it != dcs.end();)
        it = it->second->window == hwnd ? dcs.erase(it) : std::next(it);
}

// The rectangle is moved into bitmap coordinates first, since the clip is kept in those.
void FillDc(DeviceContext& dc, const RECT& logical, uint32_t argb) {
    RECT r = Offset(logical, dc.origin.x, dc.origin.y);
    for (const RECT& c : dc.clip.Rects()) dc.bitmap->Fill(Intersection(r, c), argb);
}

void PaintFrameDefault(Window* w) {
    if (Width(w->client) == Width(w->rect) && Height(w->client) == Height(w->rect)) return;
    HDC hdc = MakeDC(w, DeviceContext::Kind::Window);
    DeviceContext& dc = *DcOf(hdc);
    // Leave the client area alone.
    RECT inRoot = WindowInRoot(w);
    dc.clip.Subtract(Offset(w->client, inRoot.left, inRoot.top));
    int width = Width(w->rect), height = Height(w->rect);
    NonClient nc = LayoutNonClient(w, width, height);
    // The state WM_NCACTIVATE last gave: an MDI child's follows the MDI
    // activation, not its top-level window's.
    bool active = w->captionActive;
    // Covers the full window, relying on the clip to spare the client area. It must come first
    // because the lines, caption and bars are painted over it.
    FillDc(dc, RECT{0, 0, width, height}, ArgbOf(GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER)));
    if (nc.frame > 0) {
        uint32_t line = ArgbOf(GetSysColor(COLOR_WINDOWFRAME));
        FillDc(dc, RECT{0, 0, width, 1}, line);
        FillDc(dc, RECT{0, height - 1, width, height}, line);
        FillDc(dc, RECT{0, 0, 1, height}, line);
        FillDc(dc, RECT{width - 1, 0, width, height}, line);
    }
    // Takes the handle because it draws with GDI calls; hdc and dc are the same context, so the
    // narrowed clip applies there too.
    PaintCaption(w, hdc, nc.caption, active);
    FillDc(dc, nc.menu, ArgbOf(GetSysColor(COLOR_MENU)));
    FillDc(dc, nc.vscroll, ArgbOf(GetSysColor(COLOR_SCROLLBAR)));
    FillDc(dc, nc.hscroll, ArgbOf(GetSysColor(COLOR_SCROLLBAR)));
    // Hooks run last and so draw over the default frame. The list is fetched and indexed anew each
    // time, so a hook may add another while the loop runs.
    for (size_t i = 0; i < M().serviceHooks.size(); ++i)
        if (M().serviceHooks[i].paintFrame) M().serviceHooks[i].paintFrame(w->handle, hdc);
    FreeDC(hdc);
}

// Returning 0 means nothing was erased; BeginPaint passes that on as a nonzero fErase.
LRESULT EraseDefault(Window* w, HDC hdc) {
    if (!DcOf(hdc) || !w->cls || !w->cls->background) return 0;
    RECT r = ClientLocal(w);
    return FillRect(hdc, &r, w->cls->background) ? 1 : 0;
}

std::shared_ptr<Bitmap> DesktopBitmap() { return BitmapOf(M().desktop); }

}  // namespace platform::win

using namespace platform::win;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    Window* w = GetOrFail(hwnd);
    if (!w || !paint) return nullptr;
    // Tells UpdateWindow that the handler really did begin painting.
    w->painted = true;
    if (w->frameDue) {
        // Cleared before the call, so a frame request made by the handler survives for the next
        // paint.
        w->frameDue = false;
        Call(w, WM_NCPAINT, 1, 0);
        // The handler may have destroyed the window, and w must not be used after that.
        if (!Get(hwnd)) return nullptr;
    }
    // The region is taken over before WM_ERASEBKGND goes out, so anything invalidated during
    // erasing counts towards the next paint. A moved-from region has no promised content, hence
    // the Clear.
    Region rgn = std::move(w->update);
    w->update.Clear();
    bool erase = w->erase;
    w->erase = false;
    // The window may have shrunk since the region was recorded.
    rgn.Intersect(ClientLocal(w));
    HDC hdc = MakeDC(w, DeviceContext::Kind::Paint);
    DeviceContext& dc = *DcOf(hdc);
    // The update region is in client coordinates and the clip in bitmap ones, so a shifted copy is
    // used and rgn stays fit for rcPaint.
    Region inBitmap = rgn;
    inBitmap.Offset(dc.origin.x, dc.origin.y);
    dc.clip.Intersect(inBitmap);
    *paint = PAINTSTRUCT{};
    paint->hdc = hdc;
    // This is a bounding box. For an L-shaped region it is larger than the area the clip lets
    // through.
    paint->rcPaint = rgn.Bounds();
    paint->fErase = erase;
    // The DC is passed with its clip already narrowed, so erasing touches only the invalid part.
    // fErase ends up TRUE when the handler returned 0 and the background is still to be drawn.
    if (erase) paint->fErase = Call(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    M().dcs.erase(reinterpret_cast<uintptr_t>(paint->hdc));
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        // A null window means every top-level window in full, frames and children included; rect
        // is ignored.
        for (Window* top : M().desktop->children) Invalidate(top, nullptr, erase, true, Children::All);
        return TRUE;
    }
    Window* w = GetOrFail(hwnd);
    if (!w) return FALSE;
    Invalidate(w, rect, erase, false, Children::Auto);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = GetOrFail(hwnd);
    if (!w) return FALSE;
    if (rect) {
        w->update.Subtract(*rect);
    } else {
        w->update.Clear();
        w->frameDue = false;
    }
    // Nothing is left to paint, so a pending erase would otherwise stick to the next, unrelated
    // invalidation.
    if (w->update.Empty()) w->erase = false;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    Window* w = GetOrFail(hwnd);
    if (!w) return FALSE;
    // Handles are gathered first because a WM_PAINT handler may create or destroy windows; each is
    // looked up again before use. Parents come before their children.
    std::vector<HWND> order;
    std::function<void(Window*)> walk = [&](Window* x) {
        order.push_back(x->handle);
        for (Window* c : x->children) walk(c);
    };
    walk(w);
    for (HWND h : order) {
        Window* x = Get(h);
        if (!x || !Visible(x) || (x->update.Empty() && !x->frameDue)) continue;
        bool held = false;
        // One ancestor with redraw turned off is enough to hold the window back; its invalid
        // region is kept.
        for (Window* a = x; a && a != M().desktop; a = a->parent) held |= !a->redraw;
        if (held) continue;
        x->painted = false;
        Call(x, WM_PAINT, 0, 0);
        // A handler that never called BeginPaint leaves the region in place, and the same paint
        // would be asked for again and again, so it is validated here.
        if (Window* again = Get(h); again && !again->painted) ValidateRect(h, nullptr);
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    if (region) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Window* w = hwnd ? GetOrFail(hwnd) : M().desktop;
    if (!w) return FALSE;
    // RDW_ALLCHILDREN wins if both child flags are given.
    Children children = (flags & RDW_ALLCHILDREN) ? Children::All
                        : (flags & RDW_NOCHILDREN) ? Children::None
                                                   : Children::Auto;
    if (flags & RDW_INVALIDATE) {
        if (w == M().desktop) {
            // The desktop has no painting of its own here, so the request goes to each top-level
            // window in full and rect is not used.
            for (Window* top : w->children) Invalidate(top, nullptr, flags & RDW_ERASE, flags & RDW_FRAME, children);
        } else {
            Invalidate(w, rect, flags & RDW_ERASE, flags & RDW_FRAME, children);
        }
    } else if (flags & RDW_VALIDATE) {
        ValidateRect(hwnd, rect);
        if (flags & RDW_NOFRAME) w->frameDue = false;
    }
    if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) && w != M().desktop) UpdateWindow(hwnd);
    return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, HRGN updateRegion,
                   RECT* updateRect, UINT flags) {
    Window* w = GetOrFail(hwnd);
    if (!w) return 0;
    if (updateRegion) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    RECT client = ClientLocal(w);
    // sr is what moves and cr is where pixels may land; only their overlap can end up in need of
    // painting.
    RECT sr = scrollRect ? Intersection(*scrollRect, client) : client;
    RECT cr = clipRect ? Intersection(*clipRect, client) : client;
    RECT area = Intersection(sr, cr);

    // Starts as the whole area and loses whatever the copy fills. In a client of 100 by 100 with
    // dy -10, the copy fills {0,0,100,90} and leaves {0,90,100,100}. A hidden window copies
    // nothing, so all of it stays.
    Region uncovered(area);
    if (Visible(w) && (dx || dy)) {
        HDC hdc = MakeDC(w, DeviceContext::Kind::Client);
        // Copied by value because the table's entry is erased on the next line; the copy keeps its
        // own clip and a share in the bitmap.
        DeviceContext dc = *DcOf(hdc);
        M().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
        const Region& visible = dc.clip;  // bitmap coordinates
        Region source(Offset(sr, dc.origin.x, dc.origin.y));
        // Pixels under a clipped child or sibling are not this window's, so they must not be
        // carried along.
        source.Intersect(visible);
        // Target pixels that can be filled from a visible source pixel.
        Region target(Offset(sr, dc.origin.x + dx, dc.origin.y + dy));
        target.Intersect(Offset(cr, dc.origin.x, dc.origin.y));
        target.Intersect(visible);
        Region moved = source;
        moved.Offset(dx, dy);
        target.Intersect(moved);
        if (target.Rects().size() == 1) {
            dc.bitmap->Move(Offset(target.Rects()[0], -dx, -dy), dx, dy);
        } else if (!target.Empty()) {
            // Copy through a snapshot so that overlapping pieces read old pixels.
            RECT from = Offset(target.Bounds(), -dx, -dy);
            Bitmap snapshot(Width(from), Height(from), 0);
            for (int y = 0; y < Height(from); ++y)
                for (int x = 0; x < Width(from); ++x)
                    snapshot.Row(y)[x] = dc.bitmap->Pixel(from.left + x, from.top + y);
            for (const RECT& t : target.Rects())
                for (int y = t.top; y < t.bottom; ++y)
                    for (int x = t.left; x < t.right; ++x)
                        dc.bitmap->Row(y)[x] = snapshot.Pixel(x - dx - from.left, y - dy - from.top);
            // The rows were written directly, so the changed area is reported to the bitmap
            // separately.
            dc.bitmap->Damage(target.Bounds());
        }
        // Back to client coordinates, which uncovered and the update region use.
        target.Offset(-dc.origin.x, -dc.origin.y);
        uncovered.Subtract(target);
        // The invalid part travels with its pixels.
        Region travelling = w->update;
        // With dy -10, an invalid strip {0,50,100,60} becomes {0,40,100,50}, since the stale
        // pixels moved there.
        travelling.Intersect(sr);
        travelling.Offset(dx, dy);
        travelling.Intersect(cr);
        // The filled area stops being invalid, then the moved strip is added. In the opposite
        // order the strip would be removed again.
        w->update.Subtract(target);
        w->update.Add(travelling);
        if (w->update.Empty()) w->erase = false;
    } else if (!dx && !dy) {
        uncovered.Clear();
    }
    // Without SW_INVALIDATE the caller learns of the gap only from updateRect and the return
    // value.
    if (flags & SW_INVALIDATE) w->update.Add(uncovered);
    if ((flags & SW_INVALIDATE) && (flags & SW_ERASE) && !uncovered.Empty()) w->erase = true;
    if (updateRect) *updateRect = uncovered.Bounds();
    if (flags & SW_SCROLLCHILDREN) {
        std::vector<HWND> kids;
        // Without a scroll rectangle every child moves, even one outside the client area.
        // SWP_NOREDRAW is used below because the pixels have been moved already.
        for (Window* c : w->children)
            if (!scrollRect || !Empty(Intersection(c->rect, sr))) kids.push_back(c->handle);
        for (HWND h : kids)
            if (Window* c = Get(h))
                SetPosition(c, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    // The results match the GDI region codes: 1 for empty, 2 for a single rectangle and 3 for
    // several; 0 above means failure.
    if (uncovered.Empty()) return 1;
    return uncovered.Rects().size() == 1 ? 2 : 3;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect) {
    // Children move along only when the whole client area scrolls. With a rectangle given they
    // stay where they are.
    UINT flags = SW_INVALIDATE | SW_ERASE | (scrollRect ? 0u : static_cast<UINT>(SW_SCROLLCHILDREN));
    return ScrollWindowEx(hwnd, dx, dy, scrollRect, clipRect, nullptr, nullptr, flags) != 0;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd) return MakeDC(nullptr, DeviceContext::Kind::Client);
    Window* w = GetOrFail(hwnd);
    return w ? MakeDC(w, DeviceContext::Kind::Client) : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
    if (!hwnd) return MakeDC(nullptr, DeviceContext::Kind::Window);
    Window* w = GetOrFail(hwnd);
    return w ? MakeDC(w, DeviceContext::Kind::Window) : nullptr;
}

// The window is ignored, as the handle alone identifies the DC. Releasing the same one twice
// returns 0 the second time.
int ReleaseDC(HWND, HDC dc) {
    if (!DcOf(dc)) return 0;
    M().dcs.erase(reinterpret_cast<uintptr_t>(dc));
    return 1;
}
