// Arbitrary bytes read as a document file, as the open-file command reads
// one; what was read must write back and read again.
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocTextField.h"
#include "docwindows/SaveDocument.h"
#include "viewer/ScreenDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterScreenFieldTypes();
        return true;
    }();
    (void)registered;
    VirtualText input;
    if (size) input.Write(data, uint32_t(size));
    input.Seek(0);
    ScreenDoc doc;
    try {
        ReadDocumentFile(input, doc);
    } catch (const Error&) {
        return 0;
    }
    VirtualText again;
    try {
        WriteDocumentFile(again, doc);
    } catch (const Error&) {
        return 0;  // a field that cannot be stored as read
    }
    again.Seek(0);
    ScreenDoc back;
    try {
        ReadDocumentFile(again, back);
    } catch (const Error&) {
        abort();  // what was written must read
    }
    if (back.FieldCount() != doc.FieldCount()) abort();
    return 0;
}
