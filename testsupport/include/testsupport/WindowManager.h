// A window manager on a test's own X server, for tests where focus and
// stacking depend on one.
#pragma once

#include <sys/types.h>

#include <filesystem>

// Starts openbox on this process's DISPLAY with home as its HOME (its rc.xml
// and openbox.log go there): new windows take focus, one desktop, no key or
// mouse bindings. Returns its pid once it manages a newly mapped window, so
// the test's first window cannot be mapped while it is still starting and
// be left unmanaged; 0 when it never does within 20 s.
pid_t StartOpenbox(const std::filesystem::path& home);

// Ends what StartOpenbox started.
void StopOpenbox(pid_t pid);
