// Error, the value every failure is thrown as: its owned detail text, ThrowError and the process-wide ErrorHooks.
#include "core/Error.h"

#include <cstdlib>
#include <cstring>

namespace {

char* DupText(const char* text) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    // Without memory the error goes on without its detail text rather than
    // replacing the failure being reported.
    if (copy) memcpy(copy, text, n);
    return copy;
}

}  // namespace

Error::Error(int32_t code_, int32_t argument_, const char* text_, int copy)
    : text(copy ? DupText(text_) : const_cast<char*>(text_)), code(code_), argument(argument_) {}

Error::Error(int32_t code_, const char* text_) : text(DupText(text_)), code(code_), argument(0) {}

Error::Error(const Error& other) : text(DupText(other.text)), code(other.code), argument(other.argument) {}

Error& Error::operator=(const Error& other) {
    if (this == &other) return *this;
    code = other.code;
    argument = other.argument;
    char* copy = DupText(other.text);
    free(text);
    text = copy;
    return *this;
}

Error::~Error() { free(text); }

// SetText also frees a text already held, so calling it twice cannot leak.
int Error::SetText(const char* t) { return ReplaceText(t); }

int Error::ReplaceText(const char* t) {
    char* copy = DupText(t);
    free(text);
    text = copy;
    return t ? static_cast<int>(strlen(t)) + 1 : 0;
}

void ThrowError(int32_t code, int32_t argument, const char* text) { throw Error(code, argument, text, 1); }

ErrorHooks& GetErrorHooks() {
    static ErrorHooks hooks;
    return hooks;
}
