// The printers: CUPS destinations and test devices, their WIN.INI entries,
// the watch for changes, and what each destination supports.
#include <cups/cups.h>
#include <strings.h>

#include <cstring>
#include <map>

#include "platform/messages.h"
#include "platform/window.h"
#include "print/Print.h"

namespace platform::print {

namespace {

std::vector<TestDevice>& TestDevices() {
    static std::vector<TestDevice> devices;
    return devices;
}
bool onlyTest = false;
bool watching = false;
std::string lastSnapshot;
bool snapshotTaken = false;

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string Snapshot(const std::vector<Destination>& list) {
    std::string s;
    for (const Destination& d : list) s += d.name + (d.isDefault ? "*" : "") + "\n";
    return s;
}

BOOL CALLBACK SendChange(HWND window, LPARAM) {
    SendMessageA(window, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("devices"));
    return TRUE;
}

void CALLBACK WatchTimer(HWND, UINT, UINT_PTR, DWORD) { CheckPrinters(); }
UINT_PTR watchTimer = 0;

// Win32 paper numbers of the sizes that have one.
short PaperNumber(const char* pwg) {
    static const std::pair<const char*, short> kPapers[] = {
        {"na_letter_8.5x11in", DMPAPER_LETTER}, {"na_legal_8.5x14in", DMPAPER_LEGAL},
        {"na_executive_7.25x10.5in", DMPAPER_EXECUTIVE}, {"iso_a3_297x420mm", DMPAPER_A3},
        {"iso_a4_210x297mm", DMPAPER_A4}, {"iso_a5_148x210mm", DMPAPER_A5},
        {"jis_b4_257x364mm", DMPAPER_B4}, {"jis_b5_182x257mm", DMPAPER_B5},
    };
    for (const auto& p : kPapers)
        if (std::strcmp(p.first, pwg) == 0) return p.second;
    return DMPAPER_USER;
}

// hundredths of a millimetre to tenths
int Tenths(int hundredths) { return (hundredths + 5) / 10; }

// A value of one of the destination's text attributes, by index.
std::vector<std::string> Keywords(ipp_attribute_t* attr) {
    std::vector<std::string> out;
    for (int i = 0, n = attr ? ippGetCount(attr) : 0; i < n; ++i)
        if (const char* s = ippGetString(attr, i, nullptr)) out.emplace_back(s);
    return out;
}

}  // namespace

std::vector<Destination> Destinations() {
    std::vector<Destination> list;
    bool haveDefault = false;
    for (const TestDevice& t : TestDevices()) {
        list.push_back({t.name, t.driver, t.ports, t.isDefault, true});
        haveDefault = haveDefault || t.isDefault;
    }
    if (onlyTest) return list;
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
        std::string name = dests[i].name;
        if (dests[i].instance) name += std::string("/") + dests[i].instance;
        bool isDefault = dests[i].is_default && !haveDefault;
        list.push_back({name, kCupsDriver, {kCupsPort}, isDefault, false});
    }
    cupsFreeDests(n, dests);
    return list;
}

const Destination* FindDestination(const std::vector<Destination>& list, const std::string& name) {
    for (const Destination& d : list)
        if (SameName(d.name, name)) return &d;
    return nullptr;
}

std::unique_ptr<TestDevice> FindTestDevice(const std::string& name) {
    for (const TestDevice& t : TestDevices())
        if (SameName(t.name, name)) return std::make_unique<TestDevice>(t);
    return nullptr;
}

bool ProfileAnswer(const char* section, const char* key, std::string& value, std::vector<std::string>& names,
                   bool& isList) {
    if (!section) return false;
    const bool windows = strcasecmp(section, "windows") == 0 && key && strcasecmp(key, "device") == 0;
    const bool devices = strcasecmp(section, "devices") == 0;
    if (!windows && !devices) return false;
    std::vector<Destination> list = Destinations();
    isList = devices && !key;
    value.clear();
    for (const Destination& d : list) {
        std::string ports;
        for (const std::string& p : d.ports) ports += (ports.empty() ? "" : ",") + p;
        if (windows && d.isDefault) value = d.name + "," + d.driver + "," + (d.ports.empty() ? "" : d.ports[0]);
        if (isList) names.push_back(d.name);
        if (devices && key && SameName(d.name, key)) value = d.driver + "," + ports;
    }
    return true;
}

void CheckPrinters() {
    std::string now = Snapshot(Destinations());
    if (snapshotTaken && now == lastSnapshot) return;
    bool announce = snapshotTaken;
    lastSnapshot = now;
    snapshotTaken = true;
    if (announce) EnumWindows(SendChange, 0);
}

void StartWatching(UINT periodMs) {
    watching = periodMs != 0;
    if (watchTimer) KillTimer(nullptr, watchTimer);
    watchTimer = 0;
    if (!watching) return;
    CheckPrinters();
    watchTimer = SetTimer(nullptr, 0, periodMs, WatchTimer);
}

void CheckPrintersWhenWatched() {
    if (watching) CheckPrinters();
}

std::string ServerName() {
    const char* server = cupsServer();
    return server ? server : "";
}

void SetServer(const char* server) {
    cupsSetServer(server);
    snapshotTaken = false;
}

void AddTestDevice(const TestDevice& device) { TestDevices().push_back(device); }

void RemoveTestDevices() {
    TestDevices().clear();
    TestDeviceCalls().clear();
    onlyTest = false;
}

void UseOnlyTestDevices(bool on) { onlyTest = on; }

std::vector<std::string>& TestDeviceCalls() {
    static std::vector<std::string> calls;
    return calls;
}

DWORD CupsError() {
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_DEVICE:
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_NOT_FOUND: return ERROR_INVALID_PRINTER_STATE;
    case IPP_STATUS_ERROR_INTERNAL:
        // No answer from the server at all: the destination is gone.
        return ERROR_INVALID_PRINTER_STATE;
    case IPP_STATUS_ERROR_REQUEST_ENTITY: return ERROR_NO_SPOOL_SPACE;
    default: {
        DWORD code = static_cast<DWORD>(cupsLastError());
        return code ? code : ERROR_INVALID_PRINTER_STATE;
    }
    }
}

bool CupsCapabilities(const std::string& full, Capabilities& out) {
    std::string name = full, instance;
    if (size_t slash = full.find('/'); slash != std::string::npos) {
        name = full.substr(0, slash);
        instance = full.substr(slash + 1);
    }
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), instance.empty() ? nullptr : instance.c_str());
    if (!dest) return false;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info) {
        cupsFreeDests(1, dest);
        return false;
    }
    out = Capabilities{};
    for (const std::string& m : Keywords(cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media"))) {
        pwg_media_t* pwg = pwgMediaForPWG(m.c_str());
        if (!pwg) continue;
        if (m.rfind("custom_min_", 0) == 0) {
            out.minExtent = SIZE{Tenths(pwg->width), Tenths(pwg->length)};
            continue;
        }
        if (m.rfind("custom_max_", 0) == 0) {
            out.maxExtent = SIZE{Tenths(pwg->width), Tenths(pwg->length)};
            continue;
        }
        Media media;
        media.pwg = m;
        media.paper = PaperNumber(m.c_str());
        media.name = pwg->ppd ? pwg->ppd : m;
        media.width = Tenths(pwg->width);
        media.length = Tenths(pwg->length);
        cups_size_t size;
        if (cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, m.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
            media.left = size.left, media.top = size.top, media.right = size.right, media.bottom = size.bottom;
        }
        out.papers.push_back(media);
    }
    if (out.minExtent.cx && out.maxExtent.cx) {
        // Sizes of the user's own take the numbers' last free place.
        Media custom;
        custom.pwg = "custom";
        custom.paper = DMPAPER_USER;
        custom.name = "Custom";
        custom.width = out.maxExtent.cx;
        custom.length = out.maxExtent.cy;
        out.papers.push_back(custom);
    }
    out.sources = Keywords(cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media-source"));
    for (const std::string& s : out.sources) {
        const char* text = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest, info, "media-source", s.c_str());
        std::string name = text ? text : s;
        if (name == s) {
            // No text of the destination's own: "tray-1" shows as "Tray 1".
            for (char& c : name)
                if (c == '-') c = ' ';
            if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
        }
        out.sourceNames.push_back(name);
    }
    if (ipp_attribute_t* res = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
        for (int i = 0; i < ippGetCount(res); ++i) {
            int y = 0;
            ipp_res_t units;
            int x = ippGetResolution(res, i, &y, &units);
            if (units == IPP_RES_PER_CM) x = x * 254 / 100, y = y * 254 / 100;
            out.resolutions.emplace_back(x, y);
        }
    }
    if (ipp_attribute_t* o = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "orientation-requested"))
        for (int i = 0; i < ippGetCount(o); ++i) out.landscape = out.landscape || ippGetInteger(o, i) == IPP_ORIENT_LANDSCAPE;
    // Defaults.
    DEVMODEA& d = out.defaults;
    std::strncpy(d.dmDeviceName, full.c_str(), sizeof d.dmDeviceName - 1);
    d.dmSpecVersion = 0x401;
    d.dmSize = sizeof(DEVMODEA);
    d.dmDriverExtra = sizeof(DEVMODE_EXTRA);
    d.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_DEFAULTSOURCE |
                 DM_PRINTQUALITY | DM_YRESOLUTION;
    d.dmOrientation = DMORIENT_PORTRAIT;
    d.dmScale = 100;
    d.dmCopies = 1;
    d.dmPaperSize = out.papers.empty() ? static_cast<short>(DMPAPER_A4) : out.papers[0].paper;
    ipp_attribute_t* media = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media");
    if (const char* name = media ? ippGetString(media, 0, nullptr) : nullptr) {
        for (const Media& m : out.papers)
            if (m.pwg == name) {
                d.dmPaperSize = m.paper;
                d.dmPaperWidth = static_cast<short>(m.width);
                d.dmPaperLength = static_cast<short>(m.length);
            }
    }
    d.dmDefaultSource = DMBIN_AUTO;
    if (ipp_attribute_t* src = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media-source"))
        if (const char* s = ippGetString(src, 0, nullptr))
            for (size_t i = 0; i < out.sources.size(); ++i)
                if (out.sources[i] == s) d.dmDefaultSource = static_cast<short>(DMBIN_USER + i);
    d.dmPrintQuality = 600;
    if (ipp_attribute_t* r = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
        int y = 0;
        ipp_res_t units;
        d.dmPrintQuality = static_cast<short>(ippGetResolution(r, 0, &y, &units));
        d.dmYResolution = static_cast<short>(y);
    } else if (!out.resolutions.empty()) {
        d.dmPrintQuality = static_cast<short>(out.resolutions.back().first);
        d.dmYResolution = static_cast<short>(out.resolutions.back().second);
    }
    d.dmColor = DMCOLOR_MONOCHROME;
    d.dmDuplex = DMDUP_SIMPLEX;
    out.extra = DEVMODE_EXTRA{kDevModeExtraSignature, DMDUP_SIMPLEX, DMCOLOR_MONOCHROME};
    cupsFreeDestInfo(info);
    cupsFreeDests(1, dest);
    return true;
}

std::vector<uint8_t> DefaultDevMode(const std::string&, const Capabilities& caps) {
    std::vector<uint8_t> bytes(sizeof(DEVMODEA) + sizeof(DEVMODE_EXTRA));
    std::memcpy(bytes.data(), &caps.defaults, sizeof(DEVMODEA));
    std::memcpy(bytes.data() + sizeof(DEVMODEA), &caps.extra, sizeof(DEVMODE_EXTRA));
    return bytes;
}

Capabilities TestCapabilities(const TestDevice& t) {
    Capabilities c;
    for (size_t i = 0; i < t.papers.size(); ++i) {
        Media m;
        m.paper = static_cast<short>(t.papers[i]);
        m.name = i < t.paperNames.size() ? t.paperNames[i] : "";
        if (i < t.paperSizes.size()) m.width = t.paperSizes[i].x, m.length = t.paperSizes[i].y;
        c.papers.push_back(m);
    }
    c.minExtent = t.minExtent;
    c.maxExtent = t.maxExtent;
    for (size_t i = 0; i < t.bins.size(); ++i) c.sourceNames.push_back(i < t.binNames.size() ? t.binNames[i] : "");
    c.resolutions = t.resolutions;
    c.landscape = t.orientation != 0;
    c.defaults = t.devMode;
    c.extra = DEVMODE_EXTRA{kDevModeExtraSignature, DMDUP_SIMPLEX, DMCOLOR_MONOCHROME};
    return c;
}

}  // namespace platform::print
