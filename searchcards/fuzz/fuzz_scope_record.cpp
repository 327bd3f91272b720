// Arbitrary bytes as the default scope (record 20): loading must neither
// crash nor read past the record, and what was loaded must write back as a
// record of its own entries. The first byte is the record's version; the
// rest is the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "searchcards/WhereDlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    VirtualText text;
    if (size > 1) text.Write(data + 1, uint32_t(size - 1));
    text.Seek(0);
    SavedHeader header{uint32_t(size + 7), DefCond::kId, data[0]};
    try {
        DefCond record;
        record.Load(header, text);
        if (record.Count() * 10 + 4 > size - 1 && record.Count()) abort();
        VirtualText out;
        if (record.Save(header, out) != 1 || out.Size() != 8 + 10 * record.Count()) abort();
        out.Seek(0);
        DefCond again;
        again.Load(SavedHeader{uint32_t(out.Size() + 8), DefCond::kId, header.zero}, out);
        if (again.Count() != record.Count() || again.show != record.show) abort();
    } catch (const Error&) {
    }
    return 0;
}
