// Finding text in a viewer: the search over its objects, the find
// dialog's and the repeat commands, and find as you type.
#include <algorithm>
#include <climits>
#include <cstring>

#include "SearchDlg.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "database/app/DataBaseYield.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/window.h"
#include "viewer/FindText.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"
#include "gui/CommandIds.h"

namespace {

// Thrown for a miss and recognised again in FindText's handler, which treats it more quietly than
// other errors.
constexpr int kErrNotFound = 1603;
constexpr int kMessageLimit = 220;  // longer strings are cut for the message
// 216 bytes and three dots make 219, so a cut string stays below the limit.
constexpr int kMessageCut = 216;
constexpr int kDialogTextLimit = 120;
constexpr int kStatusSearch = 9054;

// FindCommand takes everything from kCmdFontAttributes to kCmdStrikeout as a font command, so ids
// in that range must be known to FontAttrOfCommand.
enum : int {
    kCmdFindDialog = cmd::kFindText,
    kCmdFindNext = cmd::kFindNext,
    kCmdTypeAhead = cmd::kFindAsYouType,
    kCmdInsertHeading = cmd::kInsertArticle,
    kCmdFontAttributes = cmd::kFontAttributes,
    kCmdStrikeout = cmd::kStrikeout,
};

// Swaps in place. Callers pass a copy, so the live selection keeps the direction in which it was
// made.
void Ordered(SelectionEl& e) {
    if (ComparePlaces(e.startObject, e.startOffset, e.endObject, e.endOffset) > 0) {
        std::swap(e.startObject, e.endObject);
        std::swap(e.startOffset, e.endOffset);
    }
}

}  // namespace

// A return of 0 lets OnCommand carry on with the id; 1 ends the dispatch, also for a font command
// with nothing selected.
int Viewer::FindCommand(int id) {
    switch (id) {
    case kCmdFindDialog: OpenSearchDlg(); return 1;
    case kCmdFindNext: FindNext(); return 1;
    case kCmdTypeAhead: StartTypeAhead(); return 1;
    case kCmdInsertHeading:
        if (!IsEditMode(0)) return 0;
        InsertHeading();
        return 1;
    default: break;
    }
    if (id < kCmdFontAttributes || id > kCmdStrikeout) return 0;
    if (!IsEditMode(0)) return 0;
    if (SelectionIsEmpty()) return 1;
    if (id == kCmdFontAttributes) {
        FontAttributes(nullptr, 0);
        return 1;
    }
    const int kind = FontAttrOfCommand(id);
    FontRecord record;
    record.attributes = uint8_t(1 << (kind - 1));
    const int state = FontAttrState(&record, kind);
    // This makes the command a toggle. For bold the record holds 1; if every selected object
    // reports it as set, the record becomes 0 and the attribute is taken away. A mixed selection
    // is set throughout.
    if (state & 2) record.attributes = 0;
    FontAttributes(&record, kind);
    return 1;
}

// Searches from the selection, or from the visible part if there is none, object by object to the
// end of the document in the given direction, without wrapping round. Success selects the hit,
// scrolls to it, remembers text and flags for FindNext and returns 1 with the hit's vertical band.
// A miss leaves the selection as it was and returns 0.
int Viewer::FindText(char* text, int flags, int showErrors, int fromRangeStart, int repeat, DataBaseYield* yield,
                     int* bandTop, int* bandBottom) {
    try {
        const int n = ObjectCount();
        if (!n) ThrowError(kErrNotFound, 0, text);
        auto* language = const_cast<LanguageSpecificInfo*>(FindLanguage());
        const bool back = flags & kFindBackward;
        int index = 0, position = 0;
        // This local hides the member of the same name, the index of the current object, for the
        // rest of the function.
        SelectionEl* current = selection.Current();
        if (current && !IsOpen(*current) && current->startObject < n) {
            SelectionEl e = *current;
            Ordered(e);
            // Going forward, a plain search starts at the range's end and so gets past the last
            // hit, while fromRangeStart starts at its beginning and can match there again. Going
            // backward the two ends change places.
            const bool atEnd = fromRangeStart ? back : !back;
            index = atEnd ? e.endObject : e.startObject;
            position = int(atEnd ? e.endOffset : e.startOffset);
            // Only the start object was checked against the count; the end may lie beyond it.
            if (index >= n) index = n - 1, position = kEndPosition;
        } else if (!back) {
            index = std::clamp(topObject, 0, n - 1);
            if (ScreenObj* o = ObjectAt(index)) position = o->PositionAt(0, 0, 0, topLine);
        } else {
            index = std::clamp(lastVisible, 0, n - 1);
            int y = 0, first = 0;
            ScreenObj* o = ObjectAt(index);
            position = kEndPosition;
            if (o && VisiblePart(index, &y, &first)) {
                // Without a selection a backward search starts at the lowest visible pixel of the
                // last visible object. If that gives no position, the object's end is used.
                const int at = o->PositionAt(layoutWidth, std::max(0, clientHeight - y - 1), 0, first);
                if (at > 0) position = at;
            }
        }
        int hit = 0;
        if (ScreenObj* o = ObjectAt(index)) hit = o->Find(text, flags, &position, language, repeat, yield);
        while (!hit) {
            // Objects after the first are searched from their edge, so the repeat flag, which
            // matters only at the starting place, is passed as 0.
            index += back ? -1 : 1;
            if (index < 0 || index >= n) break;
            position = back ? kEndPosition : 0;
            if (ScreenObj* o = ObjectAt(index)) hit = o->Find(text, flags, &position, language, 0, yield);
        }
        if (!hit) {
            char shown[kFindPatternLimit + 8];
            // The message gets its own copy, so that shortening it leaves the caller's pattern
            // whole.
            std::snprintf(shown, sizeof shown, "%s", text);
            if (std::strlen(shown) > size_t(kMessageLimit)) std::strcpy(shown + kMessageCut, "...");
            ThrowError(kErrNotFound, 0, shown);
        }
        // Nothing before this point touches the selection. The object at this index cannot be null
        // either, since it has just reported the hit.
        CollapseSelection();
        ScreenObj* o = ObjectAt(index);
        int top = 0, bottom = 0;
        // A hit of 1 has no width, as the end computed below would equal the position. It is
        // treated as a link and made current instead of being selected.
        if (hit == 1) {
            selection.SetPoint(index, position, ViewerSelection::kModeExact, 0);
            SetCurrent(index);
            ScrollCurrentIntoView();
            int y = 0, h = 0, end = 0;
            o->LinkExtent(0, &y, &h, nullptr, &end);
            top = ObjectTop(o, 0) + y;
            bottom = ObjectTop(o, 0) + h;
        } else {
            // The hit is one more than the width: 4 at position 5 selects from 5 to 8.
            const int end = position + hit - 1;
            ViewerSelection old;
            old.Assign(selection);
            selection.SetPoint(index, position, ViewerSelection::kModeExact, 0);
            selection.SetActiveEnd(index, end, nullptr);
            selection.extending = 0;
            SetSelection(old);
            ScrollToRange(selection);
            top = ObjectTop(o, 0) + o->YOfPosition(position, 0, 0);
            bottom = ObjectTop(o, 0) + o->YOfPosition(end, 1, 0);
            if (IsEditMode(0)) {
                SetCurrent(index);
                o->SetCaret(end, 0);
            }
        }
        if (handle) {
            // Only the vertical coordinate is needed, for moving the find dialog off the hit.
            // Without a window the band stays in client coordinates.
            POINT p{0, 0};
            ClientToScreen(handle, &p);
            top += p.y;
            bottom += p.y;
        }
        if (bandTop) *bandTop = top;
        if (bandBottom) *bandBottom = bottom;
        if (find.last.text != text) find.last.text = text;
        // The flags are kept as given, so FindNext after typing also repeats the type-ahead flag.
        find.last.flags = flags;
        RefreshStatus();
        return 1;
    } catch (const Error& error) {
        // A miss only beeps unless the caller wants errors shown; any other error is shown in
        // either case.
        if (error.Code() == kErrNotFound && !showErrors) MessageBeep(MB_ICONWARNING);
        else Shell().ShowError(error);
        return 0;
    }
}

void Viewer::OpenSearchDlg() {
    if (ModalDialog()) return;
    SearchDlg* dialog = ShowSearchDialog();
    if (SelectionIsEmpty()) return;
    SelectionEl e = *selection.Current();
    Ordered(e);
    ScreenObj* o = ObjectAt(e.startObject);
    if (!o) return;
    VirtualText plain;
    // A selection over several objects gives the dialog only the part in its first object, up to
    // that object's end.
    const int to = e.endObject == e.startObject ? int(e.endOffset) : kEndPosition;
    o->WriteText(plain, int(e.startOffset), to, 0);
    std::vector<char> bytes(plain.Size());
    plain.Seek(0);
    if (!bytes.empty()) plain.Read(bytes.data(), uint32_t(bytes.size()));
    // The bytes have no terminating zero, so their length goes along. The result, limited by
    // kDialogTextLimit, belongs to this function and is released after the dialog has been given
    // it.
    char* copy = CopyBookmarkText(bytes.data(), int(bytes.size()), kDialogTextLimit);
    dialog->SetText(copy);
    delete[] copy;
}

void Viewer::FindNext() {
    if (find.last.text.empty()) return;
    char text[kFindPatternLimit + 8];
    // FindText wants a writable buffer and may assign find.last.text, so it gets a copy.
    std::snprintf(text, sizeof text, "%s", find.last.text.c_str());
    int top = 0, bottom = 0;
    if (FindText(text, find.last.flags, 0, 0, 1, nullptr, &top, &bottom)) MoveFindDialogAway(top, bottom);
}

// ---- Find as you type ----

void Viewer::StartTypeAhead() {
    find.typeAheadOn = 1;
    find.last.flags = kFindIgnoreCase;
    // The typed text lives in the same string as the last search, so starting here also forgets
    // what FindNext would repeat.
    find.last.text.clear();
    find.last.found = 0;
    // Slot n keeps the view's place for a typed length of n.
    find.table.assign(ViewerFindState::kStates, TypeAheadSaved{});
    ShowTypeAheadStatus();
}

void Viewer::ShowTypeAheadStatus() {
    if (find.last.text.empty()) {
        Shell().SetStatusText(nullptr, 0, 1);
        return;
    }
    std::string line = LoadResString(kStatusSearch);
    // Blanks appear as underscores, which keeps one at the end of the text visible.
    for (char c : find.last.text) line += c == ' ' ? '_' : c;
    Shell().SetStatusText(line.c_str(), 0, 1);
    find.statusShown = 1;
}

// May be called at any time, also twice. It releases the table, so no slot may be used afterwards.
void Viewer::EndTypeAhead() {
    if (find.statusShown) {
        Shell().SetStatusText(nullptr, 0, 1);
        find.statusShown = 0;
    }
    if (find.typeAheadOn) {
        find.typeAheadOn = 0;
        Shell().SetStatusText(nullptr, 0, 1);
        find.table.clear();
        find.table.shrink_to_fit();
    }
}

namespace {

// The view's place, saved under the typed length.
void SaveTypeAheadState(Viewer& view, size_t length) {
    if (length >= view.find.table.size()) return;
    TypeAheadSaved& s = view.find.table[length];
    SelectionEl* e = view.selection.Current();
    // The selection counts only once something has been typed, when it is the last hit. Before
    // that the top visible line is saved, with start and end equal.
    if (e && !IsOpen(*e) && !view.find.last.text.empty()) {
        SelectionEl r = *e;
        Ordered(r);
        s.object = r.endObject;
        s.start = r.startOffset;
        s.end = r.endOffset;
    } else {
        s.object = uint32_t(std::max(0, view.topObject));
        ScreenObj* o = view.ObjectAt(view.topObject);
        s.start = s.end = o ? uint32_t(o->PositionAt(0, 0, 0, view.topLine)) : 0;
    }
    s.current = uint32_t(view.current);
    // The slot holds a place, but no confirmed hit until the caller says so.
    s.found = 0;
}

// Selects the saved range (no scrolling).
void SelectSaved(Viewer& view, const TypeAheadSaved& s) {
    ViewerSelection old;
    old.Assign(view.selection);
    view.selection.Clear();
    view.selection.SetPoint(int(s.object), int(s.start), ViewerSelection::kModeExact, 0);
    // Equal ends stand for a point, either a link or the top of the view, and get no active end.
    if (s.end != s.start) view.selection.SetActiveEnd(int(s.object), int(s.end), nullptr);
    view.selection.extending = 0;
    view.SetSelection(old);
}

int SearchTyped(Viewer& view, DataBaseYield* yield) {
    char text[kFindPatternLimit + 8];
    std::snprintf(text, sizeof text, "%s", view.find.last.text.c_str());
    int top = 0, bottom = 0;
    // Starts at the beginning of the present hit, so a longer text can match at the same place:
    // with "ab" selected at 5, typing "c" looks for "abc" from 5 on, not from behind the "b".
    const int hit = view.FindText(text, kFindIgnoreCase | kFindTypeAhead, 0, 1, 0, yield, &top, &bottom);
    if (hit) MoveFindDialogAway(top, bottom);
    return hit;
}

}  // namespace

// Characters from 32 up extend the text and search again, 8 (Backspace) shortens it and goes back
// to the saved place, and other codes are ignored.
void Viewer::FindAsYouType(int character) {
    if (!find.typeAheadOn) return;
    if (!ObjectCount()) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    std::string& typed = find.last.text;
    if (character >= 32) {
        if (typed.size() >= ViewerFindState::kTypedLimit) return;
        const size_t before = typed.size();
        // Must run before the character is added, since the place belongs to the shorter text.
        SaveTypeAheadState(*this, before);
        typed += char(character);
        ShowTypeAheadStatus();
        int hit = 0;
        try {
            WndYield yield;
            hit = SearchTyped(*this, &yield);
        } catch (const UserInterrupted&) {
            // An interrupted search keeps the character typed, but found still tells the length of
            // the last hit.
            return;
        }
        // Messages may be handled while the search yields, and EndTypeAhead may have emptied the
        // table used below.
        if (!find.typeAheadOn) return;
        if (hit) {
            find.last.found = int(typed.size());
            find.table[before].current = uint32_t(current);
            find.table[before].found = 1;
        } else {
            // Takes back what did not match. With "ab" found and "abx" missed, the x goes, slot 2
            // is saved anew and "ab" is searched again, which ends the loop. A first character
            // that misses leaves the text empty and stops without a search.
            while (typed.size() > size_t(find.last.found)) {
                typed.pop_back();
                if (typed.empty()) break;
                SaveTypeAheadState(*this, size_t(find.last.found));
                if (SearchTyped(*this, nullptr)) {
                    find.table[size_t(find.last.found)].current = uint32_t(current);
                    find.table[size_t(find.last.found)].found = 1;
                    break;
                }
            }
        }
        ShowTypeAheadStatus();
        return;
    }
    if (character != 8 || typed.empty()) return;
    typed.pop_back();
    find.last.found = int(typed.size());
    ShowTypeAheadStatus();
    if (typed.empty()) return;
    TypeAheadSaved& s = find.table[typed.size()];
    // A confirmed slot is put back without searching: a range is selected and scrolled to, a point
    // is made the current link again.
    if (s.found) {
        SetCurrent(int(s.current));
        SelectSaved(*this, s);
        if (s.start != s.end) {
            ScrollToRange(selection);
        } else if (ScreenObj* o = ObjectAt(int(s.current))) {
            o->SetCurrentLink(int(s.start));
            ScrollCurrentIntoView();
        }
        ShowTypeAheadStatus();
        return;
    }
    // An unconfirmed slot gives only a starting place. It has to be selected first, because
    // SearchTyped begins at the selection.
    SelectSaved(*this, s);
    SearchTyped(*this, nullptr);
    s.current = uint32_t(current);
    s.found = 1;
}
