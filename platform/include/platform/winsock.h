// Windows Sockets 1.1 over BSD sockets (IPv4 only). The entry points keep
// their Winsock names inside namespace ws (the BSD names are taken) and are
// found by name through WinsockProc, as a program binds them from the
// library; a test can make the library unavailable.
//
// Sockets are descriptors. WSAAsyncSelect registers a socket with the
// message queue: while registrations wait, the queue polls them (beside the
// X connection, or alone on the headless backend, in real time) and posts
// the message with the event in the low word of lParam and the error in the
// high word. Each event is posted once and armed again by the next
// WSAAsyncSelect or by the call that consumes it (recv, send).
//
// Names go through a resolver that tests may replace.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"
#include "platform/modules.h"
#include "platform/wintypes.h"

namespace ws {

typedef uintptr_t SOCKET;
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;
constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr uint32_t INADDR_NONE = 0xFFFFFFFFu;
constexpr long FIONBIO = long(0x8004667Eu);
constexpr int SD_BOTH = 2;

enum : long { FD_READ = 1, FD_WRITE = 2, FD_OOB = 4, FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32 };

enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_DATA = 11004,
};

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
struct IN_ADDR {
    uint32_t s_addr;  // network byte order
};
struct SOCKADDR {
    uint16_t sa_family;
    char sa_data[14];
};
struct SOCKADDR_IN {
    int16_t sin_family;
    uint16_t sin_port;  // network byte order
    IN_ADDR sin_addr;
    char sin_zero[8];
};
struct HOSTENT {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
constexpr int kFdSetSize = 64;
struct FD_SET {
    unsigned int fd_count;
    SOCKET fd_array[kFdSetSize];
};
struct TIMEVAL {
    long tv_sec;
    long tv_usec;
};
constexpr int MAXGETHOSTSTRUCT = 1024;

// The error of a notification: the high word of its lParam.
inline int WSAGETSELECTERROR(LPARAM l) { return int((l >> 16) & 0xFFFF); }

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const SOCKADDR* address, int length);
int connect(SOCKET s, const SOCKADDR* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, SOCKADDR* address, int* length);
int getsockname(SOCKET s, SOCKADDR* address, int* length);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
// A null buffer reads into scratch space and drops the bytes.
int recv(SOCKET s, char* buffer, int length, int flags);
// Never raises SIGPIPE: a closed peer is an error.
int send(SOCKET s, const char* buffer, int length, int flags);
int select(int ignored, FD_SET* read, FD_SET* write, FD_SET* except, const TIMEVAL* timeout);
int __WSAFDIsSet(SOCKET s, FD_SET* set);
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
uint16_t(htons)(uint16_t v);  // parenthesised: the C library may define a macro
int gethostname(char* name, int length);
HOSTENT* gethostbyname(const char* name);
HOSTENT* gethostbyaddr(const char* address, int length, int type);
uint32_t inet_addr(const char* text);
char* inet_ntoa(IN_ADDR address);
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events);
// The lookup is done at once; its completion is posted (wParam the handle,
// lParam the buffer length needed in the low word and the error in the
// high word).
HANDLE WSAAsyncGetHostByName(HWND hwnd, UINT msg, const char* name, char* buffer, int length);
int WSACancelAsyncRequest(HANDLE request);

}  // namespace ws

namespace platform {

// The Winsock entry point of that name, null for an unknown name or while
// the library is made unavailable.
FARPROC WinsockProc(const char* name);
// Tests: false makes the library unavailable.
void SetWinsockAvailable(bool available);
bool WinsockAvailable();

// Name lookups (IPv4, network byte order). Null functions put the system's
// resolver back.
struct Resolver {
    std::function<bool(const std::string& name, uint32_t& address)> byName;
    std::function<bool(uint32_t address, std::string& name)> byAddress;
};
void SetResolver(const Resolver& resolver);

// The WSA number of an errno value (EINPROGRESS and EAGAIN give 10035).
int WsaErrorFromErrno(int err);

}  // namespace platform
