// Every test program starts cut off from the machine's and the user's state:
// the test main points HOME, the XDG folders and libcups' client
// configuration into a folder of the process's own, and names a print
// server that does not exist, so that only a test's own cupsd ever answers.
#pragma once

#include <string>

namespace testsupport {

// Points this process (and what it starts) at folder: HOME is folder/home,
// the XDG folders fall back below it, libcups reads its client.conf and
// lpoptions from folder/cups and folder/home/.cups (both written empty of
// servers and destinations), and CUPS_SERVER names a socket no server
// listens on. libcups reads these when a thread first calls it.
void IsolateFromMachine(const std::string& folder);

// The socket IsolateFromMachine names as the print server.
std::string NoServerSocket(const std::string& folder);

}  // namespace testsupport
