// The clipboard bridged to the X11 CLIPBOARD selection, on the display of
// the X11 backend. The backend hands over its display when it starts and
// every selection event it takes; the bridge owns one unmapped window that
// holds the selection and receives the data it asks for.
//
// Targets: CF_TEXT as UTF8_STRING (also STRING in Latin-1, TEXT and
// text/plain;charset=utf-8), "Rich Text Format" as text/rtf, CF_DIB as
// image/bmp (a BMP file: the DIB behind its 14-byte file header), and every
// other format registered by name as a target of that name. Data larger
// than one request is neither sent nor taken (no INCR transfers). Text
// lines end with CR LF in the program's formats and with LF on X.
//
// At the end the content can be handed to a clipboard manager (the owner
// of CLIPBOARD_MANAGER) through its SAVE_TARGETS request, answering its
// conversions meanwhile, so that the copy outlives the program.
#include <cstring>
#include <string>
#include <vector>

#include "clipboard/Bridge.h"
#include "platform/system.h"
#include "platform/window.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace platform::clip {

namespace {

constexpr int kWaitMs = 1000;  // for another client to answer a conversion
constexpr int kKeeperWaitMs = 3000;  // for a clipboard manager's next step

class X11Bridge final : public Bridge {
public:
    explicit X11Bridge(Display* d) : d_(d) {
        XSetWindowAttributes a{};
        a.event_mask = PropertyChangeMask;
        window_ =
            XCreateWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &a);
        clipboard_ = Intern("CLIPBOARD");
        targets_ = Intern("TARGETS");
        timestamp_ = Intern("TIMESTAMP");
        utf8_ = Intern("UTF8_STRING");
        text_ = Intern("TEXT");
        plain_ = Intern("text/plain;charset=utf-8");
        rtf_ = Intern("text/rtf");
        bmp_ = Intern("image/bmp");
        incr_ = Intern("INCR");
        property_ = Intern("TAVRIX_CLIPBOARD");
        manager_ = Intern("CLIPBOARD_MANAGER");
        saveTargets_ = Intern("SAVE_TARGETS");
    }
    ~X11Bridge() override {
        if (XGetSelectionOwner(d_, clipboard_) == window_) XSetSelectionOwner(d_, clipboard_, None, CurrentTime);
        XDestroyWindow(d_, window_);
        XFlush(d_);
    }

    void Claim() override {
        XSetSelectionOwner(d_, clipboard_, window_, CurrentTime);
        XFlush(d_);
    }

    std::vector<UINT> ForeignFormats() override {
        std::vector<UINT> out;
        ::Window owner = XGetSelectionOwner(d_, clipboard_);
        if (owner == None || owner == window_) return out;
        std::string data;
        ::Atom type;
        if (!Convert(targets_, &data, &type) || type != XA_ATOM) return out;
        std::vector<::Atom> atoms(data.size() / sizeof(::Atom));
        std::memcpy(atoms.data(), data.data(), atoms.size() * sizeof(::Atom));
        auto add = [&out](UINT f) {
            for (UINT g : out)
                if (g == f) return;
            out.push_back(f);
        };
        for (::Atom a : atoms) {
            if (a == utf8_ || a == XA_STRING || a == text_ || a == plain_) {
                add(CF_TEXT);
            } else if (a == rtf_) {
                add(RegisterClipboardFormatA("Rich Text Format"));
            } else if (a == bmp_) {
                add(CF_DIB);
            } else if (char* name = XGetAtomName(d_, a)) {
                // Another copy of this program offers its formats by name.
                if (ATOM known = FindAtomA(name); known >= 0xC000) add(known);
                XFree(name);
            }
        }
        return out;
    }

    HANDLE FetchForeign(UINT format) override {
        std::string data;
        ::Atom type;
        std::string bytes;
        if (format == CF_TEXT) {
            if (Convert(utf8_, &data, &type) && type == utf8_) {
                bytes = Cp1251FromUtf8(data);
            } else if (Convert(XA_STRING, &data, &type) && type == XA_STRING) {
                bytes = Cp1251FromUtf8(Utf8FromLatin1(data));
            } else {
                return nullptr;
            }
            bytes = CrLf(bytes.substr(0, bytes.find('\0')));
            bytes += '\0';
        } else if (format == CF_DIB) {
            if (!Convert(bmp_, &data, &type) || data.size() < 14 || data[0] != 'B' || data[1] != 'M') return nullptr;
            bytes = data.substr(14);
        } else {
            if (!Convert(TargetOf(format), &data, &type)) return nullptr;
            bytes = data;
            if (format == RegisterClipboardFormatA("Rich Text Format")) bytes += '\0';
        }
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
        if (!block) return nullptr;
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        return block;
    }

    bool KeeperPresent() override {
        if (XGetSelectionOwner(d_, clipboard_) != window_) return false;
        return XGetSelectionOwner(d_, manager_) != None;
    }

    bool HandToKeeper() override {
        if (!KeeperPresent()) return false;
        XDeleteProperty(d_, window_, property_);
        XConvertSelection(d_, manager_, saveTargets_, property_, window_, CurrentTime);
        XFlush(d_);
        // The manager asks for the targets and their data while we wait.
        DWORD start = GetTickCount();
        for (;;) {
            XEvent e;
            if (XCheckTypedWindowEvent(d_, window_, SelectionNotify, &e)) {
                if (e.xselection.selection == manager_) return e.xselection.property != None;
                continue;
            }
            if (XCheckTypedEvent(d_, SelectionRequest, &e)) {
                if (e.xselectionrequest.owner == window_) Answer(e.xselectionrequest);
                start = GetTickCount();  // still at work
                continue;
            }
            if (static_cast<int>(GetTickCount() - start) > kKeeperWaitMs) return false;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&p, 1, 20);
        }
    }

    bool Handle(XEvent& e) {
        if (e.type == SelectionClear && e.xselectionclear.window == window_ &&
            e.xselectionclear.selection == clipboard_) {
            ForeignTookOver();
            return true;
        }
        if (e.type == SelectionRequest && e.xselectionrequest.owner == window_) {
            Answer(e.xselectionrequest);
            return true;
        }
        return false;
    }

private:
    ::Atom Intern(const char* name) { return XInternAtom(d_, name, False); }

    ::Atom TargetOf(UINT format) {
        if (format == CF_TEXT) return utf8_;
        if (format == CF_DIB) return bmp_;
        char name[256];
        if (GetClipboardFormatNameA(format, name, sizeof name) <= 0) return None;
        if (std::string(name) == "Rich Text Format") return rtf_;
        return Intern(name);
    }

    // The program's format behind a target asked for, 0 for none.
    UINT FormatOf(::Atom target) {
        if (target == utf8_ || target == XA_STRING || target == text_ || target == plain_) return CF_TEXT;
        if (target == bmp_) return CF_DIB;
        if (target == rtf_) return RegisterClipboardFormatA("Rich Text Format");
        char* name = XGetAtomName(d_, target);
        if (!name) return 0;
        UINT f = FindAtomA(name);
        XFree(name);
        return f >= 0xC000 && Offers(f) ? f : 0;
    }

    // Line ends between the two sides: CR LF here, LF on X.
    static std::string Lf(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i)
            if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
        return out;
    }
    static std::string CrLf(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
            out += s[i];
        }
        return out;
    }

    static std::string Utf8FromLatin1(const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    // The bytes to send for a target, false when the program has none.
    bool Bytes(::Atom target, std::string* out, ::Atom* type) {
        UINT format = FormatOf(target);
        std::vector<unsigned char> data;
        if (!format || !Offers(format) || !DataFor(format, data)) return false;
        std::string raw(data.begin(), data.end());
        if (format == CF_TEXT) {
            const std::string lines = Lf(raw.substr(0, raw.find('\0')));
            std::string text = Utf8From1251(lines);
            if (target == XA_STRING) {
                text = Latin1From1251(lines);
                *type = XA_STRING;
            } else {
                *type = target == plain_ ? plain_ : utf8_;
            }
            *out = text;
            return true;
        }
        if (format == CF_DIB) {
            // A BMP file: the file header, then the DIB.
            if (raw.size() < 16) return false;
            uint32_t header, colors = 0;
            std::memcpy(&header, raw.data(), 4);
            if (header >= 40 && raw.size() >= 40) {
                uint16_t bits;
                uint32_t used, compression;
                std::memcpy(&bits, raw.data() + 14, 2);
                std::memcpy(&compression, raw.data() + 16, 4);
                std::memcpy(&used, raw.data() + 32, 4);
                colors = (used ? used : (bits <= 8 ? 1u << bits : 0u)) * 4 + (compression == 3 ? 12 : 0);
            } else if (header == 12 && raw.size() >= 12) {
                uint16_t bits;
                std::memcpy(&bits, raw.data() + 10, 2);
                colors = bits <= 8 ? (1u << bits) * 3 : 0;
            }
            uint32_t size = static_cast<uint32_t>(14 + raw.size()), offset = 14 + header + colors;
            std::string file = "BM";
            for (uint32_t v : {size, 0u, offset})
                for (int k = 0; k < 4; ++k) file += static_cast<char>((v >> (8 * k)) & 0xFF);
            out->assign(file + raw);
            *type = bmp_;
            return true;
        }
        // Texts (RTF) without their NUL; other formats as they are.
        if (target == rtf_) raw = raw.substr(0, raw.find('\0'));
        *out = raw;
        *type = target;
        return true;
    }

    void Answer(const XSelectionRequestEvent& r) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = r.display;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = None;
        ::Atom property = r.property != None ? r.property : r.target;
        if (r.target == targets_) {
            std::vector<::Atom> list = {targets_, timestamp_};
            for (UINT f : OfferedFormats()) {
                if (f == CF_TEXT) {
                    for (::Atom a : {utf8_, plain_, XA_STRING, text_}) list.push_back(a);
                } else if (::Atom a = TargetOf(f); a != None) {
                    list.push_back(a);
                }
            }
            XChangeProperty(d_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            reply.property = property;
        } else if (r.target == timestamp_) {
            long now = CurrentTime;
            XChangeProperty(d_, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&now), 1);
            reply.property = property;
        } else {
            std::string data;
            ::Atom type;
            long limit = XExtendedMaxRequestSize(d_) ? XExtendedMaxRequestSize(d_) : XMaxRequestSize(d_);
            if (Bytes(r.target == text_ ? utf8_ : r.target, &data, &type) &&
                static_cast<long>(data.size()) < limit * 4 - 256) {
                XChangeProperty(d_, r.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                reply.property = property;
            }
        }
        XSendEvent(d_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(d_);
    }

    // Asks the selection's owner for a target and waits for the answer,
    // leaving every other event to the backend.
    bool Convert(::Atom target, std::string* data, ::Atom* type) {
        if (target == None) return false;
        XDeleteProperty(d_, window_, property_);
        XConvertSelection(d_, clipboard_, target, property_, window_, CurrentTime);
        XFlush(d_);
        XEvent e;
        DWORD start = GetTickCount();
        for (;;) {
            if (XCheckTypedWindowEvent(d_, window_, SelectionNotify, &e)) break;
            if (static_cast<int>(GetTickCount() - start) > kWaitMs) return false;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&p, 1, 20);
        }
        if (e.xselection.property == None) return false;
        unsigned char* bytes = nullptr;
        unsigned long count = 0, left = 0;
        int format = 0;
        bool ok = XGetWindowProperty(d_, window_, property_, 0, 0x7FFFFFFF, True, AnyPropertyType, type, &format,
                                     &count, &left, &bytes) == Success;
        if (ok && *type != incr_ && bytes) {
            size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            if (format == 32) {
                // Xlib hands 32-bit items over as longs.
                std::vector<::Atom> items(count);
                for (unsigned long k = 0; k < count; ++k)
                    items[k] = static_cast<::Atom>(reinterpret_cast<long*>(bytes)[k]);
                data->assign(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(::Atom));
            } else {
                data->assign(reinterpret_cast<const char*>(bytes), count * unit);
            }
        } else {
            ok = false;
        }
        if (bytes) XFree(bytes);
        return ok;
    }

    Display* d_;
    ::Window window_;
    ::Atom clipboard_, targets_, timestamp_, utf8_, text_, plain_, rtf_, bmp_, incr_, property_, manager_, saveTargets_;
};

X11Bridge* active = nullptr;

}  // namespace

void StartX11Bridge(void* display) {
    auto bridge = std::make_unique<X11Bridge>(static_cast<Display*>(display));
    active = bridge.get();
    SetBridge(std::move(bridge));
}

void StopX11Bridge() {
    active = nullptr;
    SetBridge(nullptr);
}

bool X11SelectionEvent(void* event) { return active && active->Handle(*static_cast<XEvent*>(event)); }

}  // namespace platform::clip
