// The queue's side of WSAAsyncSelect (winsock.cpp); not part of the API.
#pragma once

namespace platform::detail {
// Whether a registered socket still waits for an event.
bool SocketsWatched();
// Polls the registered sockets (and extraFd, when not -1, for input only)
// up to timeoutMs (-1: no limit) and posts the notifications due.
void PostSocketEvents(int extraFd, int timeoutMs);
}  // namespace platform::detail
