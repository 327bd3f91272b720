// Arbitrary bytes formatted into a fresh text field.
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "AutoFormat.h"

// Writes the input into a text, lets AutoFormatText turn it into paragraphs of an empty field, and
// aborts unless the call answers 1 or throws an Error and each resulting object is a paragraph in
// one of four styles.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VirtualText text;
    DocTextField field(5);
    try {
        if (size) text.Write(data, uint32_t(size));
        text.Seek(0);
        if (AutoFormatText(text, field, -1, 0, 0) != 1) abort();
    } catch (const Error&) {
    }
    // Runs after a caught Error too, so paragraphs inserted before the throw must also pass.
    for (uint32_t i = 0; i < field.Count(); i++) {
        auto* p = dynamic_cast<DocObjText*>(field.ObjectAt(i));
        if (!p) abort();
        const uint16_t style = p->Style();
        if (style != 3 && style != 0x4002 && style != 0x8000 && style != 0x8001) abort();
    }
    return 0;
}
