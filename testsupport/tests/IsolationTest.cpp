// The test main's isolation against a machine whose printing is set up
// elsewhere: a client.conf naming another server, a default destination in
// lpoptions and in LPDEST/PRINTER, in both the system and the user's folder.
// Once isolated, a fresh thread (libcups reads its settings per thread)
// sees no server at all, and with a test's own cupsd only that server's
// queues and its default.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "Isolation.h"
#include "platform/print.h"
#include "platform/profile.h"
#include "testsupport/TestFolder.h"

namespace {

namespace pp = platform::print;

std::string Profile(const char* section, const char* key) {
    char buffer[4096] = "";
    DWORD n = GetProfileStringA(section, key, "", buffer, sizeof buffer);
    if (key) return buffer;
    std::string names;
    for (DWORD i = 0; i < n && buffer[i]; i += DWORD(std::strlen(buffer + i)) + 1) names += std::string(buffer + i) + ";";
    return names;
}

// Runs body on a thread of its own, so libcups reads the environment anew.
template <class Body>
void OnFreshThread(Body body) {
    std::thread(body).join();
}

// Puts back the variables a test changes.
class SavedEnvironment {
public:
    SavedEnvironment() {
        for (const char* name : {"HOME", "CUPS_SERVERROOT", "CUPS_SERVER", "LPDEST", "PRINTER"})
            if (const char* v = std::getenv(name)) saved[name] = v;
            else saved[name] = std::nullopt;
    }
    ~SavedEnvironment() {
        for (const auto& [name, value] : saved)
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};

TEST(IsolationTest, PrintingSeesOnlyTheTestsOwnServer) {
    TestFolder folder;
    SavedEnvironment restore;
    namespace fs = std::filesystem;
    const fs::path machine = folder.HostPath("machine");
    const std::string elsewhere = (machine / "elsewhere.sock").string();
    // A server that is not the test's: it counts whoever connects.
    fs::create_directories(machine / "etc");
    fs::create_directories(machine / "home/.cups");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, elsewhere.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    for (const fs::path& conf : {machine / "etc/client.conf", machine / "home/.cups/client.conf"})
        std::ofstream(conf) << "ServerName " << elsewhere << "\n";
    // "Other" is a queue of the test's server too, but not its default.
    for (const fs::path& options : {machine / "etc/lpoptions", machine / "home/.cups/lpoptions"})
        std::ofstream(options) << "Default Other\n";
    setenv("HOME", (machine / "home").c_str(), 1);
    setenv("CUPS_SERVERROOT", (machine / "etc").c_str(), 1);
    unsetenv("CUPS_SERVER");
    setenv("LPDEST", "Other", 1);
    setenv("PRINTER", "Other", 1);
    // The machine's set-up is what libcups would use.
    std::string server;
    OnFreshThread([&] { server = cupsServer(); });
    EXPECT_EQ(server, elsewhere);

    const std::string own = folder.HostPath("env").string();
    testsupport::IsolateFromMachine(own);
    std::string defaultDevice = "unread", devices = "unread";
    OnFreshThread([&] {
        server = cupsServer();
        defaultDevice = Profile("windows", "device");
        devices = Profile("devices", nullptr);
    });
    EXPECT_EQ(server, testsupport::NoServerSocket(own));
    EXPECT_EQ(defaultDevice, "");
    EXPECT_EQ(devices, "");

    std::string why;
    bool started = false, queues = false;
    OnFreshThread([&] {
        pp::TestCupsServer cupsd;
        started = cupsd.Start(&why);
        if (!started) return;
        queues = cupsd.AddQueue("Laser", true) && cupsd.AddQueue("Other");
        defaultDevice = Profile("windows", "device");
        devices = Profile("devices", nullptr);
    });
    if (!started) GTEST_SKIP() << why;
    ASSERT_TRUE(queues);
    EXPECT_EQ(defaultDevice.substr(0, defaultDevice.find(',')), "Laser");
    EXPECT_EQ(devices, "Laser;Other;");
    // Nobody knocked at the other server.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    close(listener);
}

}  // namespace
