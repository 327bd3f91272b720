// WriteFileReplacing: writes a file beside its target and renames it over, so a failure never leaves it lost or
// partial.
#include "core/FileReplacing.h"

#include <cstdio>
#include <string>

#include "core/Error.h"
#include "core/File.h"
#include "platform/files.h"
#include "platform/system.h"

void WriteFileReplacing(const char* name, void (*write)(Stream& file, void* data), void* data) {
    // The new file lies beside the target so that the rename stays on one
    // file system and replaces the target in one step.
    std::string temp;
    File file;
    for (int n = 0;; n++) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".~%d-%d", int(GetCurrentProcessId() % 100000), n);
        temp = std::string(name) + suffix;
        if (GetFileAttributesA(temp.c_str()) == INVALID_FILE_ATTRIBUTES) break;
        if (n > 100) ThrowError(671, 0, name);
    }
    try {
        file.Create(temp.c_str(), 1);
        write(file, data);
        if (_commit(file.Handle()) != 0) file.ThrowIoError(675);
        file.Close();
        if (!MoveFileExA(temp.c_str(), name, MOVEFILE_REPLACE_EXISTING)) ThrowError(671, 0, name);
    } catch (...) {
        if (file.IsOpen()) try {
                file.Close();
            } catch (const Error&) {
                // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
            }
        DeleteFileA(temp.c_str());
        throw;
    }
}
