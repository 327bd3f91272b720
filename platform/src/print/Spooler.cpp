// The spooler calls: opening a printer, its level-2 information with the
// device mode, our own properties sheet and the device capabilities.
#include <strings.h>

#include <cstring>
#include <map>

#include "platform/dialogs.h"
#include "print/Print.h"

namespace platform::print {

namespace {

// Keeps a table of opened printers and answers questions about them. OpenPrinterA resolves the
// name, reads the capabilities and files the result under a new handle; GetPrinterA copies it out,
// and ClosePrinter drops it. PrinterProperties changes the device mode of one handle and remembers
// it by printer name, so a later OpenPrinterA starts from it. DeviceCapabilitiesA needs no handle
// and reads the capabilities anew on each call.
struct OpenedPrinter {
    std::string name;
    std::string driver, port;
    Capabilities caps;
    std::vector<uint8_t> mode;  // DEVMODEA and its driver bytes
};

// Owns the opened printers: erasing an entry frees its printer.
std::map<HANDLE, std::unique_ptr<OpenedPrinter>>& Opened() {
    static std::map<HANDLE, std::unique_ptr<OpenedPrinter>> opened;
    return opened;
}
// Handles are plain numbers counted up in steps of 4, the first being 0x7E000004. They are looked
// up and not dereferenced, and ClosePrinter does not give them back for reuse.
uintptr_t nextPrinter = 0x7E000000;

// The settings chosen on the properties sheet, by printer name, kept for
// the process: GetPrinterA gives them as the printer's mode.
std::map<std::string, std::vector<uint8_t>>& ChosenModes() {
    static std::map<std::string, std::vector<uint8_t>> modes;
    return modes;
}

// Null for a handle that is unknown or closed. The pointer lasts until that handle is closed.
OpenedPrinter* FindOpened(HANDLE h) {
    auto it = Opened().find(h);
    return it == Opened().end() ? nullptr : it->second.get();
}

// Test devices are tried first, so one hides a CUPS queue of the same name.
bool CapabilitiesOf(const std::string& name, Capabilities& caps, bool& test) {
    if (std::unique_ptr<TestDevice> t = FindTestDevice(name)) {
        caps = TestCapabilities(*t);
        test = true;
        return true;
    }
    test = false;
    return CupsCapabilities(name, caps);
}

// Copies the string with its final zero, points the field at the copy and moves on. The caller
// must have counted the room.
void Put(char*& at, const std::string& s, char*& field) {
    std::memcpy(at, s.c_str(), s.size() + 1);
    field = at;
    at += s.size() + 1;
}

}  // namespace

}  // namespace platform::print

using namespace platform::print;

BOOL OpenPrinterA(const char* name, HANDLE* printer, PRINTER_DEFAULTSA*) {
    if (!name || !printer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = nullptr;
    // FindDestination's result is used below, so the list has to live as long as it does.
    std::vector<Destination> list = Destinations();
    const Destination* d = FindDestination(list, name);
    if (!d) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    auto p = std::make_unique<OpenedPrinter>();
    p->name = d->name;
    p->driver = d->driver;
    p->port = d->ports.empty() ? "" : d->ports[0];
    bool test = false;
    if (!CapabilitiesOf(d->name, p->caps, test)) {
        SetLastError(CupsError());
        return FALSE;
    }
    // Settings chosen earlier in the process win over the printer's defaults. With neither, the
    // mode stays empty and GetPrinterA leaves pDevMode null.
    auto chosen = ChosenModes().find(d->name);
    if (chosen != ChosenModes().end())
        p->mode = chosen->second;
    else if (p->caps.defaults.dmSize)
        p->mode = DefaultDevMode(d->name, p->caps);
    HANDLE h = reinterpret_cast<HANDLE>(nextPrinter += 4);
    Opened()[h] = std::move(p);
    *printer = h;
    return TRUE;
}

// Meant to be called twice: first without a buffer to learn the size, then with one that large.
// The pointers in the result lead into the caller's buffer and are valid only while it stays in
// place.
BOOL GetPrinterA(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    OpenedPrinter* p = FindOpened(printer);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // The 3 is for the final zeros of the three strings, the 8 for the up to 7 bytes that aligning
    // the mode can cost. The sum does not depend on the buffer's address, so both calls get the
    // same answer.
    DWORD need = sizeof(PRINTER_INFO_2A) + p->name.size() + p->port.size() + p->driver.size() + 3 + p->mode.size() + 8;
    if (needed) *needed = need;
    if (!buffer || size < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Fields not filled below read as zero or null.
    std::memset(buffer, 0, need);
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer);
    char* at = reinterpret_cast<char*>(buffer + sizeof(PRINTER_INFO_2A));
    if (!p->mode.empty()) {
        // Kept on an 8-byte boundary for its fields.
        uintptr_t a = (reinterpret_cast<uintptr_t>(at) + 7) & ~uintptr_t(7);
        // An address ending in 4 moves up to the next 8; one already on the boundary stays.
        at = reinterpret_cast<char*>(a);
        std::memcpy(at, p->mode.data(), p->mode.size());
        info->pDevMode = reinterpret_cast<DEVMODEA*>(at);
        at += p->mode.size();
    }
    Put(at, p->name, info->pPrinterName);
    Put(at, p->port, info->pPortName);
    Put(at, p->driver, info->pDriverName);
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    if (!Opened().erase(printer)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Returns TRUE only when the sheet was closed with OK and the mode changed.
BOOL PrinterProperties(HWND owner, HANDLE printer) {
    OpenedPrinter* p = FindOpened(printer);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The sheet edits the driver bytes behind the DEVMODEA, so a mode without them has nothing to
    // show.
    if (p->mode.size() < sizeof(DEVMODEA) + sizeof(DEVMODE_EXTRA)) return FALSE;
    DEVMODE_EXTRA extra;
    std::memcpy(&extra, p->mode.data() + sizeof(DEVMODEA), sizeof extra);
    if (!platform::print::RunPropertiesSheet(owner, p->name.c_str(), extra)) return FALSE;
    std::memcpy(p->mode.data() + sizeof(DEVMODEA), &extra, sizeof extra);
    // The public fields repeat the driver's, so programs that read only the DEVMODEA see the same
    // choice. The bytes are copied out and back because a byte vector does not promise the
    // structure's alignment.
    DEVMODEA mode;
    std::memcpy(&mode, p->mode.data(), sizeof mode);
    mode.dmDuplex = extra.duplex;
    mode.dmColor = extra.color;
    std::memcpy(p->mode.data(), &mode, sizeof mode);
    // Later opens of this printer start from here; other handles already open keep their own copy.
    ChosenModes()[p->name] = p->mode;
    return TRUE;
}

// With a null output the list queries return just the count. The call gets no buffer size, so the
// caller must ask for the count first and provide the room. Unknown devices and capabilities give
// -1.
int DeviceCapabilitiesA(const char* device, const char*, WORD capability, char* output, const DEVMODEA*) {
    if (!device) return -1;
    Capabilities caps;
    bool test = false;
    if (!CapabilitiesOf(device, caps, test)) return -1;
    std::unique_ptr<TestDevice> t = test ? FindTestDevice(device) : nullptr;
    // An empty list is reported as -1, not as 0 entries.
    auto list = [&](size_t count, auto fill) {
        if (count == 0) return -1;
        if (output)
            for (size_t i = 0; i < count; ++i) fill(i);
        return static_cast<int>(count);
    };
    // Fixed-width entries, padded with zeros and cut to leave a final zero: a bin name holds at
    // most 23 bytes of its 24.
    auto text = [&](size_t i, size_t width, const std::string& s) {
        char* at = output + i * width;
        std::memset(at, 0, width);
        std::memcpy(at, s.data(), std::min(s.size(), width - 1));
    };
    switch (capability) {
    case DC_PAPERS:
        return list(caps.papers.size(), [&](size_t i) {
            WORD w = static_cast<WORD>(caps.papers[i].paper);
            std::memcpy(output + 2 * i, &w, 2);
        });
    case DC_PAPERSIZE:
        return list(caps.papers.size(), [&](size_t i) {
            // In tenths of a millimetre, so A4 is 2100 by 2970.
            POINT pt{caps.papers[i].width, caps.papers[i].length};
            std::memcpy(output + sizeof(POINT) * i, &pt, sizeof pt);
        });
    case DC_PAPERNAMES:
        return list(caps.papers.size(), [&](size_t i) { text(i, 64, caps.papers[i].name); });
    case DC_BINS:
        return list(caps.sourceNames.size(), [&](size_t i) {
            // A test device may have its own bin numbers. Otherwise the second source is
            // DMBIN_USER + 1, which CreateJob turns back into index 1.
            WORD w = t && i < t->bins.size() ? t->bins[i] : static_cast<WORD>(DMBIN_USER + i);
            std::memcpy(output + 2 * i, &w, 2);
        });
    case DC_BINNAMES:
        return list(caps.sourceNames.size(), [&](size_t i) { text(i, 24, caps.sourceNames[i]); });
    case DC_ENUMRESOLUTIONS:
        return list(caps.resolutions.size(), [&](size_t i) {
            LONG pair[2] = {caps.resolutions[i].first, caps.resolutions[i].second};
            std::memcpy(output + sizeof pair * i, pair, sizeof pair);
        });
    case DC_MAXEXTENT:
        // Width in the low word, length in the high one; a zero width means the limit is not
        // known.
        return caps.maxExtent.cx ? static_cast<int>(MAKELONG(caps.maxExtent.cx, caps.maxExtent.cy)) : -1;
    case DC_MINEXTENT:
        return caps.minExtent.cx ? static_cast<int>(MAKELONG(caps.minExtent.cx, caps.minExtent.cy)) : -1;
    // The degrees by which landscape is turned, 0 if there is none.
    case DC_ORIENTATION: return caps.landscape ? 90 : 0;
    default: return -1;
    }
}
