// Built-in form documents from the language library (LoadBuiltinDocument), the compilation of a script pane into
// its document's program field (CompilePaneText), and RunFormWithDoc for list lines.
#include "admin/BuiltinDocs.h"

#include <memory>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "database/app/DataBaseHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "docmodel/BinField.h"
#include "docmodel/Form.h"
#include "docmodel/FormScript.h"
#include "docmodel/RtfHooks.h"
#include "docwindows/SaveDocument.h"
#include "platform/modules.h"
#include "script/Compiler.h"
#include "scriptlib/DocVal.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"

namespace {

constexpr int kScriptPane = 2;  // the viewer kind of a script pane
constexpr int32_t kFirstCompileError = 7000, kLastCompileError = 7099;

void SetAreaLink(Doc& document, uint32_t value) {
    if (TavrixField* link = document.FindField(kLinkFieldType, builtin_docs::kAreaLink)) {
        link->SetValue(value);
        return;
    }
    auto link = std::make_unique<LinkField>(builtin_docs::kAreaLink, value);
    document.AddField(link.get());
    // Released only after AddField has returned: if that throws, the pointer still frees the
    // field.
    link.release();
}

// The first binary field numbered number (of kind when kind is given).
BinField* FindProgram(TavrixFields& fields, uint16_t number, const uint16_t* kind) {
    for (TavrixField* f = fields.FindField(kBinFieldType, number); f; f = fields.NextField(f)) {
        // Stops at the first field of another type or number, so it relies on fields with equal
        // type and number lying next to each other.
        if (f->TypeCode() != kBinFieldType || f->FieldNumber() != number) break;
        auto* bin = dynamic_cast<BinField*>(f);
        if (bin && (!kind || bin->Kind() == *kind)) return bin;
    }
    return nullptr;
}

}  // namespace

// Returns 1 when the document is filled, and 0 for a null document, no registered reader or an
// Error. After an Error the document may already be partly filled.
int LoadBuiltinDocument(Doc* document, uint32_t id) {
    if (!document) return 0;
    try {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(uint16_t(id), MAKEINTRESOURCEA(builtin_docs::kResourceType), &size);
        RtfDocReader reader = CurrentRtfDocReader();
        if (!reader) return 0;
        VirtualText text;
        text.Write(LockResource(data), size);
        // Writing leaves the position at the end; the reader has to start from the beginning.
        text.Seek(0);
        // A form the text carries is not wanted here.
        std::unique_ptr<Doc> carried = reader(*document, text, nullptr, RtfReadMode::kFull);
        carried.reset();
        document->SetOwnNumberField(builtin_docs::kNumberBase + id);
        SetAreaLink(*document, id + builtin_docs::kDefaultFormFlag);
        return 1;
    } catch (const Error&) {
        return 0;
    }
}

// Does nothing for a pane that holds no script. The old program is removed before compiling, so
// after a failed compile the document has none for this field, rather than one that no longer
// matches its source.
void CompileText(Viewer& pane, TavrixFields& fields) {
    if (pane.viewKind != kScriptPane) return;
    SDocTextField* field = pane.Field();
    // The text field's number is also the number and kind of its program. A pane without a field
    // compiles an empty source under 0.
    const uint16_t a = field ? field->FieldNumber() : 0;
    VirtualText source;
    if (field) field->SaveChildren(source);
    source.Seek(0);

    if (BinField* old = FindProgram(fields, a, nullptr)) fields.RemoveField(old);
    // A program may also be stored under the old shared number, where only its kind tells which
    // text field it belongs to.
    if (BinField* old = FindProgram(fields, builtin_docs::kOldProgramField, &a)) fields.RemoveField(old);

    auto program = std::make_unique<BinField>(a, a);
    bool compiled = false;
    {
        ScriptCompiler compiler(source, program->Bytes());
        try {
            compiled = compiler.CompileUnit();
        } catch (const Error& e) {
            // Only codes 7000 to 7099 become a CompileError with the place of the current token:
            // 7010 does, while 7100 is thrown on unchanged.
            if (e.Code() < kFirstCompileError || e.Code() > kLastCompileError) throw;
            const SourceToken& token = compiler.CurrentToken();
            throw CompileError{e.Code(), token.offset, uint16_t(token.length)};
        }
    }
    if (!compiled) return;
    program->SetModified(1);
    fields.AddField(program.get());
    program.release();
}

// Returns 0 when nothing failed, and also for a null pane. The range is set only together with a
// compile error code, and other errors pass through to the caller.
int CompilePaneText(ScreenDoc& doc, Viewer* pane, int* from, int* to) {
    if (!pane) return 0;
    try {
        CompileText(*pane, doc);
    } catch (const CompileError& e) {
        *from = int(e.offset);
        *to = int(e.offset + e.length);
        return e.code;
    }
    return 0;
}

int RunFormWithDoc(Doc& document, std::string& line, uint16_t nameKey) {
    DocVal* value = new DocVal(&document);
    int written = 0;
    try {
        Form form(value, nullptr, nullptr);
        value->Release();
        // The form keeps using the value after this release, so it must hold its own reference.
        // Null tells the handler below that ours is already given up; if building the form throws,
        // the value is still set and is released there.
        value = nullptr;
        written = form.WriteListItem(line, nameKey, nullptr);
    } catch (...) {
        if (value) value->Release();
        throw;
    }
    return written;
}

void RegisterBuiltinDocuments() {
    GetDataBaseHooks().loadBuiltinDocument = LoadBuiltinDocument;
    SetCompileTextHook(CompilePaneText);
    SetListLineWriter(RunFormWithDoc);
}
