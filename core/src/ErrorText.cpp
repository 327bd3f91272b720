// The message of an error and the log file.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "CopyOut.h"
#include "core/Arrays.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Paths.h"
#include "platform/system.h"

namespace {

constexpr size_t kMaxFormat = 255;

bool StringsBound() {
    const ErrorHooks& h = GetErrorHooks();
    if (!h.loadString) return false;
    return h.stringsBound ? h.stringsBound() : true;
}

// Text of string id, empty when absent; an optional one may be missing
// from the library.
std::string StringText(int32_t id, bool optional = false) {
    const ErrorHooks& h = GetErrorHooks();
    if (!StringsBound()) return {};
    const char* s = optional && h.loadOptionalString ? h.loadOptionalString(id) : h.loadString(id);
    return s ? std::string(s) : std::string();
}

bool ApplyFormatted(const std::string& format, const std::string& number, const char* text,
                    std::string& result) {
    bool haveNumber = false, haveText = false;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            result += c;
            continue;
        }
        char conv = i + 1 < format.size() ? format[++i] : 0;
        if (conv == 'u' || conv == 'n') {
            if (haveNumber) return false;
            haveNumber = true;
            result += number;
        } else if (conv == 's') {
            if (haveText) return false;
            haveText = true;
            if (text) result += text;
        } else {
            return false;
        }
    }
    return true;
}

// Prints format with its one number and one text conversion, or answers false
// when the format holds a conversion other than %u, %n and %s or two of a kind.
// A text the format has no place for (the file or document a damage was
// found in) follows on a line of its own, so that it is never lost.
bool ApplyFormat(const std::string& format, const std::string& number, const char* text,
                 std::string& result) {
    const bool placed = format.find("%s") != std::string::npos;
    if (!ApplyFormatted(format, number, text, result)) return false;
    if (!placed && text && *text) result += std::string("\n") + text;
    return true;
}

}  // namespace

char* Error::GetText(const Error& error, char* out, size_t size) {
    std::string result;
    if (error.code != kErrAborted) {
        std::string format = StringText(error.code).substr(0, kMaxFormat);
        uint32_t value = uint32_t(error.argument);
        bool fallback = format.empty();
        if (fallback) {
            format = "Error: %u %s";
            value = uint32_t(error.code);
        }
        std::string number = std::to_string(value);
        // File errors show the system error number with the library's text
        // of that system error, which not every number has.
        if (!fallback && error.code >= kErrDos && error.code <= kErrDelete && StringsBound())
            number += " - " + StringText(800 + error.argument, true);
        if (!ApplyFormat(format, number, error.Text(), result))
            result = "Error: " + std::to_string(uint32_t(error.code));
    }
    CopyOut(result, out, size);
    return out;
}

namespace {

bool IsAbsoluteName(const char* name) {
    if (strlen(name) < 3) return false;
    return (name[0] == '\\' && name[1] == '\\') || (name[1] == ':' && name[2] == '\\');
}

std::string WindowsDirPath(const char* name) {
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return {};
    std::string path(dir, n);
    if (path.back() != '\\') path += '\\';
    return path + FileNamePart(name);
}

// Opens the log read-write without truncating: an absolute name as it is,
// any other beside the program, else in the Windows directory.
void OpenLog(File& file, const char* name) {
    if (IsAbsoluteName(name)) {
        file.Create(name, 0);
        return;
    }
    char programPath[256];
    MakeProgramPath(name, programPath, sizeof programPath);
    std::string windowsPath = WindowsDirPath(name);
    const char* tries[] = {programPath, windowsPath.c_str()};
    for (const char* path : tries) {
        try {
            file.OpenReadWrite(path);
            return;
        } catch (const Error&) {
            // Not there: the next place is tried, and the log is left unwritten when none opens.
        }
    }
    for (const char* path : tries) {
        try {
            file.Create(path, 0);
            return;
        } catch (const Error&) {
            if (path == tries[1]) throw;
        }
    }
}

std::string TodayText() {
    char buf[64] = "";
    if (auto hook = GetErrorHooks().shortDate) {
        hook(buf, sizeof buf);
        buf[sizeof buf - 1] = 0;
        return buf;
    }
    time_t now = time(nullptr);
    if (const tm* t = localtime(&now))
        snprintf(buf, sizeof buf, "%02d.%02d.%04d", t->tm_mday, t->tm_mon + 1, t->tm_year + 1900);
    return buf;
}

}  // namespace

void WriteLog(const char* text, int extraBlankLine) {
    try {
        const char* name = nullptr;
        if (auto hook = GetErrorHooks().logFileName) name = hook();
        if (!name || !*name) name = "tavrix.log";

        File file;
        OpenLog(file, name);
        file.Seek(file.Size());

        std::string entry = TodayText() + "\r\n";
        const char* p = text ? text : "";
        for (const char* lf; (lf = strchr(p, '\n')) != nullptr; p = lf + 1) {
            entry.append(p, lf);
            entry += "\r\n";
        }
        entry += p;
        entry += "\r\n";
        if (extraBlankLine) entry += "\r\n";
        file.Write(entry.data(), uint32_t(entry.size()));
        file.Close(OnClose::Keep);
    } catch (...) {
        // A log that cannot be written is simply not written.
    }
}
