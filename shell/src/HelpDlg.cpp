// The help viewer: a resizable window with a toolbar over one viewer of a
// topic's text, going back through the help history.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "database/app/AppDataBase.h"
#include "database/DataBaseErrors.h"
#include "database/app/SearchHooks.h"
#include "database/fields/FieldTypes.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "gui/SavedRect.h"
#include "gui/ShellServices.h"
#include "gui/SplitWindow.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "shell/Help.h"
#include "shell/History.h"
#include "shell/MainWindow.h"
#include "viewer/ContextHits.h"
#include "viewer/LinkTarget.h"
#include "viewer/PrintParts.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerSelection.h"
#include "gui/CommandIds.h"

namespace helpdlg {

// Shows one help document at a time in a Viewer and keeps the topics left behind as entries in the
// shared HelpHistory stream. ShowDocument pushes the current topic with PushHistory and then swaps
// in the new one with SetDocument; GoBack finds an earlier entry, and ShowFromHistory rebuilds its
// document through ReadHelpEntry and cuts the entry off. PushHistory and ReadHelpEntry must
// therefore agree on the order of the fields. Links, toolbar commands and the search dialog all
// lead into these same steps.
constexpr uint16_t kAnyTemplateArea = 0xFFFF;
constexpr DWORD kHelpStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;

// Set for the lifetime of a HelpDlg object; the functions that open help check it through
// HelpViewerOpen so as not to start a second viewer.
int gViewerOpen = 0;

// The entry at start copied out without its head and trailer, so that
// reading it can't pass the entry; null when its lengths don't fit.
std::unique_ptr<VirtualText> EntryBody(VirtualText& history, uint32_t start) {
    const uint32_t size = history.Size();
    // The first test must come first: it keeps the unsigned size - start from wrapping.
    if (start >= size || size - start < HistoryEntry::kMinSize) return nullptr;
    history.Seek(start);
    const uint32_t length = ReadU32(history);
    const uint32_t title = ReadU16(history);
    // The stored length covers the whole entry, from its own first byte to the end of the trailer,
    // so it must hold at least the fixed parts and the title and must not run past the stream.
    if (length < HistoryEntry::kMinSize + title || length > size - start) return nullptr;
    const uint32_t n = length - HistoryEntry::kMinSize - title;
    auto body = std::make_unique<VirtualText>();
    if (n) {
        std::vector<uint8_t> bytes(n);
        history.Seek(start + HistoryEntry::kLabelAt + title);
        history.Read(bytes.data(), n, MustFill::Yes);
        body->Write(bytes.data(), n);
    }
    // Callers read the body from its beginning, so the position left by Write is rewound.
    body->Seek(0);
    return body;
}

std::string DocumentName(ScreenDoc* doc) {
    const char* name = doc ? doc->GetNameText(0) : nullptr;
    return name ? name : "";
}

}  // namespace helpdlg
using namespace helpdlg;

int HelpViewerOpen() { return gViewerOpen; }

// Only stores the document, which the dialog now owns; the viewer needs a parent window, so
// OnCreate builds it. A null document asks OnCreate to reopen the latest history entry.
HelpDlg::HelpDlg(ScreenDoc* doc) : Dialog(0), document(doc) {
    gViewerOpen = 1;
    style = kHelpStyle;
    PaletteHandler::window = this;
    static ResourceCell helpIcon{nullptr, kIcon};
    icon = LoadIconCached(helpIcon);
    auto* bar = new ToolBarDef(this);
    bar->items = {kCmdPrint, kToolSeparator, kCmdBack, kToolSeparator, kCmdSearch, kCmdResults};
}

HelpDlg::~HelpDlg() {
    // The qualified call passes over HelpDlg's own DestroyWindow, so destruction adds no history
    // entry. The viewer goes before the document because it works on that document and its field.
    Dialog::DestroyWindow();
    delete viewer;
    viewer = nullptr;
    ClearToolbars();
    document.reset();
    gViewerOpen = 0;
}

// Adds a picture's colours to those already gathered for the topic, and returns 0 when there is
// nothing to add. The palette member is only a handle taken from colours, so code that resets
// colours must clear it as well.
int HelpDlg::MergePalette(HPALETTE picture) {
    const UINT count = picture ? GetPaletteEntries(picture, 0, 0, nullptr) : 0;
    if (!count) return 0;
    Palette more(static_cast<int>(count));
    GetPaletteEntries(picture, 0, count, more.entries.data());
    if (!colours) colours = std::make_unique<Palette>(more);
    else colours->Merge(more);
    palette = colours->GetHandle();
    return 1;
}

void HelpDlg::OnCreate() {
    Dialog::OnCreate();
    const RECT& r = TheHelpDlgState().rect;
    // An empty saved rectangle, as before any position has been recorded, leaves the window where
    // it was created.
    if (r.right > r.left && r.bottom > r.top)
        MoveWindow(handle, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    Layout();
    if (!document) {
        const uint32_t last = HelpEntryBefore(HelpHistory(), HelpHistory().Size());
        // HelpEntryBefore returns the position it was given when no entry lies before it, so
        // equality with the size means there is nothing to reopen.
        if (last != HelpHistory().Size()) ShowFromHistory(last);
        return;
    }
    // The pointer is moved out first because SetDocument takes ownership and assigns the document
    // member itself; otherwise two owners would hold the same object.
    std::unique_ptr<ScreenDoc> shown = std::move(document);
    SetDocument(shown.release(), nullptr);
}

void HelpDlg::Layout() {
    if (!handle) return;
    RECT c;
    GetClientRect(handle, &c);
    ToolBarOwner::Layout(c);
    if (viewer) {
        viewer->MoveChild(c);
        // Focus resting on the frame is passed on to the viewer, which also finishes the detour
        // SetDocument makes through the frame.
        if (GetFocus() == handle) viewer->SetFocus();
    }
}

void HelpDlg::UpdateTitle() {
    if (!handle) return;
    const std::string name = DocumentName(document.get());
    if (name.empty()) {
        SetWindowTextA(handle, "");
        return;
    }
    char text[512];
    FormatResStringTo(kTitleFormat, text, sizeof text, name.c_str());
    SetWindowTextA(handle, text);
}

// Takes ownership of doc and replaces viewer, palette and document together; a null doc leaves the
// window empty. It does not touch the history, so a caller that wants the old topic kept must push
// it first.
void HelpDlg::SetDocument(ScreenDoc* doc, const WordAnchor* where) {
    std::unique_ptr<ScreenDoc> next(doc);
    // Moves the focus to the frame before the viewer holding it is deleted, so it doesn't sit on a
    // window being destroyed.
    if (handle) ::SetFocus(handle);
    // The old viewer must go before the assignment to document below frees what it displays.
    delete viewer;
    viewer = nullptr;
    palette = nullptr;
    colours.reset();
    document = std::move(next);
    place.Assign(where);
    if (!document) return;
    auto* field = dynamic_cast<SDocTextField*>(document->GetTextField(kHelpTextField, 1));
    if (!field) ThrowError(600, kHelpTextField);
    viewer = new Viewer(this, document.get(), field, SysColorBrush(COLOR_INFOBK).handle);
    // The jump is made only if the anchor exists in this field; otherwise the topic shows from its
    // start. The viewer gets the address of the place member, not of the caller's anchor, which
    // may be a local.
    if (where && !where->IsEmpty() && field->FindAnchor(*where))
        viewer->Notify(kRequestGoToPlace, intptr_t(&place), 0);
    Layout();
    if (viewer->handle) {
        ShowWindow(viewer->handle, SW_SHOW);
        viewer->SetFocus();
    }
    UpdateTitle();
}

void HelpDlg::ShowDocument(ScreenDoc* doc, const WordAnchor* where) {
    std::unique_ptr<ScreenDoc> next(doc);
    PushHistory();
    SetDocument(next.release(), where);
}

// Appends the current topic in this order: title, number, query template, the fields if it has no
// number, opener word, context key and viewer state. ReadHelpEntry reads the same order, so a
// change here needs the matching change there.
void HelpDlg::PushHistory() {
    if (!document) return;
    palette = nullptr;
    colours.reset();
    VirtualText& history = HelpHistory();
    const uint32_t start = history.Size();
    try {
        char title[kHelpTitleMax + 8];
        const std::string name = DocumentName(document.get());
        ShortenText(name.empty() ? "???" : name.c_str(), title, kHelpTitleMax);
        BeginHistoryEntry(history, title);
        const uint32_t number = document->Number();
        WriteU32(history, number);
        // A template is written even without a query, so the reader can always expect one; a
        // template without fields is read back as no query.
        if (auto* card = dynamic_cast<Template*>(document->Query()))
            card->ToStream(history, 0);
        else
            Template(kAnyTemplateArea).ToStream(history, 0);
        // A document without a number can't be fetched from the database again, so its fields go
        // into the entry itself.
        if (!number) document->Fields::Write(history, nullptr);
        WriteU16(history, document->openerWord);
        WriteU32(history, uint32_t(document->ContextKey()));
        // The viewer state comes last because it is optional: ShowFromHistory recognises it by
        // bytes remaining in the body.
        if (viewer) viewer->SaveState(history);
        EndHistoryEntry(history, start);
    } catch (const Error&) {
        // No half entry stays behind.
        history.Seek(start);
        history.Erase(history.Size() - start);
        return;
    }
    TrimHelpHistory(history);
    // Makes CommandState count the context terms afresh.
    contextState = 0;
}

// Rebuilds the document of the entry at start; null means the entry's lengths don't fit, while
// failed reads throw. If rest is given, it receives the body positioned just after the context
// key, where the viewer state begins.
std::unique_ptr<ScreenDoc> ReadHelpEntry(VirtualText& history, uint32_t start, std::unique_ptr<VirtualText>* rest) {
    std::unique_ptr<VirtualText> body = EntryBody(history, start);
    if (!body) return nullptr;
    const uint32_t number = ReadU32(*body);
    auto card = std::make_unique<Template>();
    card->ReadFrom(*body);
    if (!card->FieldCount()) card.reset();
    auto doc = std::make_unique<ScreenDoc>(AppDataBase());
    if (number) {
        // Without a database no document can be read.
        if (!AppDataBase()) ThrowError(kErrRecordNotFound, int32_t(number));
        doc->Read(number, nullptr);
    } else {
        doc->Fields::Read(*body, ReadScope::kAllFields, nullptr);
        doc->AttachFields(0);
    }
    doc->openerWord = ReadU16(*body);
    const int32_t key = int32_t(ReadU32(*body));
    if (card) doc->SetQuery(card.release());
    doc->MarkContextHits(key, 1);
    if (rest) *rest = std::move(body);
    return doc;
}

// Shows the entry at start and removes it and everything after it from the history. The shown
// topic is thus not in the history until it is pushed again on leaving.
int HelpDlg::ShowFromHistory(uint32_t start) {
    VirtualText& history = HelpHistory();
    struct Cut {
        VirtualText& history;
        uint32_t at;
        // Runs on every way out, so an entry that can't be read is removed too and the next step
        // back doesn't meet it again.
        ~Cut() {
            if (at < history.Size()) {
                history.Seek(at);
                history.Erase(history.Size() - at);
            }
        }
    } cut{history, start};
    contextState = 0;
    std::unique_ptr<VirtualText> body;
    std::unique_ptr<ScreenDoc> doc = ReadHelpEntry(history, start, &body);
    if (!doc) return 0;
    SetDocument(doc.release(), nullptr);
    // The state can be loaded only now, since SetDocument has just created the viewer it applies
    // to.
    if (viewer && body->Tell() < body->Size()) {
        try {
            viewer->LoadState(*body);
        } catch (const Error&) {
            // The topic shows from its start.
        }
    }
    UpdateTitle();
    return 1;
}

// Walks back entry by entry and does nothing if there are fewer than steps. With entries at 0, 40
// and 90 in a stream of 150 bytes, two steps go from 150 to 90 to 40; the entry at 40 is shown and
// bytes 40 to 149 are cut.
void HelpDlg::GoBack(int steps) {
    VirtualText& history = HelpHistory();
    uint32_t at = history.Size();
    for (int i = 0; i < steps; ++i) {
        const uint32_t before = HelpEntryBefore(history, at);
        if (before == at) return;
        at = before;
    }
    try {
        ShowFromHistory(at);
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

void HelpDlg::OnLink(int sub) {
    (void)sub;
    LinkTarget& t = TheLinkTarget();
    // Takes the query out of the shared link target, so it is freed on every path and can't be
    // used twice.
    std::unique_ptr<TavrixFields> query(std::exchange(t.query, nullptr));
    WordAnchor target;
    std::memcpy(target.hashes, t.place, sizeof target.hashes);
    struct Busy {
        // Clears the shared busy mark on every exit, exceptions included.
        ~Busy() { TheLinkTarget().busy = 0; }
    } busy;
    // A link within the shown document only moves the viewer, with no reload. Documents numbered 0
    // never count as the same one.
    if (document && document->Number() && t.document == document->Number()) {
        PushHistory();
        if (viewer && viewer->Field() && viewer->Field()->FindAnchor(target)) {
            place = target;
            viewer->Notify(kRequestDropContextMarks, 0, 0);
            viewer->Notify(kRequestGoToPlace, intptr_t(&place), 0);
            Layout();
            viewer->SetFocus();
        }
        return;
    }
    try {
        BusyCursor wait;
        if (!AppDataBase()) ThrowError(kErrRecordNotFound, int32_t(t.document));
        auto doc = std::make_unique<ScreenDoc>(AppDataBase());
        doc->Read(t.document, nullptr);
        if (query) doc->SetQuery(query.release());
        doc->openerWord = uint16_t(t.openingFlags);
        doc->MarkContextHits(int32_t(t.contextKey), 1);
        ShowDocument(doc.release(), &target);
    } catch (const Error& e) {
        // A link whose document doesn't exist is passed over silently; other errors are shown.
        if (e.Code() != kErrRecordNotFound) Shell().ShowError(e);
    }
}

void HelpDlg::ToggleContextCondition(uint32_t id) {
    if (!document) return;
    ToggleContextTerm(document->ContextKey(), int32_t(id));
    if (viewer) viewer->RefreshContextHits();
}

LRESULT HelpDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Saved before the base class handles the close, while the viewer and its state still exist.
    case WM_CLOSE: PushOnClose(); break;
    case WM_MOVE:
    case WM_SIZE:
        // A minimised window is left out, since its rectangle would replace the useful one that
        // OnCreate restores.
        if (handle && !IsIconic(handle)) GetWindowRect(handle, &TheHelpDlgState().rect);
        break;
    case WM_ERASEBKGND:
    case WM_SYSCOMMAND: return DefaultProc(msg, wParam, lParam);
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        // The window's own palette change is ignored; answering it by realizing again could go on
        // without end.
        if (msg == WM_PALETTECHANGED && HWND(wParam) == handle) return 0;
        if (Realize()) Invalidate(nullptr, 0);
        return 0;
    case WM_USER: {
        const int sub = int(wParam);
        if (sub == kCmdOpenLink || sub == kCmdOpenLinkNewWindow) {
            OnLink(sub);
            return 0;
        }
        if (sub == cmd::kGoBackRow) {
            // The row counts from 0, so row 0 is one step back.
            GoBack(int(lParam) + 1);
            return 0;
        }
        if (sub == cmd::kSearchResultsRow) {
            ToggleContextCondition(uint32_t(lParam));
            return 0;
        }
        break;
    }
    default: break;
    }
    return Dialog::HandleMessage(msg, wParam, lParam);
}

void HelpDlg::OnSetFocus() {
    if (viewer && viewer->handle) viewer->SetFocus();
}

void HelpDlg::OnResize() {
    Layout();
    if (handle) Invalidate(nullptr, 0);
}

void HelpDlg::Print() {
    PrintHooks& hooks = ThePrintHooks();
    if (!hooks.printParts || !document) return;
    const std::string name = DocumentName(document.get());
    const uint32_t selected = viewer && !viewer->SelectionIsEmpty() ? 1 : 0;
    PartPrn parts;
    parts.what = selected ? 2 : 1;
    parts.parts.push_back(PartPrint{1, selected ? 2u : 0u, selected, 0, name.c_str()});
    hooks.printParts(this, document.get(), parts, name.c_str(), 0);
}

void HelpDlg::Search() {
    std::unique_ptr<ScreenDoc> result;
    {
        // The inner block ends the search dialog before the result is shown in this window.
        HelpFindDlg find;
        find.Execute();
        result.reset(find.TakeResult());
    }
    if (result) ShowDocument(result.release(), nullptr);
}

// Cancelling steps back through the history, as the Back command does, and does not close the
// viewer.
void HelpDlg::OnCancel() { OnCommand(IDCANCEL); }

int HelpDlg::OnCommand(int id) {
    switch (id) {
    case IDCANCEL:
    case kCmdBack:
        if (HelpHistory().Size() >= 5) GoBack(1);
        return 1;
    case kCmdPrint: Print(); return 1;
    case kCmdResults:
        if (document && document->Query()) {
            // A zero answer means there is no further hit to go to, which is told by a beep.
            if (viewer && viewer->Notify(kRequestNextContextHit, 1, 0))
                viewer->Notify(kRequestShowContextHit, 0, 0);
            else
                MessageBeep(0);
        }
        return 1;
    case kCmdContext:
        if (TheToolBars()) TheToolBars()->ActivateControl(kCmdResults, this);
        return 1;
    case kCmdSearch: Search(); return 1;
    case kCmdHistory:
        if (TheToolBars()) TheToolBars()->ActivateControl(kCmdBack, this);
        return 1;
    case kCmdFind:
    case kCmdFindNext: return 1;
    default: break;
    }
    return Dialog::OnCommand(id);
}

// Bit 1 in state enables the command; the lambda returns 1 either way, meaning the query was
// answered.
int HelpDlg::CommandState(int id, int* state) {
    auto enable = [state](bool on) {
        if (on) *state |= 1;
        return 1;
    };
    switch (id) {
    case kCmdBack:
    case kCmdHistory: return enable(HelpHistory().Size() != 0);
    case kCmdPrint: {
        const ShellCommands& commands = GetShellCommands();
        return enable(ThePrintHooks().printParts && commands.noPrinter && !commands.noPrinter());
    }
    case kCmdResults: return enable(document && document->Query());
    case kCmdContext:
        // Caches the term count as 1 for more than one term and 2 for fewer; 0 means not yet
        // counted. One term gives 2, so the command stays disabled.
        if (!contextState) contextState = GetContextTermCount(document.get()) > 1 ? 1 : 2;
        return enable(contextState == 1);
    case kCmdSearch: return enable(true);
    default: break;
    }
    return Dialog::CommandState(id, state);
}

// Hands out the viewer, document and history as plain pointers for the caller to use; the dialog
// keeps ownership of the first two.
intptr_t HelpDlg::Notify(int code, intptr_t a, intptr_t b) {
    switch (code) {
    case 25600: return intptr_t(viewer);
    // One pane: the print run finds the viewer as pane 0.
    case 25664: return viewer ? 1 : 0;
    case 25665: return a == 0 ? intptr_t(viewer) : 0;
    case 25666: return intptr_t(document.get());
    case 25667: return intptr_t(&HelpHistory());
    default: break;
    }
    return Dialog::Notify(code, a, b);
}

void HelpDlg::PushOnClose() {
    if (closed || !handle || !document) return;
    // Both WM_CLOSE and DestroyWindow come through here; the mark keeps the topic from being
    // pushed twice.
    closed = 1;
    TavrixField* keep = document->FindField(kDateFieldType, kHelpKeepField);
    if (!(keep && keep->GetValue() == 1)) PushHistory();
}

void HelpDlg::DestroyWindow() {
    PushOnClose();
    Dialog::DestroyWindow();
}
