// Arbitrary bytes as the help record 78, then every history entry read from
// the newest back: nothing is read past the record or an entry, and the walk
// back ends. Reading a document that no database holds fails with an Error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "core/SysStyles.h"
#include "core/VirtualText.h"
#include "shell/Help.h"
#include "viewer/ScreenDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        RegisterScreenFieldTypes();
        sysStyles.available = 1;
        return true;
    }();
    (void)ready;
    VirtualText text;
    if (size) text.Write(data, uint32_t(size));
    text.Seek(0);
    SavedHeader header{uint32_t(size + sizeof(SavedHeader)), HelpDlgState::kId, 0};
    VirtualText& history = HelpHistory();
    try {
        TheHelpDlgState().Load(header, text);
    } catch (const Error&) {
        history.Clear();
        return 0;
    }
    uint32_t steps = 0;
    for (uint32_t end = history.Size();;) {
        const uint32_t start = HelpEntryBefore(history, end);
        if (start == end) break;
        if (start >= end || ++steps > history.Size()) std::abort();  // the walk back must shrink
        try {
            ReadHelpEntry(history, start, nullptr);
        } catch (const Error&) {
        }
        end = start;
    }
    history.Clear();
    return 0;
}
