// Arbitrary bytes as the toolbar layout record 1011: loading must neither
// crash nor read past the record; errors are the stream's or 600. The first
// byte chooses the record version, the rest is the record's data.
#include <cstddef>
#include <cstdint>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "shell/ToolsStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    VirtualText text;
    if (size > 1) text.Write(data + 1, uint32_t(size - 1));
    text.Seek(0);
    SavedHeader header{uint32_t(size + 7), ToolsStyle::kId, uint16_t(data[0] & 7)};
    ToolsStyle& style = GetToolsStyle();
    try {
        style.Load(header, text);
        VirtualText out;
        style.Save(header, out);
    } catch (const Error&) {
    }
    style.saved.ClearToolbars();
    return 0;
}
