// Arbitrary bytes as the shortcut record 1012: loading must neither crash
// nor read past the record, and what loads is sorted and single. The first
// byte chooses the record version, the rest is the record's data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "shell/HotKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    VirtualText text;
    if (size > 1) text.Write(data + 1, uint32_t(size - 1));
    text.Seek(0);
    SavedHeader header{uint32_t(size + 7), MenuStyle::kId, uint16_t(data[0] & 7)};
    MenuStyle& style = GetMenuStyle();
    try {
        style.Load(header, text);
        for (size_t i = 1; i < style.keys.size(); ++i)
            if (!HotKeyDef::Less(style.keys[i - 1], style.keys[i])) abort();
        VirtualText out;
        style.Save(header, out);
    } catch (const Error&) {
    }
    style.keys.clear();
    return 0;
}
