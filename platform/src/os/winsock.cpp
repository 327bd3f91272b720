// Windows Sockets 1.1 over BSD sockets (IPv4 only): the ws entry points, name lookup, and the asynchronous
// select that posts socket events to windows.
#include "platform/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "SocketWatch.h"
#include "platform/messages.h"

namespace {

// Serves Windows Sockets calls with BSD sockets, a SOCKET being the descriptor number itself. The
// calls share one State object, which holds the startup count, the last error and the watches that
// WSAAsyncSelect sets. Window events run in a cycle: PostSocketEvents polls the armed sockets,
// posts a message and disarms that event, and the program's next recv or send arms it again
// through Rearm. A connect still under way is noted separately so that its outcome can be posted
// once. Nothing here locks the state, so the calls and the polling belong on one thread.
struct Watch {
    HWND hwnd = nullptr;
    UINT msg = 0;
    long events = 0;  // asked for
    long armed = 0;   // not yet posted
    bool connecting = false;
};

// Some of these fields point into others once HostEntry has run, so the object has to stay where
// it is and not be copied.
struct State {
    bool available = true;
    int started = 0;  // WSAStartup count
    int lastError = 0;
    // Keyed by descriptor. An entry must go when its socket closes, because the system gives the
    // same number to a later socket.
    std::map<int, Watch> watches;
    std::map<int, bool> connecting;  // sockets whose connect is under way
    platform::Resolver resolver;
    // The one host entry gethostbyname/gethostbyaddr answer, as Winsock's
    // per-thread entry.
    ws::HOSTENT host{};
    // Storage behind host: the entry points at this name and at the address fields below.
    std::string hostName;
    uint32_t hostAddress = 0;
    char* hostAddresses[2] = {};
    char* noAliases[1] = {};
    char ntoa[16] = {};
    // Starts at 1 because a null request handle means failure.
    uintptr_t nextRequest = 1;
};

State& S() {
    static State s;
    return s;
}

// Returns SOCKET_ERROR so that a caller can record and return in one statement; methods that
// answer a socket or a pointer ignore the result.
int Fail(int error) {
    S().lastError = error;
    return ws::SOCKET_ERROR;
}

// Has to run before another system call can overwrite errno.
int FailErrno() { return Fail(platform::WsaErrorFromErrno(errno)); }

bool Started() {
    if (S().started > 0) return true;
    S().lastError = ws::WSANOTINITIALISED;
    return false;
}

// INVALID_SOCKET and other values too large for a descriptor become -1. The system refuses that
// with EBADF, which is reported as WSAENOTSOCK.
int Fd(ws::SOCKET s) { return s > uintptr_t(INT32_MAX) ? -1 : int(s); }

bool ResolveName(const std::string& name, uint32_t& address) {
    // An installed resolver replaces the system's lookup entirely; its failure does not fall back
    // to getaddrinfo.
    if (S().resolver.byName) return S().resolver.byName(name, address);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    // The cast holds because the hints ask for AF_INET only. The first address found is taken, in
    // network byte order.
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

bool ResolveAddress(uint32_t address, std::string& name) {
    if (S().resolver.byAddress) return S().resolver.byAddress(address, name);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    char buffer[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise its digits would come back as if
    // they were a name.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, buffer, sizeof buffer, nullptr, 0, NI_NAMEREQD) != 0)
        return false;
    name = buffer;
    return true;
}

// Fills the single shared entry, so a pointer from an earlier lookup shows the new host
// afterwards. Callers have to copy what they want to keep.
ws::HOSTENT* HostEntry(const std::string& name, uint32_t address) {
    State& s = S();
    s.hostName = name;
    s.hostAddress = address;
    s.hostAddresses[0] = reinterpret_cast<char*>(&s.hostAddress);
    s.hostAddresses[1] = nullptr;
    s.host.h_name = s.hostName.data();
    s.host.h_aliases = s.noAliases;
    s.host.h_addrtype = AF_INET;
    s.host.h_length = 4;
    s.host.h_addr_list = s.hostAddresses;
    return &s.host;
}

void Rearm(int fd, long events) {
    auto it = S().watches.find(fd);
    // Masked with what the window asked for: recv passes FD_READ and FD_CLOSE, but a window that
    // asked only for FD_READ gets only that armed.
    if (it != S().watches.end()) it->second.armed |= it->second.events & events;
}

void Post(const Watch& w, int fd, long event, int error) {
    // The low word carries the event and the high word the error: FD_CONNECT, 0x10, refused with
    // 10061, 0x274D, gives 0x274D0010.
    PostMessageA(w.hwnd, w.msg, WPARAM(fd), LPARAM(uint32_t(event) | uint32_t(error) << 16));
}

}  // namespace

namespace platform {

int WsaErrorFromErrno(int err) {
    switch (err) {
    // A connect under way and a call that would block share one code, since Winsock 1.1 reports a
    // non-blocking connect as WSAEWOULDBLOCK.
    case EINPROGRESS:
    case EAGAIN:
        return ws::WSAEWOULDBLOCK;
    case EINTR: return ws::WSAEINTR;
    // A closed or invalid SOCKET shows up as a bad descriptor, which in Winsock's terms is not a
    // socket.
    case EBADF: return ws::WSAENOTSOCK;
    case EACCES:
    case EPERM: return ws::WSAEACCES;
    case EFAULT: return ws::WSAEFAULT;
    case EINVAL: return ws::WSAEINVAL;
    case EMFILE:
    case ENFILE: return ws::WSAEMFILE;
    case EALREADY: return ws::WSAEALREADY;
    case ENOTSOCK: return ws::WSAENOTSOCK;
    case EMSGSIZE: return ws::WSAEMSGSIZE;
    case EAFNOSUPPORT: return ws::WSAEAFNOSUPPORT;
    case EADDRINUSE: return ws::WSAEADDRINUSE;
    case EADDRNOTAVAIL: return ws::WSAEADDRNOTAVAIL;
    case ENETDOWN: return ws::WSAENETDOWN;
    case ENETUNREACH: return ws::WSAENETUNREACH;
    case ECONNABORTED: return ws::WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return ws::WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return ws::WSAENOBUFS;
    case EISCONN: return ws::WSAEISCONN;
    case ENOTCONN: return ws::WSAENOTCONN;
    case ESHUTDOWN: return ws::WSAESHUTDOWN;
    case ETIMEDOUT: return ws::WSAETIMEDOUT;
    case ECONNREFUSED: return ws::WSAECONNREFUSED;
    case EHOSTUNREACH: return ws::WSAEHOSTUNREACH;
    default: return ws::WSAEINVAL;
    }
}

void SetWinsockAvailable(bool available) { S().available = available; }
bool WinsockAvailable() { return S().available; }
void SetResolver(const Resolver& resolver) { S().resolver = resolver; }

FARPROC WinsockProc(const char* name) {
    // While Winsock is switched off each name is unknown, as if the library lacked its entry
    // points.
    if (!S().available || !name) return nullptr;
    static const struct {
        const char* name;
        FARPROC proc;
    } kEntries[] = {
#define ENTRY(f) {#f, reinterpret_cast<FARPROC>(&ws::f)}
        ENTRY(gethostbyname), ENTRY(inet_addr), ENTRY(gethostname), ENTRY(WSAGetLastError), ENTRY(WSAStartup),
        ENTRY(WSACleanup), ENTRY(accept), ENTRY(bind), ENTRY(closesocket), ENTRY(connect), ENTRY(listen),
        ENTRY(htons), ENTRY(shutdown), ENTRY(socket), ENTRY(setsockopt), ENTRY(getsockname), ENTRY(recv),
        ENTRY(select), ENTRY(send), ENTRY(gethostbyaddr), ENTRY(inet_ntoa), ENTRY(ioctlsocket),
        ENTRY(__WSAFDIsSet), ENTRY(WSAAsyncGetHostByName), ENTRY(WSACancelAsyncRequest), ENTRY(WSAAsyncSelect),
#undef ENTRY
    };
    for (const auto& e : kEntries)
        if (strcmp(e.name, name) == 0) return e.proc;
    return nullptr;
}

}  // namespace platform

namespace platform::detail {

// A watch whose events have all been posted does not count until a call arms one of them again.
bool SocketsWatched() {
    for (const auto& [fd, w] : S().watches)
        if (w.armed) return true;
    return false;
}

// Polls once, for up to timeoutMs, and posts what the armed sockets have to report. extraFd, if
// not negative, is there only to end the wait early; its own data is left for the caller.
void PostSocketEvents(int extraFd, int timeoutMs) {
    std::vector<pollfd> set;
    for (const auto& [fd, w] : S().watches) {
        short want = 0;
        // The end of a stream shows as readable, so FD_CLOSE needs POLLIN as well.
        if (w.armed & (ws::FD_READ | ws::FD_CLOSE)) want |= POLLIN;
        if (w.armed & (ws::FD_WRITE | ws::FD_CONNECT)) want |= POLLOUT;
        // Sockets with nothing to wait for stay out: poll reports errors and hangups unasked and
        // would return at once for them each time.
        if (want) set.push_back(pollfd{fd, want, 0});
    }
    if (extraFd >= 0) set.push_back(pollfd{extraFd, POLLIN, 0});
    // Returns without waiting out the timeout when there is nothing to poll.
    if (set.empty()) return;
    int n;
    do {
        n = ::poll(set.data(), set.size(), timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return;
    for (const pollfd& p : set) {
        if (!p.revents || p.fd == extraFd) continue;
        auto it = S().watches.find(p.fd);
        if (it == S().watches.end()) continue;
        Watch& w = it->second;
        const bool failed = p.revents & (POLLERR | POLLHUP);
        // A finished connect shows as writable whether it worked or not, so the pending mark is
        // what tells it from ordinary room to write.
        if ((w.armed & ws::FD_CONNECT) && S().connecting[p.fd] && (p.revents & POLLOUT || failed)) {
            int error = 0;
            socklen_t length = sizeof error;
            // SO_ERROR holds the outcome of the connect, 0 for success, and reading it clears it.
            getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            S().connecting.erase(p.fd);
            w.armed &= ~ws::FD_CONNECT;
            Post(w, p.fd, ws::FD_CONNECT, error ? platform::WsaErrorFromErrno(error) : 0);
            // Read and write events stay armed and are looked at in the next pass, so the window
            // hears of the connection first.
            continue;
        }
        if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
            char byte;
            // Peeks at one byte without taking it from the program: more than 0 means data, 0 that
            // the peer has closed, negative an error. MSG_DONTWAIT keeps a blocking socket from
            // stalling the loop.
            const ssize_t got = ::recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            const int error = got < 0 ? platform::WsaErrorFromErrno(errno) : 0;
            // Unread data comes before the close, so FD_CLOSE is posted only after the program has
            // read everything that arrived.
            if (got > 0 && (w.armed & ws::FD_READ)) {
                w.armed &= ~ws::FD_READ;
                Post(w, p.fd, ws::FD_READ, 0);
            } else if (got <= 0 && error != ws::WSAEWOULDBLOCK) {
                if (w.armed & ws::FD_CLOSE) {
                    // FD_READ goes as well: an ended stream stays readable and would wake the poll
                    // again and again.
                    w.armed &= ~(ws::FD_CLOSE | ws::FD_READ);
                    Post(w, p.fd, ws::FD_CLOSE, error);
                } else if (w.armed & ws::FD_READ) {
                    // With FD_CLOSE not armed, the end is reported as a read, and the program
                    // learns of it from its own recv.
                    w.armed &= ~ws::FD_READ;
                    Post(w, p.fd, ws::FD_READ, error);
                }
            }
        }
        if ((p.revents & POLLOUT) && (w.armed & ws::FD_WRITE)) {
            // Disarmed until the next send; a socket is writable nearly all the time and would
            // flood the window with messages.
            w.armed &= ~ws::FD_WRITE;
            Post(w, p.fd, ws::FD_WRITE, 0);
        }
    }
}

}  // namespace platform::detail

namespace ws {

int WSAStartup(WORD version, WSADATA* data) {
    if (!data) return WSAEFAULT;
    memset(data, 0, sizeof *data);
    data->wVersion = version;
    data->wHighVersion = 0x0101;
    strcpy(data->szDescription, "BSD sockets");
    strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 1024;
    // Startups are counted, so each successful one needs its own WSACleanup before the other calls
    // start to refuse.
    ++S().started;
    return 0;
}

int WSACleanup() {
    if (!Started()) return SOCKET_ERROR;
    --S().started;
    return 0;
}

int WSAGetLastError() { return S().lastError; }

SOCKET socket(int family, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    if (family != AF_INET || type != SOCK_STREAM) {
        Fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    // SOCK_CLOEXEC keeps programs started later from inheriting the connection.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    return SOCKET(fd);
}

namespace {
// Builds the system's address field by field. Port and address are already in network byte order
// and pass unchanged. False means a null or short address or another family, which callers report
// as WSAEFAULT.
bool ToSockaddr(const SOCKADDR* address, int length, sockaddr_in& out) {
    if (!address || length < int(sizeof(SOCKADDR_IN))) return false;
    const auto* in = reinterpret_cast<const SOCKADDR_IN*>(address);
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = in->sin_port;
    out.sin_addr.s_addr = in->sin_addr.s_addr;
    return in->sin_family == AF_INET;
}
}  // namespace

int bind(SOCKET s, const SOCKADDR* address, int length) {
    if (!Started()) return SOCKET_ERROR;
    sockaddr_in sa;
    if (!ToSockaddr(address, length, sa)) return Fail(WSAEFAULT);
    return ::bind(Fd(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : FailErrno();
}

int connect(SOCKET s, const SOCKADDR* address, int length) {
    if (!Started()) return SOCKET_ERROR;
    sockaddr_in sa;
    if (!ToSockaddr(address, length, sa)) return Fail(WSAEFAULT);
    if (::connect(Fd(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    // Noted so that PostSocketEvents can tell when this connect ends. The caller still gets
    // SOCKET_ERROR, with WSAEWOULDBLOCK as the error.
    if (errno == EINPROGRESS) S().connecting[Fd(s)] = true;
    return FailErrno();
}

int listen(SOCKET s, int backlog) {
    if (!Started()) return SOCKET_ERROR;
    return ::listen(Fd(s), backlog) == 0 ? 0 : FailErrno();
}

SOCKET accept(SOCKET s, SOCKADDR* address, int* length) {
    if (!Started()) return INVALID_SOCKET;
    sockaddr_in sa{};
    socklen_t n = sizeof sa;
    const int fd = ::accept4(Fd(s), reinterpret_cast<sockaddr*>(&sa), &n, SOCK_CLOEXEC);
    if (fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    Rearm(Fd(s), FD_ACCEPT);
    // The peer's address is optional; with no room for it, the accepted socket is returned all the
    // same.
    if (address && length && *length >= int(sizeof(SOCKADDR_IN))) {
        auto* out = reinterpret_cast<SOCKADDR_IN*>(address);
        *out = SOCKADDR_IN{AF_INET, sa.sin_port, {sa.sin_addr.s_addr}, {}};
        *length = sizeof(SOCKADDR_IN);
    }
    return SOCKET(fd);
}

int getsockname(SOCKET s, SOCKADDR* address, int* length) {
    if (!Started()) return SOCKET_ERROR;
    if (!address || !length || *length < int(sizeof(SOCKADDR_IN))) return Fail(WSAEFAULT);
    sockaddr_in sa{};
    socklen_t n = sizeof sa;
    if (::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&sa), &n) != 0) return FailErrno();
    *reinterpret_cast<SOCKADDR_IN*>(address) = SOCKADDR_IN{AF_INET, sa.sin_port, {sa.sin_addr.s_addr}, {}};
    *length = sizeof(SOCKADDR_IN);
    return 0;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    if (!Started()) return SOCKET_ERROR;
    // Winsock's SOL_SOCKET is 0xFFFF; only that level's options pass.
    if (level != 0xFFFF) return Fail(WSAEINVAL);
    int option = 0;
    // Option numbers are translated because Winsock's differ from the system's.
    switch (name) {
    case 4: option = SO_REUSEADDR; break;
    case 8: option = SO_KEEPALIVE; break;
    default: return Fail(WSAEINVAL);
    }
    return ::setsockopt(Fd(s), SOL_SOCKET, option, value, socklen_t(length)) == 0 ? 0 : FailErrno();
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    if (!Started()) return SOCKET_ERROR;
    if (length < 0) return Fail(WSAEINVAL);
    std::vector<char> scratch;
    // Without a buffer the bytes are read into scratch and dropped, but the count is still
    // answered.
    if (!buffer) {
        scratch.resize(size_t(length));
        buffer = scratch.data();
    }
    const ssize_t n = ::recv(Fd(s), buffer, size_t(length), flags & MSG_PEEK);
    // Armed after the read and also after a failed one, so data still waiting, or arriving after a
    // would-block answer, brings another message.
    Rearm(Fd(s), FD_READ | FD_CLOSE);
    return n < 0 ? FailErrno() : int(n);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    if (!Started()) return SOCKET_ERROR;
    if (length < 0 || (!buffer && length)) return Fail(WSAEFAULT);
    // Without MSG_NOSIGNAL a send to a closed peer would raise SIGPIPE and could end the process;
    // this way it fails with EPIPE, reported as WSAECONNRESET.
    const ssize_t n = ::send(Fd(s), buffer, size_t(length), MSG_NOSIGNAL | (flags & MSG_OOB));
    Rearm(Fd(s), FD_WRITE);
    return n < 0 ? FailErrno() : int(n);
}

int select(int, FD_SET* read, FD_SET* write, FD_SET* except, const TIMEVAL* timeout) {
    if (!Started()) return SOCKET_ERROR;
    std::vector<pollfd> set;
    auto add = [&](FD_SET* s, short events) {
        if (!s) return;
        for (unsigned i = 0; i < s->fd_count && i < unsigned(kFdSetSize); ++i)
            set.push_back(pollfd{Fd(s->fd_array[i]), events, 0});
    };
    add(read, POLLIN);
    add(write, POLLOUT);
    add(except, POLLPRI);
    // 2 s and 500000 µs give 2500 ms, and less than a millisecond gives 0, a plain check. No
    // timeout at all waits without limit.
    const int ms = timeout ? int(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : -1;
    int n;
    do {
        n = ::poll(set.data(), set.size(), ms);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return FailErrno();
    // Walks the polled entries in step with the sets, so the keep calls must follow the order of
    // the add calls above.
    size_t at = 0;
    int count = 0;
    auto keep = [&](FD_SET* s, short events) {
        if (!s) return;
        // Ready sockets are moved to the front in place: {5, 7, 9} with 5 and 9 ready becomes {5,
        // 9} and adds 2. A socket ready in two sets is counted twice.
        unsigned kept = 0;
        for (unsigned i = 0; i < s->fd_count && i < unsigned(kFdSetSize); ++i, ++at)
            if (set[at].revents & (events | POLLERR | POLLHUP)) s->fd_array[kept++] = s->fd_array[i];
        s->fd_count = kept;
        count += int(kept);
    };
    keep(read, POLLIN);
    keep(write, POLLOUT);
    keep(except, POLLPRI);
    return count;
}

int __WSAFDIsSet(SOCKET s, FD_SET* set) {
    if (!set) return 0;
    for (unsigned i = 0; i < set->fd_count && i < unsigned(kFdSetSize); ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
    if (!Started()) return SOCKET_ERROR;
    if (command != FIONBIO || !argument) return Fail(WSAEINVAL);
    const int fd = Fd(s);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return FailErrno();
    // Only the O_NONBLOCK bit changes; the descriptor's other flags are written back as read.
    return fcntl(fd, F_SETFL, *argument ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 0 : FailErrno();
}

int shutdown(SOCKET s, int how) {
    if (!Started()) return SOCKET_ERROR;
    return ::shutdown(Fd(s), how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR) == 0 ? 0 : FailErrno();
}

int closesocket(SOCKET s) {
    if (!Started()) return SOCKET_ERROR;
    const int fd = Fd(s);
    // Both notes go before the close, as the next socket may get the same number and would inherit
    // them.
    S().watches.erase(fd);
    S().connecting.erase(fd);
    return ::close(fd) == 0 ? 0 : FailErrno();
}

// The parentheses around the name keep a function-like htons macro from expanding here. The final
// cast drops the bits shifted above 16: 0x1234 becomes 0x3412.
uint16_t(htons)(uint16_t v) { return uint16_t(v >> 8 | v << 8); }

int gethostname(char* name, int length) {
    if (!Started()) return SOCKET_ERROR;
    if (!name || length <= 0) return Fail(WSAEFAULT);
    return ::gethostname(name, size_t(length)) == 0 ? 0 : Fail(WSAEFAULT);
}

HOSTENT* gethostbyname(const char* name) {
    if (!Started()) return nullptr;
    uint32_t address = 0;
    if (!name || !ResolveName(name, address)) {
        Fail(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    return HostEntry(name, address);
}

HOSTENT* gethostbyaddr(const char* address, int length, int type) {
    if (!Started()) return nullptr;
    if (!address || length != 4 || type != AF_INET) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    uint32_t a;
    // Copied rather than cast, since the caller's bytes need not be aligned for a 32-bit read.
    memcpy(&a, address, 4);
    std::string name;
    if (!ResolveAddress(a, name)) {
        Fail(WSANO_DATA);
        return nullptr;
    }
    return HostEntry(name, a);
}

uint32_t inet_addr(const char* text) {
    in_addr a{};
    if (!text || ::inet_aton(text, &a) == 0) return INADDR_NONE;
    return a.s_addr;
}

char* inet_ntoa(IN_ADDR address) {
    in_addr a{};
    a.s_addr = address.s_addr;
    // The last byte of ntoa is never written and stays zero. The next call overwrites the text.
    strncpy(S().ntoa, ::inet_ntoa(a), sizeof S().ntoa - 1);
    return S().ntoa;
}

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events) {
    if (!Started()) return SOCKET_ERROR;
    const int fd = Fd(s);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return FailErrno();
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // No events or no window ends the watch, but the socket stays non-blocking.
    if (!events || !hwnd) {
        S().watches.erase(fd);
        return 0;
    }
    Watch& w = S().watches[fd];
    w.hwnd = hwnd;
    w.msg = msg;
    w.events = events;
    // Everything asked for is armed at once, so data already waiting is posted at the next poll. A
    // second call replaces the earlier window, message and events.
    w.armed = events;
    return 0;
}

// The lookup is finished before this returns; only the answer travels as a message, with the
// returned handle as its wParam.
HANDLE WSAAsyncGetHostByName(HWND hwnd, UINT msg, const char* name, char* buffer, int length) {
    if (!Started()) return nullptr;
    if (!name || !buffer || length < int(sizeof(HOSTENT) + 64)) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    const uintptr_t handle = S().nextRequest++;
    uint32_t address = 0;
    int error = 0;
    const size_t nameLength = strlen(name);
    // The entry, its address list and the name all live in the caller's
    // buffer.
    const size_t need = sizeof(HOSTENT) + 3 * sizeof(char*) + 4 + nameLength + 1;
    if (!ResolveName(name, address)) {
        error = WSAHOST_NOT_FOUND;
    } else if (need > size_t(length)) {
        error = WSAENOBUFS;
    } else {
        auto* entry = reinterpret_cast<HOSTENT*>(buffer);
        // After the entry come three pointers: the address, the null that ends the address list,
        // and a null that serves as the empty alias list. The four address bytes and the name
        // follow.
        auto** list = reinterpret_cast<char**>(buffer + sizeof(HOSTENT));
        char* bytes = reinterpret_cast<char*>(list + 3);
        memcpy(bytes, &address, 4);
        char* text = bytes + 4;
        memcpy(text, name, nameLength + 1);
        list[0] = bytes;
        list[1] = nullptr;
        list[2] = nullptr;
        *entry = HOSTENT{text, list + 2, AF_INET, 4, list};
    }
    // Posted on failure as well. The low word is the length needed, so after WSAENOBUFS the
    // program knows how large a buffer to bring.
    PostMessageA(hwnd, msg, WPARAM(handle), LPARAM(uint32_t(need & 0xFFFF) | uint32_t(error) << 16));
    return reinterpret_cast<HANDLE>(handle);
}

int WSACancelAsyncRequest(HANDLE) {
    if (!Started()) return SOCKET_ERROR;
    // Lookups finish at once; there is never one left to cancel.
    return Fail(WSAEINVAL);
}

}  // namespace ws
