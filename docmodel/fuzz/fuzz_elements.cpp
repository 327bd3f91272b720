// Arbitrary bytes as a stored text field, then walked as an element stream:
// reading may raise an Error; the walk of whatever was read must not fail.
#include <cstdint>

#include "core/Error.h"
#include "docmodel/DocElements.h"
#include "docmodel/DocTextField.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    RegisterDocFieldTypes();
    DocTextField field;
    try {
        VirtualText source;
        if (size) source.Write(data, uint32_t(size));
        source.Seek(0);
        field.Read(source);
    } catch (const Error&) {
        return 0;
    }
    DocHandler<TavDocElem> handler;
    DocErrorHandler<TavDocExc> errors;
    ElementHandler context(handler, &errors);
    ParseFieldElements(context, field, 0, field.Count());
    return 0;
}
