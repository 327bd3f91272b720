// Arbitrary bytes opened as an outside file with each type index.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/Error.h"
#include "core/File.h"
#include "core/LangDll.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocTextField.h"
#include "output/OutsideFile.h"
#include "output/RtfWriter.h"
#include "viewer/ScreenDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterScreenFieldTypes();
        RegisterRtfOutput();
        // The OEM table comes from the language library; without it OEM
        // text fails cleanly.
        try {
            BindLanguage(0);
        } catch (...) {
        }
        return true;
    }();
    (void)registered;
    File input;
    input.CreateTemp("FUZXXXXX");
    if (size) input.Write(data, uint32_t(size));
    static const uint32_t kTypes[] = {0, 1, 2, 3, 4, 5, 0x1002, 0x1003};
    for (const uint32_t chosen : kTypes) {
        uint32_t type = chosen;
        std::unique_ptr<ScreenDoc> doc;
        try {
            doc.reset(LoadOutsideFile(input.Name(), type, 0, 0, 0));
        } catch (const Error&) {
        }
        if (!doc) continue;
        // What was loaded can be stored.
        try {
            File stored;
            stored.CreateTemp("FUZXXXXX");
            doc->Write(stored, nullptr);
        } catch (const Error&) {
        }
    }
    return 0;
}
