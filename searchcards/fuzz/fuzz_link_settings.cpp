// Arbitrary bytes as the link-list settings records 999 and 240 and as a
// pasted document list: loading must neither crash nor read past the
// record, and a pasted count must never reach past the block. The first
// byte chooses the record (bit 0) and record 240's version (bits 1-2); the
// rest is the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "LinkSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    VirtualText text;
    if (size > 1) text.Write(data + 1, uint32_t(size - 1));
    text.Seek(0);
    const bool linkSort = data[0] & 1;
    SavedHeader header{uint32_t(size + 7), linkSort ? LinkSort::kId : SortListAlways::kId,
                       uint16_t((data[0] >> 1) & 3)};
    try {
        VirtualText out;
        if (linkSort) {
            LinkSort record;
            record.Load(header, text);
            record.Save(header, out);
            if (out.Size() != 4 + 6 * record.records.size()) abort();
        } else {
            SortListAlways record;
            record.Load(header, text);
            record.Save(header, out);
        }
    } catch (const Error&) {
    }
    const auto numbers = PastedListNumbers(data + 1, size - 1);
    if (numbers.size() * 4 + 4 > size - 1 && !numbers.empty()) abort();
    return 0;
}
