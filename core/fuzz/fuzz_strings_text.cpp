// Arbitrary bytes as a stored string text: loading, reading through a
// cursor and walking either end or raise an Error; nothing else may happen.
#include <cstdint>

#include "core/Error.h"
#include "core/StringsText.h"

namespace {

int Ignore(const uint8_t*, uint32_t, TextWalkContext*, int) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    VirtualText source;
    try {
        if (size) source.Write(data, uint32_t(size));
        source.Seek(0);
        StringsTextFromCompress text;
        text.Load(source);
        StringsUser cursor(&text, text.Size() / 2, text.Size() - text.Size() / 2);
        TextWalkContext context;
        cursor.Seek(0);
        while (cursor.ForEachString(&Ignore, &context, -1) > 1) {
        }
        cursor.Seek(0);
        cursor.Erase(3);
    } catch (const Error&) {
    }
    return 0;
}
