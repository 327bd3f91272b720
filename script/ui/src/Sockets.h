// Outgoing TCP connections for scripts ("Socket") and addresses
// ("INetAddr"). Sockets never block the user-interface thread: each
// operation asks for one notification, posted to a hidden window, and pumps
// messages until it arrives.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/Window.h"
#include "platform/winsock.h"
#include "script/ScriptYield.h"
#include "script/StreamObj.h"

class ClassGlobal;
class DataBaseYield;

extern ClassGlobal SocketClass;    // "Socket"
extern ClassGlobal INetAddrClass;  // "INetAddr"

namespace sockets {

constexpr UINT kNotifyMessage = 0x464;  // WM_USER + 100
constexpr int32_t kErrInit = 740;
constexpr int32_t kErrVersion = 741;
constexpr int32_t kErrNotInit = 742;
constexpr int32_t kErrCreate = 743;
constexpr int32_t kErrRead = 747;
constexpr int32_t kErrWrite = 748;
constexpr int32_t kErrUnknownSource = 750;
constexpr int32_t kErrConnection = 752;

// The hidden window every notification goes to.
class SockWnd : public Window {
public:
    SockWnd();
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int lastError = 0;
    int waiting = 0;
};

// Binds the library once per process; 740, 741. Without the library the
// entry points stay unbound and each call raises 742.
void Init();
// Unbinds and forgets everything (program end; tests).
void Shutdown();
// Throws Error code with WSAGetLastError as its argument; 742 when that is
// WSANOTINITIALISED.
[[noreturn]] void RaiseSocketError(int32_t code);
// Pumps messages until the window's notification arrives; a non-zero
// error then raises code. The pending lookup is cancelled when something
// is thrown meanwhile.
void SocketWait(int32_t code, DataBaseYield* progress, HANDLE request);

// The host name of this machine into buffer (256 bytes).
void LocalHostName(char* buffer);
// 1 with the name of address (network order), or 0 with its dotted form;
// names are cached for the program's life, misses included.
int AddressToName(uint32_t address, char* buffer, size_t size);
// The address of a name; -1 (INADDR_NONE) when none. Errors: 743, 600.
uint32_t ResolveHost(const char* name, DataBaseYield* progress);

class Socket {
public:
    // Connects. Errors: 743, 750.
    Socket(const char* host, uint16_t port, DataBaseYield* progress);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // count bytes into buffer (null: read and dropped); fewer only when the
    // peer closed (mustFill: 747). Errors: 747.
    uint32_t Read(void* buffer, uint32_t count, bool mustFill, DataBaseYield* progress);
    // Errors: 748.
    virtual uint32_t Write(const void* bytes, uint32_t count, DataBaseYield* progress);
    // Drops one waiting byte; 752 when the peer has closed or failed.
    void CheckConnection();

private:
    ws::SOCKET handle = ws::INVALID_SOCKET;
    uint16_t port = 0;
};

}  // namespace sockets

// "Socket": the stream member set over a connection.
class SockVal : public StreamObj {
public:
    SockVal(std::unique_ptr<sockets::Socket> socket, Executor* ex, const Val& progress);
    void Flush() override;
    void WriteRaw(const void* bytes, uint32_t n) override;
    uint32_t ReadRaw(void* buffer, uint32_t n) override;

private:
    std::unique_ptr<sockets::Socket> socket;
    ScriptYield yield;
};

// "INetAddr": an IPv4 address in network order.
class INetAddr : public ValObj {
public:
    explicit INetAddr(uint32_t address);
    bool GetAs(uint16_t wanted, ValPayload& out) override;
    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;
    uint32_t address;
};
