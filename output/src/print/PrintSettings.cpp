// The page settings, the chosen printer and the printer list.
#include "print/PrintErrors.h"
#include "platform/controls.h"
#include "output/print/PrintSettings.h"

#include <strings.h>

#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/profile.h"

using namespace print_errors;

namespace {

// Takes two strings in this order: the device name, then the port.
constexpr int kPrinterItemFormat = 4500;

// A record's body, read whole and parsed without passing its end.
class Body {
public:
    // The stored length includes the header, so the header's size is taken off. A length no larger
    // than the header gives an empty body instead of wrapping round to a huge unsigned size.
    Body(const SavedHeader& header, Stream& stream) {
        uint32_t size = header.length > sizeof(SavedHeader) ? header.length - sizeof(SavedHeader) : 0;
        bytes.resize(size);
        if (size) stream.Read(bytes.data(), size);
    }
    bool Has(size_t n) const { return at + n <= bytes.size(); }
    // Low byte first: the bytes 0x34 0x12 give 0x1234. When fewer than two bytes are left it
    // throws and leaves the position where it was.
    int16_t I16() {
        if (!Has(2)) throw Error(600);
        int16_t v = static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        return v;
    }
    std::string Text(size_t n) {
        if (!Has(n)) throw Error(600);
        std::string s(reinterpret_cast<const char*>(bytes.data() + at), n);
        at += n;
        return s;
    }
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

// The length is taken as unsigned, so 0x8000 and above do not turn negative. The position moves
// past all n bytes, but the result ends at the first zero byte: five bytes "ab\0cd" give "ab".
// Length 0 gives null, the form in which PrintCfg holds an absent text.
std::unique_ptr<std::string> ReadText(Body& body) {
    uint16_t n = static_cast<uint16_t>(body.I16());
    std::string s = body.Text(n);
    if (n == 0) return nullptr;
    // A template is kept to what the dialogs and the expansion hold.
    return std::make_unique<std::string>(s.c_str());
}

// Null and empty text both write length 0, so both come back from ReadText as null. Longer text is
// cut at 65535 bytes, the most the 16-bit length can tell.
void WriteText(Stream& stream, const std::unique_ptr<std::string>& text) {
    const uint16_t n = text ? static_cast<uint16_t>(std::min<size_t>(text->size(), 0xFFFF)) : 0;
    WriteU16(stream, n);
    if (n) stream.Write(text->data(), n);
}

// A missing entry gives an empty string; a value longer than 255 characters is cut.
std::string Profile(const char* section, const char* key) {
    char buffer[256];
    GetProfileStringA(section, key, "", buffer, sizeof buffer);
    return buffer;
}

std::vector<std::string> DeviceNames() {
    std::vector<char> buffer(4096);
    // A null key asks for all key names of the section, each ended by a zero byte. For "A\0BC\0"
    // the loop below reads at 0 and 2 and stops at 5.
    DWORD n = GetProfileStringA("devices", nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()));
    std::vector<std::string> names;
    for (DWORD i = 0; i < n && buffer[i];) {
        names.emplace_back(&buffer[i]);
        i += static_cast<DWORD>(names.back().size()) + 1;
    }
    return names;
}

// Gives one item more than there are commas, and empty items are kept. Even an empty string yields
// one empty item, so callers may use items[0] without a check.
std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        items.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// A device mode as the spooler gives it, kept only when its size is its
// own dmSize + dmDriverExtra and fits our record and its bytes.
bool SoundMode(const uint8_t* bytes, size_t size) {
    if (size < sizeof(DEVMODEA)) return false;
    // Copied out first because the bytes come from the middle of a record body and need not be
    // aligned for a DEVMODEA.
    DEVMODEA m;
    std::memcpy(&m, bytes, sizeof m);
    return m.dmSize == sizeof(DEVMODEA) && size_t(m.dmSize) + m.dmDriverExtra == size &&
           m.dmDriverExtra <= sizeof(DEVMODE_EXTRA);
}

}  // namespace

// ---- PrintCfg ----

PrintCfg& ThePrintCfg() {
    static PrintCfg cfg;
    return cfg;
}

// Also the starting state for Load, which overwrites only the fields that the record holds.
void PrintCfg::Clear() {
    fileName.reset();
    header.reset();
    footer.reset();
    leftMargin = 20, rightMargin = 20, topMargin = 0, bottomMargin = 20;
    lineBelowHeader = lineAboveFooter = 0;
    noLeftMarginOnContinuation = 0;
    picturesToScale = 1;
}

const char* PrintCfg::FileName() const { return fileName ? fileName->c_str() : "tavrix.prn"; }

// The header's zero field serves as the record's version. Each path returns 1, so a caller cannot
// tell a loaded record from plain defaults.
int PrintCfg::Load(const SavedHeader& recordHeader, Stream& stream) {
    Clear();
    SavedHeader h = recordHeader;
    Stream* from = &stream;
    if (h.zero <= 1) {
        // An old record: the shipped default wins when it is newer.
        Stream* defaults = nullptr;
        SavedHeader d;
        // Without a default record of version 2 or later, the values set by Clear stay in force.
        if (!FindDefaultRecord(d, defaults) || d.zero <= 1) return 1;
        h = d;
        from = defaults;
    }
    // Built outside the try block, so a failing stream read reaches the caller; only a body that
    // ends too early is tolerated below.
    Body body(h, *from);
    try {
        // The fields have no tags, so this order and these widths must match Save exactly.
        leftMargin = body.I16();
        rightMargin = body.I16();
        topMargin = body.I16();
        bottomMargin = body.I16();
        lineBelowHeader = body.I16();
        lineAboveFooter = body.I16();
        header = ReadText(body);
        footer = ReadText(body);
        fileName = ReadText(body);
        noLeftMarginOnContinuation = body.I16();
        // A version 2 record ends before this field, and picturesToScale keeps the 1 from Clear.
        if (h.zero > 2) picturesToScale = body.I16();
    } catch (const Error&) {
        // A short record keeps what it held and the defaults for the rest.
    }
    return 1;
}

// A field added here needs a higher kVersion and a matching version test in Load, or older records
// would be read past their last field.
int PrintCfg::Save(SavedHeader& h, Stream& stream) {
    h.zero = kVersion;
    for (int16_t v : {leftMargin, rightMargin, topMargin, bottomMargin, lineBelowHeader, lineAboveFooter})
        WriteU16(stream, static_cast<uint16_t>(v));
    WriteText(stream, header);
    WriteText(stream, footer);
    WriteText(stream, fileName);
    WriteU16(stream, static_cast<uint16_t>(noLeftMarginOnContinuation));
    WriteU16(stream, static_cast<uint16_t>(picturesToScale));
    return 1;
}

// ---- Printer ----

Printer& ThePrinter() {
    static Printer printer;
    return printer;
}

Printer::Printer() : Saved(kId) { ReadDefaultDevice(0); }

// Reports only that a default printer has appeared or gone. A change from one default printer to
// another sends nothing, and the constructor passes 0 to stay silent.
void Printer::ReadDefaultDevice(int notify) {
    const bool had = hasPrinter;
    hasPrinter = !Profile("windows", "device").empty();
    if (notify && had != hasPrinter) {
        NotifySysObjects(kNotifyChanged);
        Shell().ResetToolBarsOnIdle(4);
    }
}

void Printer::OnSysChange(int code) {
    if (code == 26) ReadDefaultDevice(1);
}

// hasPrinter is left alone, as it tells of the default in the profile and not of the chosen
// device.
void Printer::Free() {
    port.clear();
    driver.clear();
    device.clear();
    devMode.clear();
}

// A name the spooler does not know gives an empty block, and so does a printer without a device
// mode. Other failures throw kPrintingError.
DevModeBlock ReadDevModeFromSpooler(const char* name) {
    HANDLE h = nullptr;
    if (!OpenPrinterA(name, &h, nullptr)) {
        if (GetLastError() == ERROR_INVALID_PRINTER_NAME) return {};
        throw Error(kPrintingError);
    }
    DevModeBlock mode;
    DWORD needed = 0;
    // The first call has no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER; it
    // serves to learn the size. Any other outcome counts as an error.
    bool ok = !GetPrinterA(h, 2, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    std::vector<uint8_t> info(ok ? needed : 0);
    ok = ok && GetPrinterA(h, 2, info.data(), needed, &needed);
    if (ok) {
        const auto* p2 = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
        if (const DEVMODEA* m = p2->pDevMode) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(m);
            // pDevMode points into info, so the bytes are copied before info goes away. The
            // driver's private data follows the public part: dmSize 156 with dmDriverExtra 100
            // copies 256 bytes.
            mode.assign(bytes, bytes + m->dmSize + m->dmDriverExtra);
        }
    }
    // Closed before the test, so the throw below does not leak the handle.
    ClosePrinter(h);
    if (!ok) throw Error(kPrintingError);
    return mode;
}

// Keeps the chosen device while it is still listed and otherwise falls back to the default
// printer, then fills in driver and port. It can be called repeatedly: a device mode already
// present is kept, along with the user's edits in it.
void Printer::LoadPrinters() {
    // What printing uses is what the server says now, as far as it answers.
    platform::print::AskAgainOnNextLook();
    bool listed = false;
    if (!device.empty())
        for (const std::string& name : DeviceNames())
            listed = listed || strcasecmp(name.c_str(), device.c_str()) == 0;
    if (!listed) {
        // The old device mode belongs to the device that has gone; clearing it makes the last line
        // fetch one for the new device.
        Free();
        const std::string def = Profile("windows", "device");
        // The entry reads "name,driver,port", so the name ends at the first comma.
        if (!def.empty()) device = def.substr(0, def.find(','));
    }
    if (device.empty()) return;
    // The entry reads "driver,port", perhaps with more ports after it; the first port is taken.
    std::vector<std::string> items = Split(Profile("devices", device.c_str()));
    driver = items[0];
    port = items.size() > 1 ? items[1] : "";
    if (devMode.empty()) devMode = ReadDevModeFromSpooler(device.c_str());
}

// The same name, in whatever case, returns at once and keeps the edited device mode. If
// LoadPrinters throws, device already holds the new name, so the caller must select the old one
// again, as PrintersCombo::OnSelChange does.
void Printer::SelectDevice(std::string name) {
    if (!device.empty() && strcasecmp(name.c_str(), device.c_str()) == 0) return;
    Free();
    device = std::move(name);
    LoadPrinters();
}

int Printer::DeviceCaps(WORD capability, char* output) {
    DevModeLock lock(*this);
    return DeviceCapabilitiesA(device.c_str(), port.c_str(), capability, output, lock.mode);
}

// Free runs first, so a record that throws leaves no device chosen. A record may end after the
// name. A device mode that is absent or rejected leaves devMode empty, and the next LoadPrinters
// asks the spooler for it.
int Printer::Load(const SavedHeader& header, Stream& stream) {
    Free();
    Body body(header, stream);
    uint16_t n = static_cast<uint16_t>(body.I16());
    // Matches Save, which writes at most 255 characters of the name.
    if (n >= 256) throw Error(600);
    device = body.Text(n);
    if (!body.Has(2)) return 1;
    uint16_t size = static_cast<uint16_t>(body.I16());
    if (size && body.Has(size) && SoundMode(body.bytes.data() + body.at, size))
        devMode.assign(body.bytes.begin() + long(body.at), body.bytes.begin() + long(body.at + size));
    return 1;
}

// Returns 0 before anything is written when there is nothing to keep.
int Printer::Save(SavedHeader&, Stream& stream) {
    if (Shell().ConfigMode() || device.empty()) return 0;
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(device.size(), 255));
    WriteU16(stream, n);
    stream.Write(device.data(), n);
    WriteU16(stream, static_cast<uint16_t>(devMode.size()));
    if (!devMode.empty()) stream.Write(devMode.data(), static_cast<uint32_t>(devMode.size()));
    return 1;
}

// ---- PrintersCombo ----

void PrintersCombo::OnKeyDown(unsigned* key) {
    // Enter in a closed list stands for the owner's OK. The command is posted, so this handler
    // returns before the dialog acts on it.
    if (*key == VK_RETURN && !Dropped() && ChildObject::owner && ChildObject::owner->handle) {
        PostMessageA(ChildObject::owner->handle, WM_COMMAND, IDOK, 0);
        *key = 0;
        return;
    }
    ComboBox::OnKeyDown(key);
}

void PrintersCombo::OnCreate() {
    ComboBox::OnCreate();
    Fill();
}

void PrintersCombo::OnSysChange(int code) {
    if (code == 26 && handle) Fill();
}

// Builds one row for each pair of device and port. While filling is set, OnSelChange ignores the
// selections made here.
void PrintersCombo::Fill() {
    filling = 1;
    Clear();
    entries.clear();
    Printer& printer = ThePrinter();
    int select = -1;
    try {
        printer.LoadPrinters();
        int devices = 0;
        for (const std::string& name : DeviceNames()) {
            if (++devices > kMaxDevices) break;
            std::vector<std::string> items = Split(Profile("devices", name.c_str()));
            // Item 0 is the driver, so ports start at 1: "drv,LPT1:,LPT2:" gives two rows, with
            // port numbers 0 and 1.
            for (size_t p = 1; p < items.size(); ++p) {
                char text[512];
                std::snprintf(text, sizeof text, LoadResString(kPrinterItemFormat), name.c_str(), items[p].c_str());
                int index = AddString(text);
                // Ties the row to its place in entries; OnSelChange finds the device through this
                // number and not through the row.
                SetItemData(static_cast<LPARAM>(entries.size()), index);
                if (select < 0 && strcasecmp(name.c_str(), printer.device.c_str()) == 0 && items[p] == printer.port)
                    select = index;
                entries.push_back({name, int(p - 1)});
            }
        }
        if (select >= 0) {
            SetCurSel(select);
        } else if (!entries.empty()) {
            // No row matches the current printer, so the guard is lifted and selecting the first
            // row really chooses that device.
            filling = 0;
            SetCurSel(0);
        }
    } catch (const Error&) {
        // A printer that cannot be read leaves the list as it came.
    }
    filling = 0;
}

void PrintersCombo::OnSelChange() {
    if (filling || !handle) return;
    int index = static_cast<int>(SendMessageA(handle, CB_GETCURSEL, 0, 0));
    if (index < 0) return;
    size_t entry = static_cast<size_t>(GetItemData(index));
    if (entry >= entries.size()) return;
    Printer& printer = ThePrinter();
    // A copy, because SelectDevice overwrites printer.device and the name is needed to go back.
    const std::string previous = printer.device;
    try {
        printer.SelectDevice(entries[entry].device);
        OnPrinterChanged();
    } catch (const Error& e) {
        // Only a printer that cannot be opened or read is handled here; other errors go on to the
        // caller.
        if (e.Code() != kPrintingError) throw;
        Shell().ShowError(Error(kPrinterAccessError));
        printer.SelectDevice(previous);
        for (size_t i = 0; i < entries.size(); ++i)
            if (strcasecmp(entries[i].device.c_str(), previous.c_str()) == 0) {
                // Keeps this selection from entering OnSelChange again while the failure is still
                // being handled.
                filling = 1;
                SetCurSel(static_cast<int>(i));
                filling = 0;
                break;
            }
        OnPrinterChanged();
    }
}
