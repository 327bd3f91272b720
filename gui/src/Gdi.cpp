#include "gui/Gdi.h"

#include "gui/Window.h"
#include "platform/window.h"

namespace {

constinit SysObject* sysHead = nullptr;
constinit RedrawLock* lockHead = nullptr;
constinit DisplayDraw* drawHead = nullptr;

template <typename T>
void Unlink(T*& head, T* item) {
    for (T** link = &head; *link; link = &(*link)->next) {
        if (*link == item) {
            *link = item->next;
            return;
        }
    }
}

}  // namespace

SysObject::SysObject() : next(sysHead) { sysHead = this; }
SysObject::~SysObject() { Unlink(sysHead, this); }

void NotifySysObjects(int code) {
    for (SysObject* o = sysHead; o;) {
        SysObject* following = o->next;
        o->OnSysChange(code);
        o = following;
    }
}

Brush::~Brush() {
    if (handle) DeleteObject(handle);
}

SysColor::SysColor(int index_) : Brush(CreateSolidBrush(GetSysColor(index_))), colour(GetSysColor(index_)), index(index_) {}

void SysColor::OnSysChange(int code) {
    if (code != kSysColorsChanged) return;
    colour = GetSysColor(index);
    if (handle) DeleteObject(handle);
    handle = CreateSolidBrush(colour);
}

SysColor& WindowColor() {
    static SysColor window(COLOR_WINDOW);
    return window;
}

RedrawLock::RedrawLock(Window* window_, int repaint_) : next(lockHead), window(window_), repaint(repaint_) {
    if (window && window->handle) window->HandleMessage(WM_SETREDRAW, FALSE, 0);
    lockHead = this;
}

RedrawLock::~RedrawLock() {
    for (RedrawLock** link = &lockHead; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
    if (!window || !window->handle) return;
    for (RedrawLock* l = lockHead; l; l = l->next)
        if (l->window == window) return;
    window->HandleMessage(WM_SETREDRAW, TRUE, 0);
    if (repaint) window->Invalidate(nullptr, 0);
}

DisplayDraw::DisplayDraw() : next(drawHead) { drawHead = this; }
DisplayDraw::~DisplayDraw() { Unlink(drawHead, this); }

void NotifyDisplayDraw(int phase) {
    for (DisplayDraw* d = drawHead; d; d = d->next) d->OnDisplayDraw(phase);
}

COLORREF StyleTextColor(int) { return GetSysColor(COLOR_BTNTEXT); }
