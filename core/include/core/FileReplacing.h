// Writing a file so that a failure never leaves it lost or partial.
#pragma once

class Stream;

// Writes a file through a new file beside it, flushed to disk and renamed
// over name when whole. write gets the stream of the new file. Errors: the
// file's and write's; the old file then stays as it was and the new one is
// removed.
void WriteFileReplacing(const char* name, void (*write)(Stream& file, void* data), void* data);
