// Saving a document window to a file: DocWindow::WriteTextRange over the selection or the whole text, RTF with a
// progress gauge, and DocSaveDlg with its scope and size estimate.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/CnvStream.h"
#include "core/Error.h"
#include "core/FileReplacing.h"
#include "core/File.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/documents/DocCaches.h"
#include "docmodel/RtfHooks.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/TextLine.h"
#include "docwindows/DocWindow.h"
#include "docwindows/SaveDocument.h"
#include "gui/MDIframe.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/files.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/window.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"
#include "viewer/ViewerSelection.h"

// Writes a window's document to a file as a document file, RTF or plain text, and reads a document
// file back. DocWindow::SaveToFile estimates sizes, runs DocSaveDlg, asks about replacing and disk
// space, then hands a writing callback to WriteFileReplacing. Window and dialog share a SaveScope
// record: the window fills in estimates and availability, the dialog puts the chosen scope back. A
// type's place in this zero-ended table, counted from 0, is also its format number and picks its
// three estimates, so the orders must stay in step.
const int kSaveFileTypes[4] = {30030, 30010, 30004, 0};

// Remembers the check box between dialogs: DocSaveDlg starts from it and SaveToFile updates it
// after a confirmed dialog.
uint32_t& SaveOemChoice() {
    static uint32_t choice = 0;
    return choice;
}

// Callers report the amount just written, while the gauge is given the running total, so the sum
// is kept here. A fresh SaveGaugeYield is needed for each save.
void SaveGaugeYield::Progress(uint32_t count, uint32_t, uint32_t) {
    passed += count;
    Shell().StepGauge(int(passed));
}

// ---- The estimate ----

namespace {
constexpr int32_t kTextNeedBytes = 5570, kTextNeedKBytes = 5571;
}  // namespace

// Zero gives no text. From 100000 on the figure is in whole KB, rounded down: 99999 is shown in
// bytes, 100000 as 97 KB.
std::string EstimateText(int32_t bytes) {
    if (bytes == 0) return {};
    char buffer[128];
    // The language library's wording, in bytes below 100000, else in KB.
    if (bytes < 100000)
        FormatResStringTo(kTextNeedBytes, buffer, sizeof buffer, long(bytes));
    else
        FormatResStringTo(kTextNeedKBytes, buffer, sizeof buffer, long(bytes / 1024));
    return buffer;
}

namespace {

// The three estimates (document file, RTF, text) of one object.
void AddObjectEstimate(DocObject* o, int64_t sums[3]) {
    // Scales the object's plain export size to each format by rough factors. A text object of 600
    // in style 1 adds 200, 3600 and 2402; in a style other than 1 and 2 its last share is 600 +
    // 100 + 2 = 702.
    const int64_t m = o->ExportSize(0);
    if (o->TypeCode() == kDocObjText) {
        const uint16_t style = static_cast<DocObjText*>(o)->Style();
        sums[0] += m / 3;
        sums[1] += 6 * m;
        sums[2] += (style == 1 ? 4 * m : style == 2 ? 3 * m : m + m / 6) + 2;
    } else if (o->TypeCode() == kDocObjList) {
        sums[0] += 6 * int64_t(o->PositionCount() - 1);
        sums[1] += 5 * m;
        sums[2] += m + m / 3;
    } else {
        sums[0] += m / 2;
        sums[1] += 5 * m;
        sums[2] += 2 * m;
    }
}

// Sums are kept in 64 bits and capped here, since the estimates in the record are 32-bit values.
int32_t Clamp(int64_t v) { return int32_t(std::min<int64_t>(v, 0x7FFFFFFF)); }

// A range of the active pane, in order and with open ends resolved.
struct PaneRange {
    // Both ends are object indexes with offsets inside those objects; endObject is included, and
    // an endOffset of 0xFFFFFFFF means up to that object's end.
    uint32_t startObject, endObject, startOffset, endOffset;
};

// A selection may have been made backwards; object and offset are swapped as pairs so each offset
// stays with its object. The open end is looked at after the swap.
PaneRange Ordered(SelectionEl e) {
    if (ComparePlaces(e.startObject, e.startOffset, e.endObject, e.endOffset) > 0) {
        std::swap(e.startObject, e.endObject);
        std::swap(e.startOffset, e.endOffset);
    }
    PaneRange r{e.startObject, e.endObject, e.startOffset, e.endOffset};
    if (e.endOffset == SelectionEl::kOpenOffset) r.endOffset = 0xFFFFFFFF;
    return r;
}

// Merges the viewer's selection into a separate sorted one, leaving the viewer's own as it is.
// Open and collapsed elements are left out, so an empty result means there is nothing to save as a
// selection.
std::vector<PaneRange> MergedSelection(Viewer* v) {
    std::vector<PaneRange> out;
    if (!v || v->SelectionIsEmpty()) return out;
    SortSelection sorted;
    sorted.Merge(*v->Selection());
    for (uint32_t i = 0; i < sorted.Count(); i++) {
        const SelectionEl& e = sorted[i];
        if (IsOpen(e) || IsCollapsed(e)) continue;
        out.push_back(Ordered(e));
    }
    return out;
}

// The part of one object a range covers, as a copy in scratch; null when
// the whole object is meant.
DocObject* PartOf(DocObject* o, uint32_t from, uint32_t to, SDocTextField& scratch) {
    // Offsets 0 and 1 both stand for the object's start. The object itself is returned when it is
    // wholly covered or has no screen face; null stands for an empty range, such as 5 to 5, which
    // WriteTextRange skips.
    const bool whole = from <= 1 && to == 0xFFFFFFFF;
    if (whole) return o;
    ScreenObj* face = ScreenFace(o);
    if (!face) return o;
    const int a = std::max(1, int(from));
    const int b = to == 0xFFFFFFFF ? kEndPosition : int(to);
    if (b != kEndPosition && b <= a) return nullptr;
    return face->CopyRange(a, b, &scratch, -1, 0);
}

struct WriteJob {
    DocWindow* window;
    uint32_t format;
    uint32_t scope;
    ScreenDoc* doc;
};

}  // namespace

int DocWindow::WriteTextRange(Stream& file, DataBaseYield* gauge, int pane, int first, uint32_t startObject,
                              uint32_t endObject, uint32_t startOffset, uint32_t endOffset) {
    Viewer* v = PaneViewer(pane);
    SDocTextField* field = v ? v->Field() : nullptr;
    // Only a pane without a text field gives 0; a range with nothing in it still gives 1. The
    // whole-document loop uses this to decide when the first pane has been written.
    if (!field) return 0;
    // The conversion follows the OEM bit of targetFormat, so SaveToFile must have set that member
    // before it writes.
    CnvStream out(file, (targetFormat & kOemFormat) ? 3 : 2);
    if (!first) out.Write("\r\n\r\n", 4);
    const uint32_t n = field->Count();
    if (startObject >= n) return 1;
    // Callers ask for a whole pane with an end of 0xFFFF, which is cut to the last object here. An
    // empty field has already returned above, so n - 1 cannot wrap.
    if (endObject >= n) {
        endObject = n - 1;
        endOffset = 0xFFFFFFFF;
    }
    // 0 means no wrapping: every paragraph keeps its own lines (other
    // objects, laid out in columns, keep the default width).
    const uint32_t width = SaveDocSettings().pageWidth;
    // Holds the partial copies made by PartOf, so it has to live as long as the loop that writes
    // them.
    SDocTextField scratch(0);
    for (uint32_t i = startObject; i <= endObject; i++) {
        // The offsets bind only the outer objects. For objects 2 to 4 with offsets 5 and 9, object
        // 2 goes from 5 to its end, 3 is written whole, and 4 runs from its start to 9.
        const uint32_t from = i == startObject ? startOffset : 0;
        const uint32_t to = i == endObject ? endOffset : 0xFFFFFFFF;
        DocObject* o = PartOf(field->ObjectAt(i), from, to, scratch);
        if (!o) continue;
        const bool paragraph = o->TypeCode() == kDocObjText;
        o->SaveAsText(out, 0, 0xFFFFFFFF, width ? width : paragraph ? TextLine::kNoWrap : SaveDocParam::kDefaultWidth,
                      gauge);
    }
    return 1;
}

namespace {

RtfProgress GaugeProgress(SaveGaugeYield& gauge) {
    RtfProgress progress;
    // A lambda without captures converts to the plain callback; the gauge travels through data and
    // must outlive the returned record.
    progress.step = [](void* data, uint32_t passed) { static_cast<SaveGaugeYield*>(data)->Progress(passed, 0, 0); };
    progress.data = &gauge;
    return progress;
}

// The whole document: its number, the form document's fields, the panes'
// text fields in pane order and every other field. A window without a form
// document still writes its own fields.
void WriteWholeRtf(DocWindow& w, Stream& file, SaveGaugeYield& gauge) {
    RtfDocWriter writer = CurrentRtfDocWriter();
    if (!writer || !w.screenDoc) return;
    std::vector<uint16_t> fields;
    for (int i = 0; i < w.count; i++)
        if (Viewer* v = w.PaneViewer(i); v && v->Field()) fields.push_back(v->Field()->FieldNumber());
    // The list of pane fields ends with 0, as no count is passed to the writer.
    fields.push_back(0);
    SharedDoc* formDoc = w.form ? w.form->FormDocument() : nullptr;
    const RtfProgress progress = GaugeProgress(gauge);
    writer(file, *w.screenDoc, formDoc ? formDoc->Get() : nullptr, fields.data(), AppDataBase(), nullptr, 1,
           &progress);
}

// Writes one pane's text; a null selection stands for the whole of it.
void WriteRtf(DocObjOwner& owner, Stream& file, const ViewerSelection* selection, SaveGaugeYield& gauge) {
    ScreenDocRtfWriter writer = CurrentScreenDocRtfWriter();
    if (!writer) return;
    const RtfProgress progress = GaugeProgress(gauge);
    writer(owner, file, selection, AppDataBase(), nullptr, 0, &progress);
}

}  // namespace

// Returns 1 once the file is written, and 0 when the user cancels or declines a question, when
// there is no target, or after an error has been shown. Scope 0 means all panes, 1 the active
// pane, 2 its selection. Without the dialog the scope stays 0 and the target of an earlier save is
// used again.
int DocWindow::SaveToFile(int askReplace, int showDialog) {
    if (!screenDoc) return 0;
    try {
        uint32_t scope = 0;
        Viewer* active = CurrentViewer();
        SaveScope record;
        // Estimates: three sums per type, over all panes and the active one.
        int64_t all[3] = {}, current[3] = {}, selected[3] = {};
        for (int i = 0; i < count; i++) {
            Viewer* v = PaneViewer(i);
            SDocTextField* field = v ? v->Field() : nullptr;
            if (!field) continue;
            int64_t sums[3] = {};
            for (uint32_t k = 0; k < field->Count(); k++) AddObjectEstimate(field->ObjectAt(k), sums);
            for (int t = 0; t < 3; t++) all[t] += sums[t];
            if (v == active)
                for (int t = 0; t < 3; t++) current[t] += sums[t];
        }
        const std::vector<PaneRange> ranges = MergedSelection(active);
        // Bit 2 offers the active pane and bit 1 its selection; EnableScope reads them to enable
        // the matching buttons.
        if (active) record.availability |= 2;
        if (!ranges.empty()) {
            record.availability |= 1;
            int64_t s = 0;
            const PaneRange& r = ranges.front();
            SDocTextField* field = active->Field();
            for (uint32_t k = r.startObject; field && k <= r.endObject && k < field->Count(); k++) {
                const int64_t m = field->ObjectAt(k)->ExportSize(0);
                // Takes off what lies before the start and behind the end. An object of size 100
                // selected from 10 to 60 counts 100 - 10 - 40 = 50. Only the first range enters
                // this estimate.
                int64_t part = m;
                if (k == r.startObject) part -= std::min<int64_t>(m, r.startOffset);
                if (k == r.endObject && r.endOffset != 0xFFFFFFFF) part -= std::max<int64_t>(0, m - r.endOffset);
                s += std::max<int64_t>(0, part);
            }
            selected[1] = 5 * s;
            selected[2] = s;
        }
        // A document file always holds the whole document, so its three scopes share one figure.
        for (int k = 0; k < 3; k++) record.estimates[k] = Clamp(all[0] + 4);
        record.estimates[3] = Clamp(all[1]);
        record.estimates[4] = Clamp(current[1]);
        record.estimates[5] = Clamp(selected[1]);
        record.estimates[6] = Clamp(all[2]);
        record.estimates[7] = Clamp(current[2]);
        record.estimates[8] = Clamp(selected[2]);

        if (showDialog) {
            char name[ComDlgOpen::kMaxPath + 1] = "";
            uint32_t format = 0;
            // Proposes the previous target, or else the file the document came from, with that
            // file's format. The OEM bit is stripped because the check box carries it separately.
            if (!targetFile.empty()) {
                std::snprintf(name, sizeof name, "%s", targetFile.c_str());
                format = targetFormat & ~kOemFormat;
            } else if (!sourceFile.empty()) {
                std::snprintf(name, sizeof name, "%s", sourceFile.c_str());
                format = sourceFormat & ~kOemFormat;
            }
            DocSaveDlg dialog(name, &record, format < 3 ? int(format) + 1 : 1);
            const int type = dialog.Run();
            // Cancelling leaves here, before the settings or the target are changed.
            if (!type) return 0;
            SaveDocSettings().pageWidth = uint16_t(std::clamp(dialog.width.value, 0, 512));
            SaveOemChoice() = uint32_t(dialog.checkState);
            scope = record.scope;
            // If no scope was picked, a document file takes the whole document and the other types
            // the active pane.
            if (scope == SaveScope::kScopeUnset) scope = type == 1 ? 0 : 1;
            targetFile = name;
            // Dialog types count from 1 and formats from 0: type 3 is stored as format 2.
            targetFormat = uint32_t(type - 1) | (SaveOemChoice() ? uint32_t(kOemFormat) : 0u);
            if (MDIframe* frame = Shell().MainWindow(); frame && frame->handle) UpdateWindow(frame->handle);
        }
        if (targetFile.empty()) return 0;
        const uint32_t format = targetFormat & ~kOemFormat;
        if (format == kFormatDocFile && !FontAttrsEnabled() && HasFontAttributes(*screenDoc) &&
            !AskMessage(kMsgKeepFontAttrs, 0))
            ThrowError(kMsgFontAttrsCanceled);
        if (askReplace && GetFileAttributesA(targetFile.c_str()) != INVALID_FILE_ATTRIBUTES &&
            !AskMessage(kMsgReplaceFile, 0, targetFile.c_str()))
            return 0;
        // Free space of the target's folder against the estimate.
        {
            // Three entries per format, one for each scope: format 2 with scope 1 reads entry 7.
            // The limits keep the index within the nine entries.
            const int32_t need = record.estimates[3 * int(std::min<uint32_t>(format, 2)) + int(std::min<uint32_t>(scope, 2))];
            std::string folder = targetFile;
            const size_t slash = folder.find_last_of("\\/");
            // The last slash is kept, so "docs\a.txt" gives "docs\"; a bare file name means the
            // current folder.
            folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
            DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
            // Widening the first factor makes the whole product 64-bit; in 32 bits it would wrap
            // on large disks. A failed query asks nothing, and the user may go on despite a
            // shortage.
            if (GetDiskFreeSpaceA(folder.c_str(), &spc, &bps, &freeClusters, &total) &&
                uint64_t(spc) * bps * freeClusters < uint64_t(std::max(need, 0)) && !AskMessage(kMsgNoDiskSpace, 0))
                return 0;
        }
        // Saving over the source file, compared without regard to case, changes what that file now
        // holds, so its recorded format follows.
        if (strcasecmp(sourceFile.c_str(), targetFile.c_str()) == 0 && !sourceFile.empty()) sourceFormat = targetFormat;

        BusyCursor wait;
        const std::vector<PaneRange> chosen = scope == 2 ? ranges : std::vector<PaneRange>{};
        int activePane = -1;
        for (int i = 0; i < count; i++)
            if (PaneViewer(i) == active) activePane = i;
        // Progress total: the export sizes of what is written.
        int64_t progressTotal = 0;
        for (int i = 0; i < count; i++) {
            Viewer* v = PaneViewer(i);
            SDocTextField* field = v ? v->Field() : nullptr;
            if (!field || (scope != 0 && v != active)) continue;
            for (uint32_t k = 0; k < field->Count(); k++) progressTotal += field->ObjectAt(k)->ExportSize(int(format));
        }
        const char* bare = targetFile.c_str();
        // Cuts the folder at the last slash of each kind, so a path mixing both also ends up as
        // the bare name.
        if (const char* s = std::strrchr(bare, '/')) bare = s + 1;
        if (const char* s = std::strrchr(bare, '\\')) bare = s + 1;

        bool written = false;
        // The callbacks take a plain function and one pointer, so everything they need is gathered
        // here. The job stays on this stack frame until writing is done.
        struct Job {
            DocWindow* w;
            uint32_t format, scope;
            int activePane;
            Viewer* active;
            const std::vector<PaneRange>* ranges;
            SaveGaugeYield gauge;
        } job{this, format, scope, activePane, active, &chosen, {}};
        if (format == kFormatDocFile) {
            auto writeDoc = [](Stream& file, void* data) {
                WriteDocumentFile(file, *static_cast<Job*>(data)->w->screenDoc);
            };
            try {
                WriteFileReplacing(targetFile.c_str(), writeDoc, &job);
            } catch (const Error& e) {
                // Mirrors the database save: an out-of-date text object is refreshed and the whole
                // file written once more; a second failure is shown by the outer catch.
                if (e.Code() != kMsgTextObjectOutOfDate) throw;
                RefreshTextObjects(*screenDoc, e.Argument());
                WriteFileReplacing(targetFile.c_str(), writeDoc, &job);
            }
            written = true;
        } else {
            Shell().StartGauge(FormatResString(kStrSavingFile, bare), 0, int(std::min<int64_t>(progressTotal, 0x7FFFFFFF)));
            // Takes the gauge down on an exception as well as on the normal way out.
            struct GaugeEnd {
                ~GaugeEnd() { Shell().EndGauge(); }
            } gaugeEnd;
            auto writeBody = [](Stream& file, void* data) {
                auto* j = static_cast<Job*>(data);
                DocWindow& w = *j->w;
                if (j->format == kFormatText) {
                    if (j->scope == 0) {
                        int first = 1;
                        for (int i = 0; i < w.count; i++)
                            if (w.WriteTextRange(file, &j->gauge, i, first, 0, 0xFFFF, 0, 0xFFFFFFFF)) first = 0;
                    } else if (j->scope == 1) {
                        // The first flag is 1 for a single pane and for each selected range, so
                        // neither is preceded by the blank lines that separate panes.
                        if (j->activePane >= 0) w.WriteTextRange(file, &j->gauge, j->activePane, 1, 0, 0xFFFF, 0, 0xFFFFFFFF);
                    } else {
                        for (const PaneRange& r : *j->ranges)
                            w.WriteTextRange(file, &j->gauge, j->activePane, 1, r.startObject, r.endObject,
                                             r.startOffset, r.endOffset);
                    }
                    return;
                }
                if (j->scope == 0) {
                    WriteWholeRtf(w, file, j->gauge);
                } else if (j->active && j->active->Field()) {
                    WriteRtf(*j->active->Field(), file, j->scope == 2 ? j->active->Selection() : nullptr, j->gauge);
                }
            };
            WriteFileReplacing(targetFile.c_str(), writeBody, &job);
            written = true;
        }
        // Only a whole document leaves the bound file unchanged: "Current
        // text" of a window with more panes leaves the others' edits marked.
        if (written && (flags & kFileBound) && (format == kFormatDocFile || (format == kFormatText && (scope == 0 || (scope == 1 && count <= 1))))) {
            // An RTF save does not come here in any scope, so the document stays marked as
            // modified after one.
            screenDoc->ResetModified();
            SetTitle();
        }
        return 1;
    } catch (const Error& e) {
        Shell().ShowError(e);
        return 0;
    }
}

// ---- Reading a document file back ----

void WriteDocumentFile(Stream& file, Doc& doc) {
    // The header is the signature and the document number, 4 bytes each with the low byte first,
    // whatever the machine's own order: number 258 is written as 2, 1, 0, 0. ReadDocumentFile
    // expects just this layout.
    const uint32_t head[2] = {kDocFileSignature, doc.Number()};
    uint8_t bytes[8];
    for (int i = 0; i < 2; i++)
        for (int b = 0; b < 4; b++) bytes[4 * i + b] = uint8_t(head[i] >> (8 * b));
    file.Write(bytes, 8);
    // The area goes with the fields: a document read back finds its form.
    doc.Write(file, nullptr);
}

void ReadDocumentFile(Stream& file, Doc& doc) {
    uint8_t head[8];
    file.Seek(0);
    file.Read(head, 8);
    auto u32 = [&](int at) {
        return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16 |
               uint32_t(head[at + 3]) << 24;
    };
    // Checked before Clear, so a file of another kind leaves the document as it was.
    if (u32(0) != kDocFileSignature) ThrowError(kErrInternal, 0);
    doc.Clear();
    doc.ReadAndAttach(file, ReadScope::kAllFields);
    // After the read, so that a stored own-number field is not doubled; the
    // document belongs to no volume.
    doc.SetOwnNumberField(u32(4));
    doc.AttachFields(0);
}

// ---- The save-file dialog ----

DocSaveDlg::DocSaveDlg(char* name, SaveScope* scope, int typeIndex)
    : ComDlgSave(name, kSaveFileTypes, nullptr, kTemplate), scope(scope) {
    // The parameter hides the member of the same name, hence this->.
    this->typeIndex = typeIndex;
    checkShown = 1;
    checkState = int(SaveOemChoice());
}

LRESULT DocSaveDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == kAllId || id == kCurrentId || id == kSelectionId) {
            // The record has to take over the clicked button first, because ShowEstimate picks its
            // figure from the record.
            ReadScope();
            ShowEstimate();
        }
    }
    return ComDlgSave::HandleMessage(msg, wParam, lParam);
}

void DocSaveDlg::OnCreate() {
    ComDlgSave::OnCreate();
    // The same upper limit as SaveToFile applies when it takes the width over.
    width.maximum = 512;
    if (width.handle) width.SetValue(SaveDocSettings().pageWidth);
    ShowEstimate();
}

void DocSaveDlg::SelectFilter(int index) {
    ComDlgSave::SelectFilter(index);
    OnTypeChange(index);
}

void DocSaveDlg::OnTypeChange(int index) {
    // Nothing can be adjusted before the window exists; OnCreate shows the first estimate.
    if (!handle) return;
    switch (TypeId(index)) {
    case 30004:
        EnableScope(1);
        ShowPageWidth(1);
        break;
    case 30010:
        EnableScope(1);
        // Comes after EnableScope, which restores the buttons from the record; the other way round
        // gives the same whole-document choice. Switching to this type thus drops an earlier pane
        // or selection choice.
        SetScope(0);
        ShowPageWidth(0);
        break;
    case 30030:
        // The scope is set to the whole document before the buttons are disabled, as
        // EnableScope(0) returns without touching the checks.
        SetScope(0);
        EnableScope(0);
        ShowPageWidth(0);
        break;
    default:
        EnableScope(1);
        ShowPageWidth(0);
        break;
    }
    ShowEstimate();
}

void DocSaveDlg::EnableScope(int enable) {
    EnableWindow(all.handle, enable ? TRUE : FALSE);
    EnableWindow(selection.handle, enable && (scope->availability & 1) ? TRUE : FALSE);
    EnableWindow(current.handle, enable && (scope->availability & 2) ? TRUE : FALSE);
    // From here the checks are restored from the record. With the scope still unset no button gets
    // checked, ReadScope leaves it unset, and SaveToFile later chooses by type.
    if (!enable) return;
    selection.SetCheck(scope->scope == 2);
    current.SetCheck(scope->scope == 1);
    all.SetCheck(scope->scope == 0);
    ReadScope();
    ShowEstimate();
}

void DocSaveDlg::SetScope(uint32_t value) {
    selection.SetCheck(value == 2);
    current.SetCheck(value == 1);
    all.SetCheck(value == 0);
    ReadScope();
}

// Copies the checked button into the record. With none checked the old value stays, which is how
// an unset scope survives.
void DocSaveDlg::ReadScope() {
    if (selection.GetCheck()) scope->scope = 2;
    else if (current.GetCheck()) scope->scope = 1;
    else if (all.GetCheck()) scope->scope = 0;
}

void DocSaveDlg::ShowPageWidth(int show) {
    ShowWindow(width.handle, show ? SW_SHOW : SW_HIDE);
    // The caption stays the system's static, which draws its mnemonic.
    ShowWindow(GetDlgItem(handle, kWidthLabelId), show ? SW_SHOW : SW_HIDE);
}

void DocSaveDlg::ShowEstimate() {
    if (!estimate.handle) return;
    // Types count from 1, so type 3 with scope 1 reads entry 3 * 2 + 1 = 7, the same layout
    // SaveToFile fills. An unset scope is shown as the whole document.
    const int type = std::clamp(typeIndex, 1, 3) - 1;
    const uint32_t s = scope->scope == SaveScope::kScopeUnset ? 0 : std::min<uint32_t>(scope->scope, 2);
    const int32_t value = scope->estimates[3 * type + int(s)];
    // A zero estimate hides the line; the next figure that is not zero brings it back.
    if (!value) {
        ShowWindow(estimate.handle, SW_HIDE);
        return;
    }
    estimate.SetText(EstimateText(value).c_str());
    ShowWindow(estimate.handle, SW_SHOW);
}
