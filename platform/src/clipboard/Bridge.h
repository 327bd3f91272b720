// The link between the clipboard and a display's own clipboard (the X11
// CLIPBOARD selection). The clipboard works alone without one (headless);
// a display backend installs a bridge, which then both offers what this
// program puts and reads what other clients offer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace platform::clip {

class Bridge {
public:
    virtual ~Bridge() = default;
    // The program's clipboard got new content (emptied and closed): claim
    // the display's clipboard, offering the program's formats.
    virtual void Claim() = 0;
    // When another client holds the display's clipboard: its formats, in
    // its order, as clipboard formats this program knows. Empty otherwise.
    virtual std::vector<UINT> ForeignFormats() = 0;
    // The data of one of those formats as a new global memory block (null
    // when the client gave nothing usable in time).
    virtual HANDLE FetchForeign(UINT format) = 0;
    // Whether a clipboard manager runs that can keep the program's content
    // after it ends; handing it over (every offered format rendered first)
    // answers whether the manager took it.
    virtual bool KeeperPresent() { return false; }
    virtual bool HandToKeeper() { return false; }
};

// Installs the bridge (null: none, the clipboard stays in the process).
void SetBridge(std::unique_ptr<Bridge> bridge);

// Calls of the bridge into the clipboard:
// Another client took the display's clipboard: the owner gets
// WM_DESTROYCLIPBOARD, the content goes, and reads go to that client.
void ForeignTookOver();
// Whether the program's clipboard offers a format now.
bool Offers(UINT format);
// The formats the program offers, in order.
std::vector<UINT> OfferedFormats();
// The bytes of a format the program offers, rendered by its owner when
// delayed; false when it has none.
bool DataFor(UINT format, std::vector<unsigned char>& bytes);

// The X11 backend's side: it starts the bridge on its display (a Display*)
// once it is up, stops it before closing the display, and hands over each
// event it takes (an XEvent*); true when it was the bridge's.
void StartX11Bridge(void* display);
void StopX11Bridge();
bool X11SelectionEvent(void* event);

// Windows-1251 <-> UTF-8 for text that crosses to other clients. Characters
// without a Windows-1251 byte become '?'; line ends are kept as they are.
std::string Utf8From1251(const std::string& text);
std::string Cp1251FromUtf8(const std::string& text);
// Windows-1251 -> Latin-1 (X's STRING, WM_NAME): '?' for what Latin-1 lacks.
std::string Latin1From1251(const std::string& text);

}  // namespace platform::clip
