// AddScriptErrorContext and AddFormErrorContext: add the failing token and its whole source line to a script
// error's text.
#include "script/ErrorContext.h"

#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/Stream.h"
#include "script/ErrorVM.h"

namespace {

constexpr uint32_t kMaxText = 511;      // bytes the built text may hold
constexpr uint32_t kMaxToken = 255;

// The bytes of source from offset, at most n (fewer at its end).
std::string ReadAt(Stream& source, uint32_t offset, uint32_t n) {
    std::string bytes(n, '\0');
    source.Seek(offset);
    bytes.resize(source.Read(bytes.data(), n, MustFill::No));
    return bytes;
}

}  // namespace

bool AddScriptErrorContext(ErrorVM& error, Stream* source, uintptr_t) {
    if (!source) return false;
    const ErrorVM original = error;
    try {
        std::string text;
        if (error.Text() && *error.Text()) {
            text = error.Text();
            text += '\n';
        }
        const uint32_t offset = error.sourceOffset;
        uint32_t tokenLength = error.TokenLength();
        if (tokenLength > kMaxToken) tokenLength = kMaxToken;
        std::string token = ReadAt(*source, offset, tokenLength);
        if (text.size() + token.size() + 1 >= kMaxText) {
            // The error's own text leaves no room for the line: it is cut so
            // that it, the token and the two line feeds stay within the limit.
            text.resize(kMaxText - token.size() - 2);
            text += '\n';
            text += token;
            text += '\n';
            error.ReplaceText(text.c_str());
            return false;
        }
        text += token;
        text += '\n';
        // The line: from just after the last LF before the offset up to and
        // including the next LF.
        uint32_t size = source->Size();
        uint32_t start = offset < size ? offset : size;
        while (start > 0) {
            std::string b = ReadAt(*source, start - 1, 1);
            if (b.empty() || b[0] == '\n') break;
            --start;
        }
        std::string line;
        const uint32_t room = kMaxText - uint32_t(text.size());
        for (uint32_t at = start; at < size && line.size() < room;) {
            std::string piece = ReadAt(*source, at, 256);
            if (piece.empty()) break;
            size_t lf = piece.find('\n');
            if (lf != std::string::npos) piece.resize(lf + 1);
            line += piece;
            at += uint32_t(piece.size());
            if (lf != std::string::npos) break;
        }
        if (line.size() > room) line.resize(room);
        text += line;
        error.ReplaceText(text.c_str());
    } catch (...) {
        throw ErrorVM(original);
    }
    return false;
}

bool AddFormErrorContext(ErrorVM& error, Stream* source, uintptr_t hostValue) {
    return AddScriptErrorContext(error, source, hostValue);
}
