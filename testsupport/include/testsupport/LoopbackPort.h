// A TCP socket bound to a free port on the loopback address, for tests that
// stand in for a server, or that need a port where nothing listens (bind,
// then close: a connection there is refused at once).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// The socket, -1 on failure; address gets "127.0.0.1:port".
inline int BindLoopback(std::string& address) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        close(fd);
        return -1;
    }
    address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    return fd;
}

}  // namespace testsupport
