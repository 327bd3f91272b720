// The host callback that shows where a script failed: it adds the failing
// token and the whole source line holding it to the error's text, so that
// the message names the piece of source that failed.
#pragma once

#include <cstdint>

class ErrorVM;
class Stream;

// Replaces the error's text by: its text and "\n" (when it has one), the
// failing token (at most 255 bytes) and "\n", then the source line holding
// the token's offset, cut so that the whole is at most 511 bytes. An error
// text that leaves no room is cut itself and no line is added. Without a
// source nothing changes; a failure while building raises a copy of the
// error as it came. Answers false: the run goes on with the error.
bool AddScriptErrorContext(ErrorVM& error, Stream* source, uintptr_t hostValue);
// The same, for the form documents.
bool AddFormErrorContext(ErrorVM& error, Stream* source, uintptr_t hostValue);
