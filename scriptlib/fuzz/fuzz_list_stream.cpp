// Arbitrary bytes as the stored form of a "List", read with FromStream
// from a virtual text, then every position walked and looked up. Errors are
// expected answers; anything else crashes.
#include <cstddef>
#include <cstdint>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/SearchHooks.h"
#include "scriptlib/DocList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VirtualText text;
    try {
        text.Write(data, uint32_t(size));
        text.Seek(0);
    } catch (const Error&) {
        return 0;
    }
    // Without a database the list keeps the documents it read.
    auto* list = new DocList(kAnyArea, nullptr, nullptr, nullptr);
    try {
        list->FromStream(text);
        for (int32_t i = 0; i <= list->Set().Count(); ++i) {
            const uint32_t d = list->DocAt(i);
            if (!d) break;
            if (list->Weights()) (void)list->Weights()->Find(d);
        }
        VirtualText out;
        list->ToStream(out);
    } catch (const Error&) {
    }
    list->Release();
    return 0;
}
