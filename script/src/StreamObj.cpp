#include "script/StreamObj.h"

void StreamObj::Write(const void* bytes, uint32_t n, Executor&) { WriteRaw(bytes, n); }

void StreamObj::WriteConverted(const void* bytes, uint32_t n) { WriteRaw(bytes, n); }
