// Arbitrary bytes read as RTF into a fresh document.
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocTextField.h"
#include "output/RtfReader.h"
#include "output/RtfWriter.h"

// Every object of a table belongs to one of its cells.
static void CheckTables(DocObjOwner& owner) {
    for (uint32_t i = 0; i < owner.Count(); ++i) {
        auto* table = dynamic_cast<DocObjTable*>(owner.ObjectAt(i));
        if (!table) continue;
        // Cells hold only counts, so their sum must equal the table's own: cells with 2, 0 and 1
        // objects need a table of 3.
        uint32_t counted = 0;
        for (uint32_t r = 0; r < table->Rows().Count(); ++r)
            for (uint32_t c = 0; c < table->Rows()[r]->cells.Count(); ++c) counted += table->Rows()[r]->cells[c].objects;
        if (counted != table->Count()) abort();
        // A table owns objects just as a field does, so tables nested in it are checked by the
        // same walk.
        CheckTables(*table);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs once per process, so later inputs reuse the registrations made
    // on the first.
    static const bool registered = [] {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterRtfOutput();
        return true;
    }();
    (void)registered;
    VirtualText input;
    if (size) input.Write(data, uint32_t(size));
    input.Seek(0);
    for (const RtfReadMode mode : {RtfReadMode::kFull, RtfReadMode::kForeign}) {
        Doc doc;
        try {
            // Both modes read the same text, and the first read moves its position, so each starts
            // from a rewind.
            input.Seek(0);
            ReadRtf(doc, input, nullptr, mode);
        } catch (const Error&) {
        }
        // Reached after a failed read as well: an Error part way must still leave tables whose
        // counts agree.
        for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f))
            if (auto* text = dynamic_cast<DocTextField*>(f)) CheckTables(*text);
        // What was read is a document that can be stored.
        try {
            VirtualText stored;
            doc.Write(stored, nullptr);
        } catch (const Error&) {
        }
    }
    return 0;
}
