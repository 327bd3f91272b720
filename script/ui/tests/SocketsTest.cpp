// "Socket" and "INetAddr" against a loopback server in a second process,
// with names answered by the test's own resolver (no DNS is asked).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "LibraryTestSupport.h"
#include "core/Resources.h"
#include "gui/Window.h"
#include "platform/modules.h"
#include "platform/winsock.h"
#include "scriptui/ShellObj.h"
#include "Sockets.h"
#include "testsupport/ChildProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A listening socket on 127.0.0.1; a child process serves one connection.
class Server {
public:
    // Start-up here and clean-up in the destructor form one balanced pair, separate from any
    // start-up the script classes make themselves.
    Server() {
        ws::WSADATA data;
        ws::WSAStartup(0x0101, &data);
        listener = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        ws::SOCKADDR_IN a{};
        a.sin_family = ws::AF_INET;
        a.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
        // The port is still zero from the initialiser, so the system picks a free one; getsockname
        // below reads back which.
        ws::bind(listener, reinterpret_cast<ws::SOCKADDR*>(&a), sizeof a);
        ws::listen(listener, 4);
        int length = sizeof a;
        ws::getsockname(listener, reinterpret_cast<ws::SOCKADDR*>(&a), &length);
        // sin_port is in network order. Port 8080 (0x1F90) reads as 0x901F on a little-endian
        // machine; the shifts give 0x901F90 and the mask leaves 0x1F90.
        port = (a.sin_port >> 8 | a.sin_port << 8) & 0xFFFF;
    }
    ~Server() {
        ws::closesocket(listener);
        ws::WSACleanup();
    }
    // body gets the accepted connection; its answer is the child's.
    std::unique_ptr<ChildProcess> Serve(std::function<std::string(ws::SOCKET)> body) {
        // Copied so that the lambda holds the handle by value and does not capture this. The
        // socket already listens, so a client may connect before the child reaches accept.
        const ws::SOCKET l = listener;
        return std::make_unique<ChildProcess>([l, body](ChildProcess::Link&) {
            ws::SOCKET c = ws::accept(l, nullptr, nullptr);
            if (c == ws::INVALID_SOCKET) return std::string("accept failed");
            std::string answer = body(c);
            ws::closesocket(c);
            return answer;
        });
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

    ws::SOCKET listener;
    int port = 0;
};

void SendText(ws::SOCKET c, const std::string& text) { ws::send(c, text.data(), int(text.size()), 0); }

// Takes one byte per call so that nothing after the LF leaves the socket. The LF is dropped; a
// close or an error also ends the line, and the caller gets what came before it.
std::string ReceiveLine(ws::SOCKET c) {
    std::string line;
    char ch;
    while (ws::recv(c, &ch, 1, 0) == 1 && ch != '\n') line += ch;
    return line;
}

class SocketsTest : public ::testing::Test {
protected:
    // Flushes the script's socket s (the run's output is flushed this way);
    // the error code, 0 when none.
    int32_t FlushCode() {
        // Relies on run keeping the script's variables from one call to the next, so s must have
        // been set by an earlier script.
        Val v = run.Eval("return s;");
        auto* socket = dynamic_cast<SockVal*>(v.Object());
        // -1 keeps "s is no socket" apart from both success and a script error code.
        if (!socket) return -1;
        try {
            socket->Flush();
        } catch (const Error& e) {
            return e.Code();
        }
        return 0;
    }
    static void SetUpTestSuite() { RegisterAppClasses(GetModuleHandleA(nullptr)); }
    void SetUp() override {
        LinkScriptUiClasses();
        // The callbacks capture this fixture and the resolver is process-wide, so TearDown has to
        // replace it before the fixture goes.
        platform::SetResolver({[this](const std::string& name, uint32_t& address) {
                                   ++nameLookups;
                                   if (name != "loopback.test") return false;
                                   address = ws::inet_addr("127.0.0.1");
                                   return true;
                               },
                               [this](uint32_t, std::string&) {
                                   ++addressLookups;
                                   return false;
                               }});
    }
    void TearDown() override {
        sockets::Shutdown();
        platform::SetResolver({});
        // Undoes the setting of the test that switches the library off, so the order of tests does
        // not matter.
        platform::SetWinsockAvailable(true);
    }
    int nameLookups = 0, addressLookups = 0;
    librarytest::SourceRun run;
};

TEST_F(SocketsTest, AddressForms) {
    Server server;
    const std::string port = std::to_string(server.port);
    struct Case {
        std::string source;
        int32_t code;
    };
    const Case cases[] = {
        {"var s = new Socket('127.0.0.1:" + port + "', 1); s.write('x');", 0},  // second argument ignored
        {"var s = new Socket('127.0.0.1:0', " + port + "); s.write('x');", 0},   // port 0: the second
        {"var s = new Socket('loopback.test:" + port + "'); s.write('x');", 0},  // a name
        {"var s = new Socket('127.0.0.1');", 7002},
        {"var s = new Socket('no.such.test:" + port + "');", 750},
    };
    for (const Case& c : cases) {
        // A child is started only where a connection is expected; in the failing cases its accept
        // would wait for a client that never comes.
        auto child = c.code ? nullptr : server.Serve([](ws::SOCKET s) { return ReceiveLine(s); });
        EXPECT_EQ(run.Fails(c.source), c.code) << c.source;
        if (c.code == 750) {
            EXPECT_EQ(run.error.Argument(), ws::WSAHOST_NOT_FOUND);
        }
        // Dropping the script's reference closes the connection. The 'x' has no LF, so the child's
        // ReceiveLine ends only at that close; this must therefore come before Result().
        run.Fails("s = undefined;");
        if (child) {
            EXPECT_EQ(child->Result(), "x") << c.source;
        }
    }
}

TEST_F(SocketsTest, ReadLineAndReadWaitAsTheyShould) {
    Server server;
    auto child = server.Serve([](ws::SOCKET c) {
        SendText(c, "first\n");
        // The second line only after the client has answered the first, so
        // readLine must have come back at the first LF.
        const std::string got = ReceiveLine(c);
        // The tail arrives in pieces: read(5) must join "12" and "345" into "12345" instead of
        // returning early, and read(10) gets just "67" because the child then closes.
        SendText(c, "second\n12");
        Pause(100);
        SendText(c, "345");
        Pause(100);
        SendText(c, "67");
        return got;
    });
    EXPECT_EQ(run.Text("var s = new Socket('" + server.Address() + "'); var a = s.readLine(); s.write(a + '!'); s.writeByte(10);"
                       "var b = s.readLine(); var c = s.read(5); var d = s.read(10);"
                       "return a + '|' + b + '|' + c + '|' + d;"),
              "first|second|12345|67");
    EXPECT_EQ(child->Result(), "first!");
}

TEST_F(SocketsTest, SkipFlushAndAClosedPeer) {
    Server server;
    auto child = server.Serve([](ws::SOCKET c) {
        SendText(c, "abcdef");
        ReceiveLine(c);
        return std::string("done");
    });
    // Nothing pending: flushing does nothing; skip drops bytes.
    EXPECT_EQ(run.Text("var s = new Socket('" + server.Address() + "'); s.skip(3); var r = s.read(3);"
                       "return r;"),
              "def");
    EXPECT_EQ(FlushCode(), 0);
    // The LF lets the child's ReceiveLine return, after which the child closes its end.
    run.Fails("s.write('bye'); s.writeByte(10);");
    EXPECT_EQ(child->Result(), "done");
    Pause(50);
    // The same call gave 0 above; the difference now is that the peer has closed.
    EXPECT_EQ(FlushCode(), sockets::kErrConnection);

    // A peer that reset the connection: the write fails with 748 and the
    // process goes on (no SIGPIPE).
    auto reset = server.Serve([](ws::SOCKET c) {
        ReceiveLine(c);
        // Unread data at close makes the kernel answer with a reset.
        Pause(50);
        return std::string("closed");
    });
    // 'unread' follows the LF, so the child's byte-by-byte read leaves it in the receive buffer
    // when the socket is closed.
    EXPECT_EQ(run.Fails("var t = new Socket('" + server.Address() + "'); t.write('go'); t.writeByte(10); t.write('unread');"), 0);
    EXPECT_EQ(reset->Result(), "closed");
    Pause(50);
    int32_t code = 0;
    // A write may still be accepted locally before the reset is noticed, so up to three are tried,
    // stopping at the first error.
    for (int i = 0; i < 3 && !code; ++i) code = run.Fails("t.write('more');");
    EXPECT_EQ(code, sockets::kErrWrite);
}

class Recorder : public Window {
public:
    Recorder() : Window(nullptr, "", WS_OVERLAPPEDWINDOW) {}
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_USER + 7) ++seen;
        return Window::HandleMessage(msg, wParam, lParam);
    }
    int seen = 0;
};

TEST_F(SocketsTest, MessagesAreHandledWhileWaiting) {
    Server server;
    Recorder window;
    window.Create(RECT{0, 0, 10, 10}, nullptr);
    auto child = server.Serve([](ws::SOCKET c) {
        Pause(100);
        SendText(c, "z");
        return std::string();
    });
    // Posting only queues the message, and the test runs no message loop of its own. It can be
    // counted only if the script's socket calls dispatch it while the child delays its answer.
    PostMessageA(window.handle, WM_USER + 7, 0, 0);
    EXPECT_EQ(run.Text("var s = new Socket('" + server.Address() + "'); return s.read(1);"), "z");
    EXPECT_EQ(window.seen, 1);
    child->Result();
    DestroyWindow(window.handle);
}

TEST_F(SocketsTest, INetAddr) {
    // 12345 stands for "not an INetAddr" and differs from every address expected below.
    auto intOf = [&](const std::string& source) {
        Val v = run.Eval(source);
        auto* a = dynamic_cast<INetAddr*>(v.Object());
        return a ? int32_t(a->address) : 12345;
    };
    // All bits set is also the value inet_addr returns for a bad text, so this valid address must
    // not be taken for a failure.
    EXPECT_EQ(intOf("return new INetAddr('255.255.255.255');"), -1);
    EXPECT_EQ(intOf("return new INetAddr(0);"), 0);
    EXPECT_EQ(run.Text("return new INetAddr(0).toString();"), "0.0.0.0");
    EXPECT_EQ(run.Text("return new INetAddr('loopback.test').toString();"), "127.0.0.1");
    // An unknown name yields undefined here, whereas Socket raises 750 for one.
    EXPECT_EQ(run.Text("return new INetAddr('unknown.test') == undefined;"), "True");
    EXPECT_EQ(run.Text("var a = new INetAddr('10.1.2.3'); return a.Host + ' ' + a.Host;"), "10.1.2.3 10.1.2.3");
    // Host was read twice but looked up once: the failed look-up is remembered too, and the dotted
    // text stands in for the name.
    EXPECT_EQ(addressLookups, 1);
    EXPECT_EQ(run.Fails("new INetAddr('10.1.2.3').Host = 'x';"), 7010);
}

// Program end after a script used sockets: one WSACleanup for the one
// WSAStartup (the extra start-up here leaves exactly one to clean up).
TEST_F(SocketsTest, ProgramEndCleansUpTheLibraryOnce) {
    EXPECT_EQ(run.Text("return new INetAddr('10.1.2.3').toString();"), "10.1.2.3");
    ws::WSADATA data;
    // Winsock counts start-ups: the script's and this one make two. EndScriptUi takes one away,
    // the first clean-up below the other, and the next must fail.
    ASSERT_EQ(ws::WSAStartup(0x0101, &data), 0);
    EndScriptUi();
    EXPECT_EQ(ws::WSACleanup(), 0) << "ours is left";
    EXPECT_EQ(ws::WSACleanup(), ws::SOCKET_ERROR) << "and nothing more";
    EndScriptUi();
    EXPECT_EQ(ws::WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(ws::WSACleanup(), 0) << "a second end cleans up nothing";
}

TEST_F(SocketsTest, WithoutTheLibraryTheFirstCallRaises742) {
    // No Server is used here, since its constructor would call WSAStartup itself. The setting must
    // precede the script's first socket call.
    platform::SetWinsockAvailable(false);
    EXPECT_EQ(run.Fails("var s = new Socket('127.0.0.1:80');"), sockets::kErrNotInit);
}

}  // namespace
