// Errors of the whole system.
//
// Every failure is thrown by value as an `Error`: a string id of the language
// library (600-999 are error texts), one number the text may show, and an
// optional owned detail text (usually a file or volume name). `ErrCancel`
// (the user cancelled, or a step gave up after telling the user) and `QuitApp`
// (the application ends) are never shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Error {
public:
    Error(int32_t code, int32_t argument, const char* text);
    Error(int32_t code, const char* text = nullptr);

    // Stores a copy (null stays null); returns length + 1, 0 for null.
    int SetText(const char* text);
    // The same: the old text goes.
    int ReplaceText(const char* text);

    // Formats the message shown to the user into out (size bytes, always
    // NUL-terminated, truncated when longer) and returns out.
    static char* GetText(const Error& error, char* out, size_t size);

    const char* Text() const { return hasText ? text.c_str() : nullptr; }
    int32_t Code() const { return code; }
    int32_t Argument() const { return argument; }

    int32_t code = 0;       // string id describing the failure
    int32_t argument = 0;   // number the text may show

private:
    std::string text;       // the owned detail text, when hasText
    bool hasText = false;
};

class ErrCancel {};
// exitCode: what the program ends with (a run of the update option that
// failed ends with 1).
class QuitApp {
public:
    QuitApp() = default;
    explicit QuitApp(int code) : exitCode(code) {}
    int exitCode = 0;
};

// Throws Error(code, argument, text).
[[noreturn]] void ThrowError(int32_t code, int32_t argument = 0, const char* text = nullptr);

// Appends one entry to the log file: the date line, the text lines, and with
// extraBlankLine an empty line; every line ends in CR LF. Never throws.
void WriteLog(const char* text, int extraBlankLine);

// Error codes the core library raises; every subsystem uses the same codes
// for the same conditions.
enum ErrorCode : int32_t {
    kErrInternal = 600,        // index or handle outside its structure
    kErrCorrupted = 601,       // stored data failed its checks; argument = detail
    kErrBounds = 604,          // position outside a text or string
    kErrSharing = 607,         // file or byte range held by another process
    kErrTooLarge = 609,        // beyond what a paged text can address
    kErrArray64K = 617,        // growable array over 0xFFF7 bytes
    kErrEof = 650,             // a read that must fill its buffer hit the end
    kErrDiskFull = 651,
    kErrNoMemory = 652,
    kErrAborted = 666,         // the user stopped a long operation
    kErrDos = 670,
    kErrCreate = 671,
    kErrOpen = 672,
    kErrClose = 673,
    kErrRead = 674,
    kErrWrite = 675,
    kErrDelete = 676,
    kErrNoResource = 682,
};

// Hooks filled by the resource and settings layers once they exist. Until
// then a missing string is an empty text and the log is "tavrix.log".
struct ErrorHooks {
    // Text of string id, or null/"" when absent or no string table is bound.
    const char* (*loadString)(int32_t id) = nullptr;
    // The same for a string that may be absent (the text of a system error
    // number); loadString serves when unset.
    const char* (*loadOptionalString)(int32_t id) = nullptr;
    // True when a string table is bound.
    bool (*stringsBound)() = nullptr;
    // Log file name of the system settings, or null when unset.
    const char* (*logFileName)() = nullptr;
    // Today's date as short-date text into out (size bytes).
    void (*shortDate)(char* out, size_t size) = nullptr;
};
ErrorHooks& GetErrorHooks();
