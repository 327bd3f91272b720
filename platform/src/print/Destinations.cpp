// The printers: CUPS destinations and test devices, their WIN.INI entries,
// the watch for changes, and what each destination supports.
#include <cups/cups.h>
#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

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

// ---- What the print server answered ----
//
// The server is asked on a thread of its own, so that no window waits on a
// server that does not answer: a caller waits a bounded time and otherwise
// goes on with what was kept.

using Clock = std::chrono::steady_clock;

// How long a server that answered before is waited for; the first question
// of the run; how long the asking thread gives a server at most.
constexpr auto kAnsweredWait = std::chrono::milliseconds(1000);
constexpr auto kFirstWait = std::chrono::milliseconds(400);
constexpr int kConnectMs = 3000;
constexpr double kAnswerSeconds = 5.0;
// An answer younger than this is used without asking again.
constexpr auto kFresh = std::chrono::milliseconds(1000);

struct ServerCache {
    std::mutex m;
    std::condition_variable done;
    bool running = false, again = false;
    unsigned generation = 0;  // a new server forgets what the old one said
    ServerState state = ServerState::Unknown;
    bool firstWaitSpent = false;  // the first answer is waited for once
    std::vector<Destination> list;  // the CUPS destinations only
    Clock::time_point answeredAt;
    // Where to ask, taken from the calling thread (libcups keeps it per thread).
    std::string host;
    int port = 631;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
};

// Never destroyed: the asking thread may outlive the program's statics.
ServerCache& Cache() {
    static ServerCache* cache = new ServerCache;
    return *cache;
}

int GiveUpAt(http_t*, void* deadline) { return Clock::now() < *static_cast<Clock::time_point*>(deadline) ? 1 : 0; }

// One bounded question to the server: false when it did not answer.
bool AskCups(const std::string& host, int port, http_encryption_t encryption, std::vector<Destination>& out) {
    out.clear();
    const Clock::time_point start = Clock::now();
    http_t* http = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, encryption, 1, kConnectMs, nullptr);
    // No server there at all (refused at once) is an answer too: no
    // printers. One that lets the connection wait does not answer.
    if (!http) return Clock::now() - start < std::chrono::milliseconds(kConnectMs / 2);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(int(kAnswerSeconds * 1000));
    httpSetTimeout(http, 0.5, GiveUpAt, &deadline);
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(http, &dests);
    // A server without printers answers "not found"; server errors (0x05xx)
    // are what a connection that failed or timed out leaves.
    const bool answered = n > 0 || cupsLastError() < IPP_STATUS_ERROR_INTERNAL;
    for (int i = 0; i < n; ++i) {
        std::string name = dests[i].name;
        if (dests[i].instance) name += std::string("/") + dests[i].instance;
        out.push_back({name, kCupsDriver, {kCupsPort}, dests[i].is_default != 0, false});
    }
    cupsFreeDests(n, dests);
    httpClose(http);
    return answered;
}

// A connection for the questions asked while a window waits (what a
// destination supports): it gives up as the asking thread does.
struct BoundedConnection {
    BoundedConnection() {
        const char* host = cupsServer();
        http = httpConnect2(host ? host : "localhost", ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs,
                            nullptr);
        if (http) httpSetTimeout(http, 0.5, GiveUpAt, &deadline);
    }
    ~BoundedConnection() {
        if (http) httpClose(http);
    }
    BoundedConnection(const BoundedConnection&) = delete;
    BoundedConnection& operator=(const BoundedConnection&) = delete;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(int(kAnswerSeconds * 1000));
    http_t* http = nullptr;
};

void AskingThread() {
    ServerCache& c = Cache();
    std::unique_lock lock(c.m);
    for (;;) {
        c.again = false;
        const unsigned generation = c.generation;
        const std::string host = c.host;
        const int port = c.port;
        const http_encryption_t encryption = c.encryption;
        lock.unlock();
        std::vector<Destination> list;
        const bool answered = AskCups(host, port, encryption, list);
        lock.lock();
        if (generation == c.generation) {
            c.state = answered ? ServerState::Answered : ServerState::NoAnswer;
            // A server that does not answer has no printers to offer.
            c.list = std::move(list);
            if (answered) c.answeredAt = Clock::now();
        }
        // A server that did not answer is not asked again at once: the
        // next look (the watch, a print command) asks.
        if (!c.again || !answered) break;
    }
    c.running = false;
    c.done.notify_all();
}

// Starts a question unless one runs; one that runs asks once more when it
// ends, so that what it brings is never older than this call.
void StartAsking(std::unique_lock<std::mutex>&) {
    ServerCache& c = Cache();
    const char* host = cupsServer();
    c.host = host ? host : "localhost";
    c.port = ippPort();
    c.encryption = cupsEncryption();
    if (c.running) {
        c.again = true;
        return;
    }
    c.running = true;
    std::thread(AskingThread).detach();
}

bool WaitForAnswer(std::unique_lock<std::mutex>& lock, Clock::duration bound) {
    ServerCache& c = Cache();
    return c.done.wait_for(lock, bound, [&c] { return !c.running; });
}

// The CUPS destinations: asked again when the kept answer is old and the
// server answers; never waiting long on one that does not.
std::vector<Destination> CupsDestinations() {
    ServerCache& c = Cache();
    std::unique_lock lock(c.m);
    const bool stale = c.state == ServerState::Unknown ||
                       (c.state == ServerState::Answered && Clock::now() - c.answeredAt > kFresh);
    if (stale) {
        const bool first = c.state == ServerState::Unknown;
        StartAsking(lock);
        if (!first)
            WaitForAnswer(lock, kAnsweredWait);
        else if (!c.firstWaitSpent)
            c.firstWaitSpent = !WaitForAnswer(lock, kFirstWait);
    }
    return c.list;
}

// While a question of CheckPrinters is out, this looks for its answer.
UINT_PTR answerTimer = 0;
void CompareWithLast();
void CALLBACK AnswerTimer(HWND, UINT, UINT_PTR, DWORD) {
    {
        std::unique_lock lock(Cache().m);
        if (Cache().running) return;
    }
    KillTimer(nullptr, answerTimer);
    answerTimer = 0;
    CompareWithLast();
}

}  // namespace

ServerState AskServer(UINT waitMs) {
    if (onlyTest) return ServerState::Answered;
    ServerCache& c = Cache();
    std::unique_lock lock(c.m);
    StartAsking(lock);
    if (!WaitForAnswer(lock, std::chrono::milliseconds(waitMs))) return ServerState::Unknown;
    return c.state;
}

void AskAgainOnNextLook() {
    std::unique_lock lock(Cache().m);
    Cache().answeredAt = Clock::time_point{};
}

ServerState LastServerState() {
    std::unique_lock lock(Cache().m);
    return Cache().state;
}

std::vector<Destination> Destinations() {
    std::vector<Destination> list;
    bool haveDefault = false;
    for (const TestDevice& t : TestDevices()) {
        list.push_back({t.name, t.driver, t.ports, t.isDefault, true});
        haveDefault = haveDefault || t.isDefault;
    }
    if (onlyTest) return list;
    for (Destination& d : CupsDestinations()) {
        d.isDefault = d.isDefault && !haveDefault;
        list.push_back(std::move(d));
    }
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

namespace {

void CompareWithLast() {
    std::string now = Snapshot(Destinations());
    if (snapshotTaken && now == lastSnapshot) return;
    bool announce = snapshotTaken;
    lastSnapshot = now;
    snapshotTaken = true;
    if (announce) EnumWindows(SendChange, 0);
}

}  // namespace

// Asks the server again; a server that answered before is waited for a
// moment, any other answers later, looked for on a short timer.
void CheckPrinters() {
    if (!onlyTest) {
        ServerCache& c = Cache();
        std::unique_lock lock(c.m);
        StartAsking(lock);
        const bool wait = c.state == ServerState::Answered;
        if (!(wait && WaitForAnswer(lock, kAnsweredWait))) {
            lock.unlock();
            if (answerTimer) KillTimer(nullptr, answerTimer);
            answerTimer = SetTimer(nullptr, 0, 200, AnswerTimer);
            if (!snapshotTaken) CompareWithLast();
            return;
        }
    }
    if (answerTimer) KillTimer(nullptr, answerTimer);
    answerTimer = 0;
    CompareWithLast();
}

void StartWatching(UINT periodMs) {
    watching = periodMs != 0;
    if (watchTimer) KillTimer(nullptr, watchTimer);
    watchTimer = 0;
    if (answerTimer) KillTimer(nullptr, answerTimer);
    answerTimer = 0;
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
    ServerCache& c = Cache();
    std::unique_lock lock(c.m);
    ++c.generation;
    c.state = ServerState::Unknown;
    c.firstWaitSpent = false;
    c.list.clear();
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
    BoundedConnection server;
    if (!server.http) return false;
    http_t* http = server.http;
    cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), instance.empty() ? nullptr : instance.c_str());
    if (!dest) return false;
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    if (!info) {
        cupsFreeDests(1, dest);
        return false;
    }
    out = Capabilities{};
    for (const std::string& m : Keywords(cupsFindDestSupported(http, dest, info, "media"))) {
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
        if (cupsGetDestMediaByName(http, dest, info, m.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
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
    out.sources = Keywords(cupsFindDestSupported(http, dest, info, "media-source"));
    for (const std::string& s : out.sources) {
        const char* text = cupsLocalizeDestValue(http, dest, info, "media-source", s.c_str());
        std::string name = text ? text : s;
        if (name == s) {
            // No text of the destination's own: "tray-1" shows as "Tray 1".
            for (char& c : name)
                if (c == '-') c = ' ';
            if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
        }
        out.sourceNames.push_back(name);
    }
    if (ipp_attribute_t* res = cupsFindDestSupported(http, dest, info, "printer-resolution")) {
        for (int i = 0; i < ippGetCount(res); ++i) {
            int y = 0;
            ipp_res_t units;
            int x = ippGetResolution(res, i, &y, &units);
            if (units == IPP_RES_PER_CM) x = x * 254 / 100, y = y * 254 / 100;
            out.resolutions.emplace_back(x, y);
        }
    }
    if (ipp_attribute_t* o = cupsFindDestSupported(http, dest, info, "orientation-requested"))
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
    ipp_attribute_t* media = cupsFindDestDefault(http, dest, info, "media");
    if (const char* name = media ? ippGetString(media, 0, nullptr) : nullptr) {
        for (const Media& m : out.papers)
            if (m.pwg == name) {
                d.dmPaperSize = m.paper;
                d.dmPaperWidth = static_cast<short>(m.width);
                d.dmPaperLength = static_cast<short>(m.length);
            }
    }
    d.dmDefaultSource = DMBIN_AUTO;
    if (ipp_attribute_t* src = cupsFindDestDefault(http, dest, info, "media-source"))
        if (const char* s = ippGetString(src, 0, nullptr))
            for (size_t i = 0; i < out.sources.size(); ++i)
                if (out.sources[i] == s) d.dmDefaultSource = static_cast<short>(DMBIN_USER + i);
    d.dmPrintQuality = 600;
    if (ipp_attribute_t* r = cupsFindDestDefault(http, dest, info, "printer-resolution")) {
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
