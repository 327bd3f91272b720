// Arbitrary bytes as the display style record 1001: loading must neither
// crash nor read past the record, and whatever loads saves again. The
// bytes are the record's data.
#include <cstddef>
#include <cstdint>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "gui/SysFont.h"
#include "shell/FontStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VirtualText text;
    if (size) text.Write(data, uint32_t(size));
    text.Seek(0);
    SavedHeader header{uint32_t(size + 8), FontStyle::kId, FontStyle::kVersion};
    FontStyle& style = GetFontStyle();
    try {
        style.Load(header, text);
        VirtualText out;
        style.Save(header, out);
    } catch (const Error&) {
    }
    for (int n = 1; n <= kDisplayStyleCount; ++n) DisplayStyle(n)->UseStockFont();
    return 0;
}
