// Error, the value every failure is thrown as: its owned detail text, ThrowError and the process-wide ErrorHooks.
#include "core/Error.h"

#include <cstdlib>
#include <cstring>

Error::Error(int32_t code_, int32_t argument_, const char* text_) : code(code_), argument(argument_) {
    SetText(text_);
}

Error::Error(int32_t code_, const char* text_) : code(code_), argument(0) { SetText(text_); }

int Error::SetText(const char* t) { return ReplaceText(t); }

int Error::ReplaceText(const char* t) {
    hasText = t != nullptr;
    text = t ? t : "";
    return t ? static_cast<int>(text.size()) + 1 : 0;
}

void ThrowError(int32_t code, int32_t argument, const char* text) { throw Error(code, argument, text); }

ErrorHooks& GetErrorHooks() {
    static ErrorHooks hooks;
    return hooks;
}
