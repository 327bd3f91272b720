// The state record of a document window: everything needed to show the
// window again, written into each history entry and, with the placement and
// the history, into the saved desktop.
//
// Record (little-endian; no length of its own: the history entry or the
// desktop record around it carries one):
//   7 x u16  split state (mode 3 written as 2)
//   u16 edit mode, u16 changed, u16 flags (low 16 bits)
//   u32 number (0 without a volume), u16 area
//   u16 find button holding the document (0 none), u32 its history id,
//   u32 body start and u32 body length in that button's history text
//   u16 changed since recorded in that history
//   the search card (an empty card of area 0xFFFF when none)
//   u16 form document: 0 none; 1: u32 number, and when 0 (the shown
//       document has no volume) u32 its number and its fields
//   the document source:
//     bound to a file: u16 format, text file name; without a name the body
//     not bound, number 0, not the visited list: the body, u32 own number
//     then, in edit mode when no body came yet: the body
//   u16 target format, text target file name
//   u16 neighbour flags, u16 context key
//   form variables: text name, u16 1 + u32 or u16 0 + text (a value
//       without a text is left out); u16 0 ends
//   pane records: u32 length (this field to the record's end), u16 pane,
//       the pane's state; u32 0 ends
// A text is a u16 length and the bytes. A body is the document's area and
// fields as the document writes them.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Saved.h"
#include "core/StreamInts.h"
#include "database/DataBaseErrors.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/DocCaches.h"
#include "docmodel/FormScript.h"
#include "docwindows/DocWindow.h"
#include "gui/MDIframe.h"
#include "gui/ShellServices.h"
#include "platform/window.h"
#include "searchui/FindBtn.h"
#include "viewer/OutsideFileHook.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace {

void WriteText(Stream& s, const std::string& text) {
    const uint16_t n = uint16_t(std::min<size_t>(text.size(), 0xFFFF));
    WriteU16(s, n);
    if (n) s.Write(text.data(), n);
}

std::string ReadText(Stream& s) {
    const uint16_t n = ReadU16(s);
    std::string text(n, '\0');
    if (n) s.Read(text.data(), n, MustFill::Yes);
    return text;
}

void WriteBody(Stream& s, ScreenDoc& doc) { doc.Fields::Write(s, nullptr); }

std::unique_ptr<ScreenDoc> ReadBody(Stream& s) {
    auto doc = std::make_unique<ScreenDoc>(AppDataBase());
    doc->Fields::Read(s, ReadScope::kAllFields, nullptr);
    doc->AttachFields(0);
    return doc;
}

// The find button's history text still ends with the document's body as it
// was recorded, and the document did not change since.
bool BodyStillInHistory(const ScreenDoc& doc) {
    if (!doc.historyButton || !doc.historyId || doc.searchChanged) return false;
    FindBtn* button = FindButton(uint16_t(doc.historyButton));
    if (!button) return false;
    const uint32_t size = button->history.TextSize();
    return doc.historyOffset <= size && size - doc.historyOffset == doc.historyLength;
}

// The form variables of a record, copied out so that the form reads them
// whether or not it runs a program.
std::unique_ptr<VirtualText> ReadVariables(Stream& s) {
    auto out = std::make_unique<VirtualText>();
    for (;;) {
        const std::string name = ReadText(s);
        WriteText(*out, name);
        if (name.empty()) break;
        const uint16_t kind = ReadU16(s);
        WriteU16(*out, kind);
        if (kind == 1) {
            WriteU32(*out, ReadU32(s));
        } else if (kind == 0) {
            WriteText(*out, ReadText(s));
        } else {
            ThrowError(kErrInternal, 0);
        }
    }
    out->Seek(0);
    return out;
}

// Item 13: the form document the shown document is shown through.
void WriteFormDocument(Stream& s, ScreenDoc& doc) {
    Doc* form = doc.shared ? doc.shared->Get() : nullptr;
    if (!form) {
        WriteU16(s, 0);
        return;
    }
    WriteU16(s, 1);
    if (doc.VolumeNumber() != Doc::kNoVolumeNumber) {
        WriteU32(s, form->Number());
        return;
    }
    WriteU32(s, 0);
    WriteU32(s, form->Number());
    form->Fields::Write(s, nullptr);
}

// The form document of a record as a holder with one reference; null when
// there is none or it cannot be had (the failure is dropped).
SharedDoc* ReadFormDocument(Stream& s) {
    if (ReadU16(s) != 1) return nullptr;
    const uint32_t k = ReadU32(s);
    std::unique_ptr<Doc> form;
    if (k) {
        try {
            form = std::make_unique<Doc>(AppDataBase());
            form->Read(k);
        } catch (const Error&) {
            return nullptr;
        }
    } else {
        const uint32_t number = ReadU32(s);
        form = std::make_unique<Doc>(AppDataBase());
        try {
            form->Fields::Read(s, ReadScope::kAllFields, nullptr);
            form->SetOwnNumberField(number);
            form->SetNumber(number);
        } catch (const Error&) {
            return nullptr;
        }
    }
    return new SharedDoc(form.release());
}

// Item 19: the variables of the form's program; an integer as u16 1 and
// u32, any other value as u16 0 and its text; a value without a text is
// left out.
void WriteVariables(Stream& s, Form* form) {
    if (FormProgram* program = form ? form->Program() : nullptr) {
        program->ListVariables([&s](const char* name, const FormScriptValue& value) {
            if (!name || !*name || !value.defined) return;
            WriteText(s, name);
            if (value.isInt) {
                WriteU16(s, 1);
                WriteU32(s, uint32_t(value.intValue));
            } else {
                WriteU16(s, 0);
                WriteText(s, value.text);
            }
        });
    }
    WriteU16(s, 0);
}

// A screen document as the find buttons' histories see it.
class ScreenHistoryDoc : public HistoryDocument {
public:
    ScreenHistoryDoc(ScreenDoc& doc, std::string title) : doc(doc), title(std::move(title)) {
        historyId = doc.historyId;
    }
    std::string Title() override { return title; }
    uint16_t Area() override { return doc.Area(); }
    uint32_t ListPosition() override { return 0; }
    void SetListPosition(uint32_t) override {}
    void WriteState(Stream& stream) override { WriteBody(stream, doc); }
    void ReadState(Stream& stream, uint32_t) override {
        doc.Clear();
        doc.Fields::Read(stream, ReadScope::kAllFields, nullptr);
        doc.AttachFields(0);
    }
    ScreenDoc& doc;
    std::string title;
};

// A result document rebuilt from a history: it owns its screen document.
struct OwnedScreenDoc {
    std::unique_ptr<ScreenDoc> owned = std::make_unique<ScreenDoc>(AppDataBase());
};
class OpenedHistoryDoc : private OwnedScreenDoc, public ScreenHistoryDoc {
public:
    OpenedHistoryDoc() : ScreenHistoryDoc(*owned, std::string()) {}
    std::unique_ptr<ScreenDoc> Take() { return std::move(owned); }
};

class CfgDocWnd : public CfgWindows {
public:
    CfgDocWnd() : CfgWindows(DocWindow::kSavedKind) {}
    Window* Create(Window*, Stream* s) override {
        if (!s) return nullptr;
        auto* window = new DocWindow(s);
        if (!window->Document()) {
            delete window;
            return nullptr;
        }
        const int minimised = window->minimized;
        window->Show(SW_SHOW);
        if (minimised && window->handle) ShowWindow(window->handle, SW_MINIMIZE);
        return window;
    }
};

}  // namespace

void RegisterDocWindowRestorer() { static CfgDocWnd restorer; }

int RecordInSearchHistory(ScreenDoc* doc, int button, const std::string& title) {
    FindBtn* combo = doc ? FindButton(uint16_t(button)) : nullptr;
    if (!combo) return 0;
    ScreenHistoryDoc entry(*doc, title);
    const int added = combo->AddSearch(entry);
    if (!added) return 0;
    doc->historyButton = uint32_t(button);
    doc->historyId = entry.historyId;
    doc->historyOffset = entry.stateOffset;
    doc->historyLength = entry.stateLength;
    doc->searchChanged = 0;
    // The history's drop-down arrow may now be offered.
    Shell().ResetToolBarsOnIdle(4);
    return 1;
}

std::unique_ptr<HistoryDocument> MakeHistoryScreenDoc() { return std::make_unique<OpenedHistoryDoc>(); }

int OpenSearchFromHistory(int button, int n, int newWindow) {
    FindBtn* combo = FindButton(uint16_t(button));
    if (!combo) return 0;
    std::unique_ptr<HistoryDocument> entry;
    try {
        entry = combo->OpenSearch(n);
    } catch (const Error& e) {
        Shell().ShowError(e);
        return 0;
    }
    auto* opened = dynamic_cast<OpenedHistoryDoc*>(entry.get());
    if (!opened) return 0;
    std::unique_ptr<ScreenDoc> doc = opened->Take();
    // The entry it came from: it is not recorded again, and its state
    // record can copy the history's bytes.
    doc->historyButton = uint32_t(button);
    doc->historyId = entry->historyId;
    doc->historyOffset = entry->stateOffset;
    doc->historyLength = entry->stateLength;
    doc->searchChanged = 0;
    OpenRequest r;
    r.newWindow = newWindow;
    r.doc = doc.release();
    r.flags = DocWindow::kNoSearchCard;
    return OpenDocWindow(r);
}

// ---- Writing ----

void DocWindow::WriteState(VirtualText* s, Form* form) {
    if (!screenDoc) ThrowError(kErrInternal, 0);
    ScreenDoc& doc = *screenDoc;
    s->Seek(s->Size());
    WriteSplitState(*s);
    WriteU16(*s, uint16_t(editMode));
    WriteU16(*s, uint16_t(doc.IsModified()));
    WriteU16(*s, uint16_t(flags));
    const uint32_t number = doc.VolumeNumber() != Doc::kNoVolumeNumber ? doc.Number() : 0;
    WriteU32(*s, number);
    WriteU16(*s, doc.Area());
    WriteU16(*s, uint16_t(doc.historyButton));
    WriteU32(*s, doc.historyId);
    WriteU32(*s, doc.historyOffset);
    WriteU32(*s, doc.historyLength);
    WriteU16(*s, doc.searchChanged);
    if (auto* card = dynamic_cast<Template*>(doc.Query()))
        card->ToStream(*s, 0);
    else
        Template(kAnyArea).ToStream(*s, 0);
    WriteFormDocument(*s, doc);

    bool body = false;
    if (flags & kFileBound) {
        WriteU16(*s, uint16_t(sourceFormat));
        WriteText(*s, sourceFile);
        if (sourceFile.empty()) {
            if (BodyStillInHistory(doc)) {
                // The same bytes, written when the document was recorded.
                FindBtn* button = FindButton(uint16_t(doc.historyButton));
                button->history.CopyText(doc.historyOffset, doc.historyLength, *s);
            } else {
                WriteBody(*s, doc);
            }
            body = true;
        }
    } else if (!number && !(flags & kVisited)) {
        WriteBody(*s, doc);
        WriteU32(*s, doc.Number());
        body = true;
    }
    if (editMode && !body) WriteBody(*s, doc);

    WriteU16(*s, uint16_t(targetFormat));
    WriteText(*s, targetFile);
    WriteU16(*s, doc.openerWord);
    WriteU16(*s, uint16_t(doc.ContextKey()));
    WriteVariables(*s, form);

    for (int i = 0; i < count; i++) {
        auto* pane = made && size_t(i) < items.size() ? dynamic_cast<SaveChildDoc*>(items[size_t(i)]) : nullptr;
        if (!pane) continue;
        const uint32_t at = s->Size();
        WriteU32(*s, 0);
        WriteU16(*s, uint16_t(i));
        pane->SaveChildState(*s);
        const uint32_t length = s->Size() - at;
        s->Seek(at);
        // The text inserts: the placeholder goes before the length.
        s->Erase(length - 6 <= 2 ? length : 4);
        if (length - 6 > 2) WriteU32(*s, length);
        s->Seek(s->Size());
    }
    WriteU32(*s, 0);
}

void DocWindow::SaveState(Stream& s) {
    SavePlacement(s);
    VirtualText record;
    WriteState(&record, form.get());
    if (const uint32_t n = record.Size()) {
        std::vector<uint8_t> bytes(n);
        record.Seek(0);
        record.Read(bytes.data(), n, MustFill::Yes);
        s.Write(bytes.data(), n);
    }
    WriteU32(s, history.Size());
    if (const uint32_t n = history.Size()) {
        std::vector<uint8_t> bytes(n);
        history.Seek(0);
        history.Read(bytes.data(), n, MustFill::Yes);
        s.Write(bytes.data(), n);
    }
}

// ---- Reading ----

int DocWindow::ReadState(Stream* s) {
    // 1: the record.
    ReadSplitState(*s);
    const int edit = ReadU16(*s);
    const int changed = ReadU16(*s);
    flags = uint32_t(int32_t(int16_t(ReadU16(*s))));
    const uint32_t number = ReadU32(*s);
    const uint16_t area = ReadU16(*s);
    const uint16_t historyButton = ReadU16(*s);
    const uint32_t historyId = ReadU32(*s);
    const uint32_t historyOffset = ReadU32(*s);
    const uint32_t historyLength = ReadU32(*s);
    const uint16_t searchChanged = ReadU16(*s);
    auto card = std::make_unique<Template>();
    card->ReadFrom(*s);
    if (!card->FieldCount()) card.reset();

    // 2: the form document.
    SharedDoc* formDocument = ReadFormDocument(*s);

    // 3: the document.
    std::unique_ptr<ScreenDoc> doc;
    std::string fileName;
    bool body = false;
    const bool bound = flags & kFileBound;
    if (bound) {
        sourceFormat = ReadU16(*s);
        fileName = ReadText(*s);
        if (!fileName.empty()) {
            if (edit) {
                doc = ReadBody(*s);
                body = true;
            } else if (OutsideFileLoader load = CurrentOutsideFileLoader()) {
                // Read again quietly: a file gone since leaves the window out.
                uint32_t type = sourceFormat;
                try {
                    doc.reset(load(fileName.c_str(), type, 0, 0, 0));
                } catch (const Error&) {
                    // A file gone since leaves the window out of the restored desktop.
                }
            }
        }
    }
    if (!doc && number && !edit && !(bound && fileName.empty())) {
        doc = std::make_unique<ScreenDoc>(AppDataBase());
        if (card) doc->SetQuery(new Template(*card));
        try {
            ReadDocYield yield;
            doc->Read(number, &yield);
        } catch (const Error&) {
            if (formDocument) formDocument->Release();
            return 0;
        }
        if (auto record = GetUserMaterialHooks().recordVisit) record(doc->Number(), doc->Area());
    } else if (!doc) {
        if ((flags & kVisited) && !(bound && !fileName.empty()))
            if (auto make = GetUserMaterialHooks().makeVisitedDoc) doc.reset(make());
        if (!(bound && !fileName.empty()) && !(flags & kVisited)) {
            doc = ReadBody(*s);
            body = true;
            uint32_t own = number;
            if (!number && !bound) own = ReadU32(*s);
            if (own) {
                doc->SetOwnNumberField(own);
                doc->SetNumber(own);
            }
        }
        if (edit && !body) {
            doc = ReadBody(*s);
            body = true;
        }
    }
    if (!fileName.empty() && !doc) flags &= ~kFileBound;
    if (!doc) {
        if (restoring) {
            if (formDocument) formDocument->Release();
            return 1;
        }
        doc = std::make_unique<ScreenDoc>(AppDataBase());
        doc->SetArea(area);
        flags &= ~kFileBound;
        fileName.clear();
    }
    if (card && !doc->Query()) doc->SetQuery(card.release());
    if (formDocument) {
        if (doc->shared) doc->shared->Release();
        doc->shared = formDocument;
    }

    // 4: the search history (entered again once the document is shown).
    if (historyId) {
        doc->historyButton = historyButton;
        doc->historyId = historyId;
        doc->historyOffset = historyOffset;
        doc->historyLength = historyLength;
    }
    doc->searchChanged = searchChanged;

    // 5.
    targetFormat = ReadU16(*s);
    ReadText(*s);  // a restored window has no target file
    doc->openerWord = ReadU16(*s);
    const uint16_t contextKey = ReadU16(*s);

    // 6: the document already shown keeps its form; else the form runs.
    std::unique_ptr<VirtualText> variables = ReadVariables(*s);
    const bool same = screenDoc && screenDoc->Number() && screenDoc->Number() == doc->Number();
    bool taken = false;
    if (!same) {
        if (std::unique_ptr<WndForm> old = RunForm(doc.get(), variables.get())) {
            DropPalette();
            place.Clear();
            oldDocument = std::move(screenDoc);
            screenDoc = std::move(doc);
            DeletePanes();
            old.reset();
            screenDoc->MarkContextHits(int32_t(contextKey), 1);
            taken = true;
            if (historyId) RecordInSearchHistory(screenDoc.get(), historyButton, GetTitleText());
        }
    }

    // 7.
    if (taken) sourceFile = fileName;
    targetFile.clear();
    doc.reset();
    if (!screenDoc) return 1;

    // 8: the panes and their states.
    CreatePanes();
    for (;;) {
        const uint32_t at = s->Tell();
        const uint32_t length = ReadU32(*s);
        if (!length) break;
        // A record must hold its pane index and end inside the stream.
        if (length < 6 || length > s->Size() - at) ThrowError(kErrInternal, 0);
        const uint16_t index = ReadU16(*s);
        auto* pane = made && index < items.size() ? dynamic_cast<SaveChildDoc*>(items[index]) : nullptr;
        if (!pane) ThrowError(kErrInternal, 0);
        pane->LoadChildState(*s);
        s->Seek(at + length);
    }

    // 9, 10.
    UpdateIcon();
    if (edit) {
        SetEditMode(1, nullptr);
        if (changed)
            screenDoc->SetModified(1);
        else
            screenDoc->ResetModified();
    } else {
        screenDoc->ResetModified();
    }
    return 1;
}

// ---- Restoring ----

DocWindow::DocWindow(Stream* saved) : SplitWindow(nullptr, kSavedKind, *saved) {
    PaletteHandler::window = this;
    restoring = 1;
    loadArgument = 0;
    SetMode(kModeTop);
    try {
        ReadState(saved);
    } catch (...) {
        // A window whose saved state does not read back opens as new.
    }
    if (!screenDoc) return;
    restoring = 0;
    try {
        const uint32_t size = ReadU32(*saved);
        // A history longer than what is left of the record is not one.
        if (size && size <= saved->Size() - saved->Tell()) {
            std::vector<uint8_t> bytes(size);
            saved->Read(bytes.data(), size, MustFill::Yes);
            history.Write(bytes.data(), size);
        }
    } catch (const Error&) {
        // A history that does not read back starts empty.
    }
}
