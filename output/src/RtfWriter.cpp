// Documents and screen documents written as RTF: WriteDocRtf and WriteScreenDocRtf run RtfOutput::WritePart over
// the objects, and RegisterRtfOutput hands the writer to the document model.
#include "output/RtfWriter.h"

#include <algorithm>
#include <vector>

#include "core/VirtualText.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocTextField.h"
#include "RtfControlWords.h"
#include "RtfOutput.h"
#include "output/RtfReader.h"
#include "ScriptFormats.h"
#include "RtfWriterInternal.h"
#include "viewer/ViewerHooks.h"
#include "viewer/ViewerSelection.h"

namespace rtf_writer {

// As an end offset this stands for the rest of an object, so callers need not know the object's
// length.
constexpr uint32_t kRunEnd = 0xFFFFFFFF;

// Leaves the group open on purpose: WritePart closes it at once, while WriteDocRtf first adds the
// volume number or a hex block. The caller must close it. The marker has to hold at least two
// characters, since exactly two are written.
void HiddenNumberMarker(RtfOutput& out, const char* marker, uint32_t number) {
    out.OpenGroup();
    out.WriteControl(kRtfV);
    out.WriteText(marker, 2);
    out.WriteNumber(number);
}

// The two resets come first because \plain puts the character formatting back to its defaults,
// which would undo a font or format chosen before it.
void StartText(RtfOutput& out) {
    out.FlushLine();
    out.WriteControl(kRtfPard);
    out.WriteControl(kRtfPlain);
    out.WriteControlNumber(kRtfF, 1);
    out.WriteCharFormat(6);
}

// Runs body on out and finishes it on every way out; a failure of the
// stream reaches the caller after the output is finished.
template <class Body>
int Run(RtfOutput& out, Body body) {
    try {
        body();
        out.CloseAll();  // the last bytes may fail too
    } catch (...) {
        // The result of Finish is dropped here, since the exception itself tells the caller about
        // the failure.
        out.Finish();
        throw;
    }
    return out.Finish();
}

}  // namespace rtf_writer
using namespace rtf_writer;

// Both object numbers are inclusive, and the offsets apply only to the first and the last object.
// A part from object 0, offset 5, to object 2, offset 7, writes object 0 from 5 to its end, object
// 1 whole and object 2 from 0 to 7. An owner without objects writes nothing at all.
void RtfOutput::WritePart(DocObjOwner& owner, uint16_t startObject, uint32_t startOffset, uint16_t endObject,
                          uint32_t endOffset, uint16_t field, int first, const RtfWriteContext& context) {
    const uint32_t count = owner.Count();
    if (!count) return;
    StartText(*this);
    // Field number 0 means that the part belongs to no numbered field, as for screen documents,
    // and gets no marker even when markers are on.
    if (field && context.markers) {
        HiddenNumberMarker(*this, "#T", field);
        CloseGroup();
    }
    FlushLine();
    if (!first) {
        WriteControl(kRtfPar);
        WriteControl(kRtfPar);
    }
    // Callers pass 0xFFFF for "up to the last object". With three objects the end becomes object
    // 2, and the offset is replaced too, because the one given belonged to an object past the end.
    if (endObject >= count) {
        endObject = uint16_t(count - 1);
        endOffset = kRunEnd;
    }
    // Tested after the clamp, so a start behind the last object also ends here, with only the
    // opening controls written.
    if (startObject > endObject) return;
    if (startObject == endObject) {
        owner.ObjectAt(startObject)->WriteRtf(*this, startOffset, endOffset, context);
        return;
    }
    // The counter is wider than endObject, so the loop still ends when endObject is 0xFFFF; a
    // 16-bit counter would wrap to 0.
    for (uint32_t i = startObject; i <= endObject; ++i) {
        DocObject* o = owner.ObjectAt(i);
        const uint32_t a = i == startObject ? startOffset : 0;
        const uint32_t b = i == endObject ? endOffset : kRunEnd;
        o->WriteRtf(*this, a, b, context);
        // A paragraph break separates neighbouring objects; the last object gets none, and neither
        // does a table.
        if (i < endObject && o->TypeCode() != kDocObjTable) {
            FlushLine();
            WriteControl(kRtfPar);
        }
    }
}

// Writes the whole owner, or just the selected parts when a selection is given; the return value
// is that of RtfOutput::Finish.
int WriteScreenDocRtf(DocObjOwner& owner, Stream& target, const ViewerSelection* selection, DataBase* database,
                      RunContext* formContext, int markers, const RtfProgress* progress) {
    // Colours are gathered before the output is opened, because RtfOutput takes the table in its
    // constructor. The table is declared ahead of the output and so outlives it.
    RtfColorTable collected;
    const RtfColorTable* colors = &collected;
    // A text field supplies its own cached table; for another owner the objects add their colours
    // to the local one one by one.
    if (auto* field = dynamic_cast<DocTextField*>(&owner)) colors = &field->BuildColorCache();
    else
        for (uint32_t i = 0; i < owner.Count(); ++i) owner.ObjectAt(i)->CollectColors(collected);
    RtfOutput out(target, colors);
    const RtfWriteContext context{database, formContext, markers, progress};
    return Run(out, [&] {
        if (!selection) {
            out.WritePart(owner, 0, 0, 0xFFFF, kRunEnd, 0, 1, context);
            return;
        }
        for (uint32_t i = 0; i < selection->Count(); ++i) {
            const SelectionEl& e = (*selection)[i];
            // An open end object makes its offset meaningless, so the part then runs to the end of
            // the last object whatever endOffset holds.
            const bool openEnd = e.endObject == SelectionEl::kOpenObject;
            out.WritePart(owner, e.startObject, e.startOffset == SelectionEl::kOpenOffset ? 0 : e.startOffset,
                          openEnd ? 0xFFFF : e.endObject,
                          openEnd || e.endOffset == SelectionEl::kOpenOffset ? kRunEnd : e.endOffset, 0, 1, context);
        }
    });
}

int WriteDocRtf(Stream& target, Doc& document, TavrixFields* form, const uint16_t* fieldList, DataBase* database,
                RunContext* formContext, int markers, const RtfProgress* progress) {
    std::vector<uint16_t> listed;
    // The list ends at the first 0; a null list counts as empty.
    for (const uint16_t* f = fieldList; f && *f; ++f) listed.push_back(*f);
    auto isListed = [&](uint16_t n) { return std::find(listed.begin(), listed.end(), n) != listed.end(); };

    std::vector<const RtfColorTable*> colors;
    // With an empty list the tables of all text fields are taken, otherwise those of the listed
    // ones. The pointers refer to what BuildColorCache returns for each field, not to copies.
    for (TavrixField* f = document.FirstField(); f; f = document.NextField(f)) {
        auto* text = dynamic_cast<DocTextField*>(f);
        if (text && (listed.empty() || isListed(text->FieldNumber()))) colors.push_back(&text->BuildColorCache());
    }
    RtfOutput out(target, colors);
    const RtfWriteContext context{database, formContext, markers, progress};
    return Run(out, [&] {
        StartText(out);
        // The header group holds the document and volume numbers and, when a form is given, the
        // form's stored bytes as a hex block after "#J".
        if (markers) {
            HiddenNumberMarker(out, "#N", document.Number());
            out.WriteNumber(document.VolumeNumber());
            if (form) {
                VirtualText stored;
                form->Write(stored, nullptr);
                out.WriteText("#J", 2);
                out.WriteHexBlock(stored);
            }
            out.CloseGroup();
        }
        int first = 1;
        // Fields come out in the order of the list, not in the order they have in the document.
        for (const uint16_t n : listed) {
            auto* text = dynamic_cast<DocTextField*>(document.FindField(kTextFieldType, n));
            // A missing or empty field is skipped before first is cleared, so the blank paragraphs
            // appear only between fields that were really written.
            if (!text || !text->Count()) continue;
            out.WritePart(*text, 0, 0, 0xFFFF, kRunEnd, n, first, context);
            first = 0;
        }
        if (!markers) return;
        // With markers on, the fields outside the list follow as hidden hex blocks tagged with
        // their type code. With an empty list that is every field of the document.
        for (TavrixField* f = document.FirstField(); f; f = document.NextField(f)) {
            if (isListed(f->FieldNumber())) continue;
            out.FlushLine();
            HiddenNumberMarker(out, "#F", f->TypeCode());
            VirtualText stored;
            f->Write(stored, nullptr);
            out.WriteHexBlock(stored);
            out.CloseGroup();
        }
    });
}

void RegisterRtfOutput() {
    RtfControlWords::Build();
    RegisterRtfObjectWriters();
    SetScreenDocRtfWriter(WriteScreenDocRtf);
    SetRtfDocWriter(WriteDocRtf);
    RegisterRtfReader();
    RegisterScriptFormats();
}
