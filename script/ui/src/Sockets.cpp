// "Socket" and "INetAddr": outgoing TCP connections for scripts whose waits never block the user-interface thread,
// through a hidden SockWnd.
#include "Sockets.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "gui/MessageLoop.h"
#include "platform/system.h"
#include "script/ClassObj.h"
#include "script/Executor.h"
#include "script/FuncObj.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

namespace sockets {
namespace {

constexpr int32_t kErrInternal = 600;
// In GetTickCount's milliseconds, so 1000000 is a little under 17 minutes between two Progress
// calls.
constexpr uint32_t kProgressPeriod = 1000000;

// The bound entry points, in the order they are looked up.
struct EntryPoints {
    decltype(&ws::gethostbyname) gethostbyname;
    decltype(&ws::inet_addr) inet_addr;
    decltype(&ws::gethostname) gethostname;
    decltype(&ws::WSAGetLastError) WSAGetLastError;
    decltype(&ws::WSAStartup) WSAStartup;
    decltype(&ws::WSACleanup) WSACleanup;
    decltype(&ws::accept) accept;
    decltype(&ws::bind) bind;
    decltype(&ws::closesocket) closesocket;
    decltype(&ws::connect) connect;
    decltype(&ws::listen) listen;
    decltype(&ws::htons) htons;
    decltype(&ws::shutdown) shutdown;
    decltype(&ws::socket) socket;
    decltype(&ws::setsockopt) setsockopt;
    decltype(&ws::getsockname) getsockname;
    decltype(&ws::recv) recv;
    decltype(&ws::select) select;
    decltype(&ws::send) send;
    decltype(&ws::gethostbyaddr) gethostbyaddr;
    decltype(&ws::inet_ntoa) inet_ntoa;
    decltype(&ws::ioctlsocket) ioctlsocket;
    decltype(&ws::__WSAFDIsSet) WSAFDIsSet;
    decltype(&ws::WSAAsyncGetHostByName) WSAAsyncGetHostByName;
    decltype(&ws::WSACancelAsyncRequest) WSACancelAsyncRequest;
    decltype(&ws::WSAAsyncSelect) WSAAsyncSelect;
};

const char* const kEntryNames[] = {
    "gethostbyname", "inet_addr",   "gethostname", "WSAGetLastError", "WSAStartup",  "WSACleanup",
    "accept",        "bind",        "closesocket", "connect",         "listen",      "htons",
    "shutdown",      "socket",      "setsockopt",  "getsockname",     "recv",        "select",
    "send",          "gethostbyaddr", "inet_ntoa", "ioctlsocket",     "__WSAFDIsSet", "WSAAsyncGetHostByName",
    "WSACancelAsyncRequest", "WSAAsyncSelect",
};
// Init fills the struct as a plain array of pointers, slot i from name i. This catches a missing
// or extra entry but not two in a different order, which would bind a function to the wrong
// signature.
static_assert(sizeof(EntryPoints) == sizeof kEntryNames);

// The state shared by all sockets and lookups. initialised says that Init was tried, loaded that
// the library was there, and window is set only after the startup succeeded, so a null window
// means no wait is possible.
struct Record {
    bool initialised = false;
    bool loaded = false;
    SockWnd* window = nullptr;
    EntryPoints api{};
    uint32_t progressDeadline = 0;
};

Record& R() {
    static Record r;
    return r;
}

// An entry point, or 742 when the binding found none.
template <class F>
F Bound(F f) {
    if (!f) ThrowError(kErrNotInit);
    return f;
}
#define API(name) Bound(R().api.name)

struct NameEntry {
    uint32_t address;
    std::unique_ptr<char, FreeDeleter> name;  // null: no name found
};
std::vector<NameEntry>& NameHash() {
    static std::vector<NameEntry> table;
    return table;
}

// Runs while an exception is being handled, so it tests the pointers itself: API() could throw 742
// and hide the first error. Resetting the caller's handle keeps it from being closed twice.
void CloseQuietly(ws::SOCKET& s) {
    if (s == ws::INVALID_SOCKET) return;
    if (R().api.shutdown) R().api.shutdown(s, ws::SD_BOTH);
    if (R().api.closesocket) R().api.closesocket(s);
    s = ws::INVALID_SOCKET;
}

}  // namespace

SockWnd::SockWnd() : Window(nullptr, "", WS_OVERLAPPEDWINDOW) {}

LRESULT SockWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kNotifyMessage) {
        // Socket events and finished name lookups both carry their error in the high word of
        // lParam, so one message serves both. The socket in wParam is not examined: the window
        // tracks one wait, not one per connection.
        lastError = ws::WSAGETSELECTERROR(lParam);
        waiting = 0;
    }
    return Window::HandleMessage(msg, wParam, lParam);
}

void Init() {
    Record& r = R();
    if (r.initialised) return;
    // Set before anything can fail, so a failed start is not tried again until Shutdown resets the
    // record; later calls return here and the operations themselves raise the errors.
    r.initialised = true;
    if (!platform::WinsockAvailable()) return;
    r.loaded = true;
    auto** slots = reinterpret_cast<FARPROC*>(&r.api);
    for (size_t i = 0; i < std::size(kEntryNames); ++i) slots[i] = platform::WinsockProc(kEntryNames[i]);
    ws::WSADATA data;
    if (API(WSAStartup)(0x0101, &data) != 0) ThrowError(kErrInit);
    // The low byte is the major version and the high byte the minor: 0x0101 is 1.1 and passes,
    // 0x0001 is 1.0 and is refused.
    const int major = data.wVersion & 0xFF, minor = data.wVersion >> 8;
    if (major == 0 || (major == 1 && minor == 0)) {
        API(WSACleanup)();
        RaiseSocketError(kErrVersion);
    }
    auto* window = new SockWnd();
    window->Create(RECT{0, 0, 1, 1}, nullptr);
    // The window exists only to give Winsock a handle to post to.
    ShowWindow(window->handle, SW_HIDE);
    r.window = window;
}

void Shutdown() {
    Record& r = R();
    if (r.loaded && r.initialised) {
        if (r.window) {
            if (r.window->handle) DestroyWindow(r.window->handle);
            delete r.window;
        }
        if (r.api.WSACleanup) r.api.WSACleanup();
    }
    // Back to the initial state, so a later Init binds again and Socket destructors that run after
    // this find no closesocket to call.
    r = Record{};
    NameHash().clear();
}

void RaiseSocketError(int32_t code) {
    int32_t error = 0;
    // Read directly and not through API(), which would throw 742 in place of the caller's code
    // when the function is unbound; the error argument then stays 0.
    if (R().loaded && R().api.WSAGetLastError) error = R().api.WSAGetLastError();
    if (error == ws::WSANOTINITIALISED) code = kErrNotInit;
    ThrowError(code, error);
}

void SocketWait(int32_t code, DataBaseYield* progress, HANDLE request) {
    Record& r = R();
    if (!r.window) ThrowError(kErrNotInit);
    SockWnd& w = *r.window;
    // The caller has already started its request, but the answer is posted, not sent, so it cannot
    // be handled before PumpMessage runs below. Setting the flag here therefore loses nothing.
    w.waiting = 1;
    try {
        while (w.waiting) {
            const uint32_t now = GetTickCount();
            // The deadline is shared by all waits and starts at 0, so the first wait reports at
            // once and later ones only after the period has passed, even when they belong to
            // another socket.
            if (now > r.progressDeadline) {
                if (progress) progress->Progress(0, 0, 0);
                r.progressDeadline = GetTickCount() + kProgressPeriod;
            }
            int running = 1;
            PumpMessage(1, &running);
        }
    } catch (...) {
        // Progress or a message handled by the pump may throw. The lookup has to be cancelled
        // before the exception leaves, because ResolveHost then frees the buffer Winsock would
        // still write into.
        w.waiting = 0;
        if (request && r.api.WSACancelAsyncRequest) r.api.WSACancelAsyncRequest(request);
        throw;
    }
    // The handler sets lastError together with clearing waiting, so here it belongs to the
    // notification that ended the loop.
    if (w.lastError) ThrowError(code, w.lastError);
}

void LocalHostName(char* buffer) {
    // An empty buffer marks failure: if gethostname writes nothing, the loopback address takes its
    // place. The name found is then replaced by the official one from gethostbyname, when there is
    // one.
    buffer[0] = 0;
    API(gethostname)(buffer, 256);
    buffer[255] = 0;
    if (!buffer[0]) strcpy(buffer, "127.0.0.1");
    if (ws::HOSTENT* host = API(gethostbyname)(buffer)) {
        strncpy(buffer, host->h_name, 255);
        // strncpy adds no terminator when the name fills all 255 bytes.
        buffer[255] = 0;
    }
}

int AddressToName(uint32_t address, char* buffer, size_t size) {
    std::vector<NameEntry>& table = NameHash();
    const NameEntry* found = nullptr;
    for (const NameEntry& e : table)
        if (e.address == address) found = &e;
    // On a miss the blocking reverse lookup runs once and its result is stored, a null name
    // standing for failure. Entries are added only here, so an address occurs at most once in the
    // table.
    if (!found) {
        if (table.capacity() == table.size()) table.reserve(table.size() + 10);
        ws::HOSTENT* host = API(gethostbyaddr)(reinterpret_cast<const char*>(&address), 4, ws::AF_INET);
        table.push_back(NameEntry{address, std::unique_ptr<char, FreeDeleter>(host ? StrDup(host->h_name) : nullptr)});
        // Taken after push_back, which may move the entries and would leave an older pointer
        // dangling.
        found = &table.back();
    }
    if (found->name) {
        snprintf(buffer, size, "%s", found->name.get());
        return 1;
    }
    // inet_ntoa returns a buffer of its own that later calls reuse, so the text is copied out at
    // once.
    snprintf(buffer, size, "%s", API(inet_ntoa)(ws::IN_ADDR{address}));
    return 0;
}

uint32_t ResolveHost(const char* name, DataBaseYield* progress) {
    if (!R().api.inet_addr) return ws::INADDR_NONE;
    const uint32_t direct = R().api.inet_addr(name);
    if (direct != ws::INADDR_NONE) return direct;
    // Winsock fills this buffer in the background, so it must live until SocketWait returns or has
    // cancelled the request.
    std::vector<char> buffer(ws::MAXGETHOSTSTRUCT);
    HANDLE request = API(WSAAsyncGetHostByName)(R().window ? R().window->handle : nullptr, kNotifyMessage, name,
                                                 buffer.data(), int(buffer.size()));
    if (!request) {
        const int error = API(WSAGetLastError)();
        if (error == ws::WSANO_DATA) return ws::INADDR_NONE;
        ThrowError(kErrInternal, error, "WSAAsyncGetHostByName");
    }
    // A name that cannot be resolved is reported through the notification and so raises 743; the
    // INADDR_NONE results come only from the checks above.
    SocketWait(kErrCreate, progress, request);
    const auto* host = reinterpret_cast<const ws::HOSTENT*>(buffer.data());
    uint32_t address;
    memcpy(&address, host->h_addr_list[0], 4);
    return address;
}

// ---- Socket

Socket::Socket(const char* host, uint16_t port_, DataBaseYield* progress) : port(port_) {
    try {
        handle = API(socket)(ws::AF_INET, ws::SOCK_STREAM, 0);
        if (handle == ws::INVALID_SOCKET) RaiseSocketError(kErrCreate);
        // Zero address and port let the system choose the local end.
        ws::SOCKADDR_IN local{};
        local.sin_family = ws::AF_INET;
        if (API(bind)(handle, reinterpret_cast<ws::SOCKADDR*>(&local), sizeof local) != 0)
            RaiseSocketError(kErrCreate);
        uint32_t address = API(inet_addr)(host);
        if (address == ws::INADDR_NONE) {
            ws::HOSTENT* entry = API(gethostbyname)(host);
            if (!entry || !entry->h_addr_list[0]) RaiseSocketError(kErrUnknownSource);
            memcpy(&address, entry->h_addr_list[0], 4);
        }
        unsigned long on = 1;
        // Set before connect so that it returns at once, normally with WSAEWOULDBLOCK. The outcome
        // then arrives as FD_CONNECT, and a refused connection raises 743 with its Winsock error
        // from SocketWait.
        API(ioctlsocket)(handle, ws::FIONBIO, &on);
        ws::SOCKADDR_IN remote{};
        remote.sin_family = ws::AF_INET;
        remote.sin_port = API(htons)(port);
        remote.sin_addr.s_addr = address;
        if (API(connect)(handle, reinterpret_cast<ws::SOCKADDR*>(&remote), sizeof remote) == 0) return;
        if (API(WSAGetLastError)() != ws::WSAEWOULDBLOCK) RaiseSocketError(kErrCreate);
        if (API(WSAAsyncSelect)(handle, R().window->handle, kNotifyMessage, ws::FD_CONNECT) != 0)
            RaiseSocketError(kErrCreate);
        SocketWait(kErrCreate, progress, nullptr);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        CloseQuietly(handle);
        throw;
    }
}

Socket::~Socket() {
    if (handle != ws::INVALID_SOCKET && R().api.closesocket) R().api.closesocket(handle);
}

uint32_t Socket::Read(void* buffer, uint32_t count, bool mustFill, DataBaseYield* progress) {
    if (count == 0) return 0;
    // A read without a buffer still takes the bytes off the connection.
    std::vector<char> scratch;
    char* into = static_cast<char*>(buffer);
    if (!into) {
        scratch.resize(count);
        into = scratch.data();
    }
    uint32_t done = 0;
    while (done < count) {
        // Asked for again in each round: WSAAsyncSelect posts a notification at once when data is
        // already waiting, so bytes left over from an earlier recv are not missed. For a count of
        // 100 arriving as 40 and 60, done goes from 0 to 40 to 100 in two rounds.
        if (API(WSAAsyncSelect)(handle, R().window->handle, kNotifyMessage, ws::FD_READ | ws::FD_CLOSE) != 0)
            RaiseSocketError(kErrRead);
        SocketWait(kErrRead, progress, nullptr);
        const int n = API(recv)(handle, into + done, int(count - done), 0);
        if (n < 0) {
            // A notification may be out of date by the time recv runs; the loop then waits for the
            // next one.
            if (API(WSAGetLastError)() == ws::WSAEWOULDBLOCK) continue;
            RaiseSocketError(kErrRead);
        }
        // Zero bytes means that the peer closed in good order. The caller gets the short count, or
        // 747 if it needs the full one.
        if (n == 0) {
            if (mustFill) ThrowError(kErrRead);
            return done;
        }
        done += uint32_t(n);
    }
    return done;
}

uint32_t Socket::Write(const void* bytes, uint32_t count, DataBaseYield* progress) {
    if (handle == ws::INVALID_SOCKET) return count;
    if (count == 0) return 0;
    for (;;) {
        if (API(WSAAsyncSelect)(handle, R().window->handle, kNotifyMessage, ws::FD_WRITE) != 0)
            RaiseSocketError(kErrWrite);
        SocketWait(kErrWrite, progress, nullptr);
        const int n = API(send)(handle, static_cast<const char*>(bytes), int(count), 0);
        if (n < 0) {
            if (API(WSAGetLastError)() == ws::WSAEWOULDBLOCK) continue;
            RaiseSocketError(kErrWrite);
        }
        // The whole count has to go in one send; a shorter one raises 748, although the bytes
        // already taken by the connection stay sent.
        if (uint32_t(n) < count) ThrowError(kErrWrite);
        return count;
    }
}

void Socket::CheckConnection() {
    if (handle == ws::INVALID_SOCKET) return;
    ws::FD_SET readable{1, {handle}};
    ws::TIMEVAL zero{0, 0};
    // The zero timeout makes this a poll, so a quiet connection returns here without error.
    // Winsock ignores the first argument of select. A closed connection also counts as readable,
    // and only the recv below tells it from data.
    if (API(select)(0, &readable, nullptr, nullptr, &zero) <= 0 || readable.fd_count == 0) return;
    char byte;
    const int n = API(recv)(handle, &byte, 1, 0);
    if (n <= 0) RaiseSocketError(kErrConnection);
}

}  // namespace sockets

// ---- "Socket"

namespace {

const char kINetAddrNames[] = "Host\0";

void ConstructSocket(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> address(args.GetString(0));
    ScriptYield probe(&ex);
    sockets::Init();
    std::string host = address.get();
    int32_t port = 0;
    // The last colon splits off a port: "mail:25" gives host "mail" and port 25. Without a colon,
    // or when the text after it reads as 0, the second argument supplies the port.
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        port = atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    if (colon == std::string::npos || port == 0) port = args.GetInt(1);
    Val progress;
    if (args.Count() > 2 && !args.Get(2).IsUndefined()) {
        progress.Assign(args.Get(2));
        probe.SetCallback(progress);
    }
    // Connecting uses probe, which ends with this function; the new SockVal gets the same callback
    // for its own yield, used by later reads and writes. If connecting throws, no instance is set.
    auto socket = std::make_unique<sockets::Socket>(host.c_str(), uint16_t(port), &probe);
    args.SetInstance(new SockVal(std::move(socket), &ex, progress));
}

void ConstructINetAddr(Executor& ex) {
    NativeArgs args(ex);
    ScriptYield probe(&ex);
    if (args.Count() >= 1) probe.SetCallback(args.Get(1));
    uint32_t address = ws::INADDR_NONE;
    bool found = false;
    if (args.Count() == 0) {
        sockets::Init();
        char name[256];
        sockets::LocalHostName(name);
        address = sockets::ResolveHost(name, &probe);
        found = address != ws::INADDR_NONE;
    } else {
        const Val& value = args.Get(0);
        // A non-zero integer is taken as the address itself, the same form GetAs gives out, so no
        // library or lookup is needed.
        if (value.Tag() == kTagInt && value.Int() != 0) {
            address = uint32_t(value.Int());
            found = true;
        } else {
            std::unique_ptr<char, FreeDeleter> text(args.GetString(0));
            try {
                sockets::Init();
                if (strcmp(text.get(), "255.255.255.255") == 0) {
                    address = 0xFFFFFFFFu;
                    found = true;
                } else {
                    address = sockets::ResolveHost(text.get(), &probe);
                    found = address != ws::INADDR_NONE;
                }
            } catch (const Error&) {
                found = false;
            }
        }
    }
    if (!found) {
        // The new expression gives undefined: the placeholder goes.
        const uint32_t n = ex.stack.Count();
        // n is unsigned, so with fewer than five entries n - 5 would wrap round to a huge index.
        if (n < 5) ThrowError(kErrBounds);
        Val& place = ex.stack.At(n - 5);
        if (place.Tag() != kTagObject) ThrowError(kErrStack);
        place = Val();
        ex.Push(Val::Undefined());
        return;
    }
    args.SetInstance(new INetAddr(address));
}

}  // namespace

ClassGlobal SocketClass("Socket", MakeClassObj<ConstructSocket>);
ClassGlobal INetAddrClass("INetAddr", MakeClassObj<ConstructINetAddr>);

SockVal::SockVal(std::unique_ptr<sockets::Socket> socket_, Executor* ex, const Val& progress)
    : StreamObj(SocketClass.GetClass()), socket(std::move(socket_)), yield(ex) {
    if (!progress.IsUndefined()) yield.SetCallback(progress);
}

// WriteRaw sends its bytes directly, so there is nothing to push out here; a flush checks instead
// that the peer is still there.
void SockVal::Flush() { socket->CheckConnection(); }
void SockVal::WriteRaw(const void* bytes, uint32_t n) { socket->Write(bytes, n, &yield); }
uint32_t SockVal::ReadRaw(void* buffer, uint32_t n) { return socket->Read(buffer, n, false, &yield); }

INetAddr::INetAddr(uint32_t address_) : ValObj(INetAddrClass.GetClass()), address(address_) {}

bool INetAddr::GetAs(uint16_t wanted, ValPayload& out) {
    if (wanted != kTagInt) return false;
    out.w.i = int32_t(address);
    return true;
}

int32_t INetAddr::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kINetAddrNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void INetAddr::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id == 1) {
        char name[256];
        // The first read for an address may do a reverse lookup; later ones use the stored result.
        // An address without a name gives its dotted form.
        sockets::AddressToName(address, name, sizeof name);
        out.SetString(name);
        return;
    }
    ValObj::GetMember(id, out);
}

void INetAddr::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void INetAddr::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdToString) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    Val result;
    sockets::Init();
    // The entry point is tested first, so a missing function gives an empty string and not error
    // 742.
    char* text = platform::WinsockProc("inet_ntoa") ? ws::inet_ntoa(ws::IN_ADDR{address}) : nullptr;
    result.SetString(text ? text : "");
    ex.Push(result);
    ex.ReturnFromCall();
}
