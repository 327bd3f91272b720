// Headings, the contents and the viewer's heading commands.
#include "viewer/ScrObjHeader.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "database/fields/Fields.h"
#include "docmodel/DocTextField.h"
#include "gui/MenuCfg.h"
#include "gui/SysFont.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "viewer/EditUndo.h"
#include "viewer/FindText.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerFontMetrics.h"
#include "gui/CommandIds.h"

// Shows headings as marker lines in edit mode, lists them in a contents object and lets the viewer
// insert, rename or delete them. A contents object collects plain pointers to the headings of the
// document's text fields, including those inside tables, and each heading points back at it. Its
// lines are built on demand from that list, so after a change Collect must run before Refresh, as
// RefreshContents does. A double click or Return on a heading posts a command to the owner's
// window, while InsertHeading runs the dialog and acts on its result.
const char kTitleSeparators[] = " +=,?!<>\\|[]{}()@#$^*";

namespace {

constexpr char kOpen[] = "[-- ";
constexpr char kClose[] = " --]";

DocObjectRegistry gHeaderEntry(kDocObjHeader, CreateScrObjHeader, DocObjectRegistry::ScreenList());
DocObjectRegistry gContensEntry(kDocObjContens, CreateScrObjContens, DocObjectRegistry::ScreenList());

// The zero test is needed because strchr also finds the string's closing zero.
bool IsSeparator(char c) { return c && std::strchr(kTitleSeparators, c); }

// Text width in a display style.
int StyleWidth(HDC dc, int style, const std::string& text) {
    SysFont* font = DisplayStyles().Style(style);
    HGDIOBJ old = font && font->handle ? SelectObject(dc, font->handle) : nullptr;
    SIZE size{};
    if (!text.empty()) GetTextExtentPoint32A(dc, text.data(), int(text.size()), &size);
    if (old) SelectObject(dc, old);
    return size.cx;
}

// Uses the same three pieces and styles as Paint, so a title that fits here fits when drawn.
int MarkerWidth(HDC dc, const std::string& title) {
    return StyleWidth(dc, kStyleNormal, kOpen) + StyleWidth(dc, kStyleLink, title) + StyleWidth(dc, kStyleNormal, kClose);
}

// The document text fields of a field set, in order.
template <class Visit>
void ForTextFields(TavrixFields* document, Visit visit) {
    if (!document) return;
    for (TavrixField* f = document->FirstField(); f; f = document->NextField(f))
        if (auto* field = dynamic_cast<SDocTextField*>(f)) visit(*field);
}

}  // namespace

// Drops the last word with the separators before it: "Reading the files" becomes "Reading the...",
// then "Reading...". The dot is not a separator, so earlier dots go with the word they follow.
bool CutTitle(std::string& title) {
    // The last separator, then the start of the run of separators it ends.
    int at = int(title.size()) - 1;
    while (at > 0 && !IsSeparator(title[size_t(at)])) at--;
    if (at <= 0) return false;
    while (at > 0 && IsSeparator(title[size_t(at - 1)])) at--;
    // A cut that leaves a single character is refused and the title stays as it was, so "A guide"
    // is not shortened.
    if (at <= 1) return false;
    title.resize(size_t(at));
    title += "...";
    return true;
}

// ---- Heading ----

ScrObjHeader::ScrObjHeader(DocObjOwner* owner) : DocObjHeader(owner) {}

DocObject* CreateScrObjHeader(DocObjOwner* owner) { return new ScrObjHeader(owner); }

DocObject* ScrObjHeader::CopyTo(DocObjOwner& target, int32_t index) {
    DocObject* copy = DocObjHeader::CopyTo(target, index);
    // The copy points at the same contents but enters its list only at the next Collect.
    if (auto* heading = dynamic_cast<ScrObjHeader*>(copy)) heading->contents = contents;
    return copy;
}

// Outside edit mode a heading has no lines, so it takes no height and paints nothing.
int ScrObjHeader::LineCount() { return owner && owner->IsEditMode(0) ? 1 : 0; }

int ScrObjHeader::LineHeight() { return std::max(1, FontMetrics().lineHeight); }

int ScrObjHeader::LinesHeight(int first, int maxHeight, int, int* next, int direction) {
    const int lines = LineCount();
    const int h = LineHeight();
    // A negative maxHeight means no limit. When the line doesn't count, next gets first back
    // unchanged: a 20-pixel line with 15 pixels left gives height 0.
    const bool counted = lines && first <= 0 && (maxHeight < 0 || h <= maxHeight);
    if (next) *next = counted ? (direction == 1 ? 1 : -1) : first;
    return counted ? h : 0;
}

int ScrObjHeader::YOfPosition(int, int bottom, int) { return bottom && LineCount() ? LineHeight() : 0; }

std::string ScrObjHeader::FittedTitle(int width) {
    std::string title(Name(), strnlen(Name(), kMaxName));
    HDC dc = GetDC(nullptr);
    // Cuts one word at a time until the whole marker fits with some slack. When CutTitle refuses,
    // the loop ends and the title may still be too wide.
    while (MarkerWidth(dc, title) > width - kCutSlack && CutTitle(title)) {
    }
    ReleaseDC(nullptr, dc);
    return title;
}

int ScrObjHeader::Width() {
    // The title cut after its first word.
    std::string title(Name(), strnlen(Name(), kMaxName));
    size_t a = 0;
    while (a < title.size() && IsSeparator(title[a])) a++;
    size_t b = a;
    while (b < title.size() && !IsSeparator(title[b])) b++;
    // Leading separators are skipped, so " Reading the files" measures as "Reading..."; a name
    // made only of separators leaves the bare brackets.
    std::string first = title.substr(a, b - a);
    if (b < title.size()) first += "...";
    HDC dc = GetDC(nullptr);
    const int w = MarkerWidth(dc, first);
    ReleaseDC(nullptr, dc);
    return w;
}

void ScrObjHeader::HorizontalExtent(int, int, int* left, int* right) {
    *left = kMargin;
    *right = (owner ? owner->AvailableWidth(this) : 0) - kMargin;
}

void ScrObjHeader::Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) {
    if (!LineCount() || firstLine > 0) return;
    const int h = LineHeight();
    const int available = owner ? owner->AvailableWidth(this) : update.right;
    const std::string title = FittedTitle(available);
    // Selected whole: a range over it from its start to its end.
    bool selected = false;
    if (owner) {
        std::vector<SelectionEl> ranges;
        int mode = 0;
        const int index = owner->IndexOf(this);
        if (index >= 0 && owner->SelectionRanges(ranges, &mode, index))
            for (const SelectionEl& r : ranges)
                if (r.startOffset <= 1 && r.endOffset >= uint32_t(kEndPosition)) selected = true;
    }
    // An active heading gets a highlighted title, but only a selected one has its whole band
    // filled.
    const bool marked = selected || active;
    const RECT band{update.left, y, update.right, y + h};
    HBRUSH fill = selected ? CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)) : nullptr;
    FillRect(dc, &band, fill ? fill : background);
    // Only the brush made here is deleted; the background brush belongs to the caller.
    if (fill) DeleteObject(fill);
    const int left = owner ? owner->LeftOf(this) : 0;
    // With TA_UPDATECP each TextOut starts at the current position and moves it on, so the three
    // pieces join up and the 0, 0 given to TextOut is ignored. Alignment and position are put back
    // at the end.
    const UINT align = SetTextAlign(dc, TA_UPDATECP);
    POINT previous{};
    MoveToEx(dc, left, y, &previous);
    auto draw = [&](int style, const std::string& text, bool opaque) {
        SysFont* font = DisplayStyles().Style(style);
        HGDIOBJ old = font && font->handle ? SelectObject(dc, font->handle) : nullptr;
        if (opaque) {
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, font ? font->TextColour() : 0);
        }
        if (!text.empty()) TextOutA(dc, 0, 0, text.data(), int(text.size()));
        if (old) SelectObject(dc, old);
    };
    draw(kStyleNormal, kOpen, false);
    draw(kStyleLink, title, marked);
    draw(kStyleNormal, kClose, false);
    SetTextAlign(dc, align);
    MoveToEx(dc, previous.x, previous.y, nullptr);
}

void ScrObjHeader::OpenDialog() {
    if (!owner) return;
    // Posted, so the key or mouse handler has returned before the command runs.
    if (HWND window = owner->WindowHandle()) PostMessageA(window, WM_COMMAND, kCmdArticle, 0);
}

void ScrObjHeader::KeyDown(int* key) {
    if (*key != VK_RETURN) return;
    OpenDialog();
    *key = 0;
}

int ScrObjHeader::Mouse(int message, int, int) {
    if (message != 515) return 0;
    OpenDialog();
    return 1;
}

MenuCfg* ScrObjHeader::ContextMenu(int, int, int) {
    // One menu serves every heading and stays alive between calls; the caller must not delete it.
    static MenuCfg menu(kMenu);
    return &menu;
}

DocObject* ScrObjHeader::CopyRange(int from, int, DocObjOwner* target, int index, int whole) {
    // A heading is a single unit: a range that starts after position 1 copies nothing unless the
    // whole object is asked for.
    if (!target || (!whole && from > 1)) return nullptr;
    return CopyTo(*target, index);
}

// ---- Contents ----

ScrObjContens::ScrObjContens(DocObjOwner* owner) : DocObjContens(owner) {}

DocObject* CreateScrObjContens(DocObjOwner* owner) { return new ScrObjContens(owner); }

void ScrObjContens::SetDocument(TavrixFields* fields) {
    DocObjContens::SetDocument(fields);
    Collect(fields);
}

// Skips fields that have no viewer yet; if none has one, collected stays false and BuildLines
// tries again later. The pointers are not owned, so the list has to be collected anew once
// headings are removed.
void ScrObjContens::Collect(TavrixFields* document) {
    headings.clear();
    collected = false;
    ForTextFields(document, [&](SDocTextField& field) {
        if (!field.viewer) return;
        collected = true;
        for (uint32_t i = 0; i < field.Count(); i++) {
            DocObject* o = field.ObjectAt(i);
            if (auto* h = dynamic_cast<ScrObjHeader*>(o)) {
                headings.push_back(h);
                h->contents = this;
            } else if (o->TypeCode() == kDocObjTable) {
                if (auto* cells = dynamic_cast<DocObjOwner*>(o))
                    for (uint32_t k = 0; k < cells->Count(); k++)
                        if (auto* inner = dynamic_cast<ScrObjHeader*>(cells->ObjectAt(k))) {
                            headings.push_back(inner);
                            inner->contents = this;
                        }
            }
        }
    });
}

void ScrObjContens::Refresh() {
    built = false;
    lines.RemoveRange(0, -1);
    if (currentLine > int(headings.size())) currentLine = int(headings.size());
    if (owner) owner->RedrawObject(this);
}

void ScrObjContens::BuildLines() {
    // Headings of fields whose viewer came after the contents was attached.
    if (!collected) Collect(Document());
    if (built) return;
    lines.RemoveRange(0, -1);
    lines.InsertAt(0, uint32_t(headings.size()));
    built = true;
}

int ScrObjContens::ListLineCount() {
    BuildLines();
    return int(headings.size());
}

ScrObjHeader* ScrObjContens::HeadingAt(int line) {
    return line >= 0 && line < int(headings.size()) ? headings[size_t(line)] : nullptr;
}

std::string ScrObjContens::ListLineText(int line) {
    ScrObjHeader* h = HeadingAt(line);
    return h ? std::string(h->Name()) : std::string();
}

int ScrObjContens::Command(int id) {
    switch (id) {
    case cmd::kFollowLink:
    case cmd::kFollowLinkNewWindow:
        if (ScrObjHeader* h = HeadingAt(currentLine - 1); h && ScrObjLines::owner)
            ScrObjLines::owner->Request(kRequestShowHeading, intptr_t(h));
        return 1;
    default: return 0;
    }
}

int ScrObjContens::CommandState(int id, int* state) {
    if (id == cmd::kFollowLink || id == cmd::kFollowLinkNewWindow) {
        *state = currentLine > 0 ? 1 : 0;
        return 1;
    }
    return 0;
}

// Position is a line counted from 1 and the search starts on that line, or on the next when
// repeating: from 3, a repeat starts at index 3, the fourth heading. The end position searches
// nothing, and a start past the last line throws.
int ScrObjContens::Find(const char* text, int flags, int* position, LanguageSpecificInfo* language, int repeat,
                        DataBaseYield*) {
    BuildLines();
    int line = *position > 0 ? *position - 1 : 0;
    if (repeat && *position > 0) line++;
    const int n = int(lines.total);
    if (*position == kEndPosition) line = n;
    if (line > n) ThrowError(kErrBounds, line);
    for (; line < n; line++) {
        const uint32_t length = BringLine(line);
        if (!length) continue;
        lineText.Seek(0);
        int found = 0;
        // The backward flag is masked out, so lines are searched forward whatever the caller asks.
        if (FindTextInStream(lineText, text, length, flags & ~kFindBackward, language, &found)) {
            SetCurrentLink(line + 1);
            *position = line + 1;
            return 1;
        }
    }
    return 0;
}

// Copies titles, not the contents object: the lines from..to, counted from 1 and both included,
// become one text paragraph with line breaks between them. The range is clipped to the list, and
// an empty result, such as a contents without headings, gives null.
DocObject* ScrObjContens::CopyRange(int from, int to, DocObjOwner* target, int index, int whole) {
    if (!target) return nullptr;
    const int n = ListLineCount();
    if (whole) from = 1, to = n;
    from = std::max(1, from);
    to = std::min(to == kEndPosition ? n : to, n);
    if (from > to) return nullptr;
    std::string text;
    for (int line = from; line <= to; line++) {
        if (!text.empty()) text += '\n';
        text += ListLineText(line - 1);
    }
    // A negative index appends at the target's end.
    const int32_t at = index < 0 ? int32_t(target->Count()) : int32_t(index);
    auto* paragraph = new ScrObjText(target, at);
    target->InsertObject(static_cast<DocObjText*>(paragraph), at);
    StringsUser& c = paragraph->Text();
    c.Seek(c.Length());
    if (!text.empty()) c.Write(text.data(), uint32_t(text.size()));
    return static_cast<DocObjText*>(paragraph);
}

// ---- The "Article" dialog ----

InsObjDlg::InsObjDlg(const char* title_) : Dialog(kTemplate), title(title_ ? title_ : "") {}

void InsObjDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    name.SetText(title.c_str());
    // Deleting is offered only for a heading that already has a name.
    EnableWindow(remove.handle, !title.empty());
    name.SetFocus();
}

int InsObjDlg::OnCommand(int id) {
    if (id != 1701) return Dialog::OnCommand(id);
    result = kDelete;
    // Calls the base directly, because this class's OnOK would refuse an empty name and overwrite
    // the delete result.
    Dialog::OnOK();
    return 1;
}

int InsObjDlg::OnOK() {
    char text[DocObjHeader::kMaxName] = {};
    name.GetText(text, int(sizeof text));
    // An empty name keeps the dialog open with the focus back in the field.
    if (!*text) {
        name.SetFocus();
        return 0;
    }
    // Compared before title is overwritten, or every name would look unchanged.
    result = title == text ? kSame : kChanged;
    title = text;
    return Dialog::OnOK();
}

// ---- The viewer's side ----

void Viewer::RefreshContents() {
    // Only the first contents object found, in field order, is refreshed.
    ScrObjContens* contents = nullptr;
    ForTextFields(document, [&](SDocTextField& f) {
        for (uint32_t i = 0; i < f.Count() && !contents; i++)
            contents = dynamic_cast<ScrObjContens*>(f.ObjectAt(i));
    });
    if (!contents) return;
    contents->Collect(document);
    contents->Refresh();
}

void Viewer::InsertHeading() {
    UndoGroup group(this, 0);
    ScreenObj* o = ObjectAt(current);
    if (o && o->AsDocObject() && o->AsDocObject()->TypeCode() == kDocObjTable) {
        if (auto* table = dynamic_cast<ScrObjOwner*>(o)) table->InsertHeading();
        return;
    }
    auto* heading = dynamic_cast<ScrObjHeader*>(o);
    const bool isNew = !heading;
    // Not yet part of the document, so each path that ends without inserting it has to delete it.
    if (isNew) heading = new ScrObjHeader(field);
    InsObjDlg dialog(heading->Name());
    try {
        dialog.Execute();
    } catch (...) {
        if (isNew) delete heading;
        throw;
    }
    if (dialog.result == InsObjDlg::kCancelled || dialog.result == InsObjDlg::kSame) {
        if (isNew) delete heading;
        return;
    }
    if (dialog.result == InsObjDlg::kDelete) {
        if (isNew) {
            delete heading;
            return;
        }
        const int at = current;
        DeleteObjects(at, 1);
        const int n = ObjectCount();
        // The following object becomes current, or the new last one: deleting index 2 of three
        // leaves two, so 1 is chosen. An empty field gets -1.
        SetCurrent(n ? std::min(at, n - 1) : -1);
        Relayout();
        return;
    }
    if (!isNew) {
        // Recorded while the heading still has its old name.
        EditUndo::RecordObjectChanged(this, heading, nullptr);
        heading->SetName(dialog.title.c_str());
        heading->SetModified(1);
        RefreshContents();
        Relayout();
        return;
    }
    heading->SetName(dialog.title.c_str());
    // At the caret: before the paragraph at its start, after it at its end,
    // else between the halves of the split paragraph.
    int at = ObjectCount();
    if (o) {
        at = current;
        const int caret = o->CaretPosition();
        // With 10 positions, caret 1 inserts before the paragraph and caret 10 after it. Caret 5
        // splits it, and the heading takes the place between the halves, at current + 1.
        if (caret > 1) {
            at = current + 1;
            if (caret < o->PositionCount()) {
                int nothing = 0;
                o->SplitAt(caret, &nothing, 0, nullptr);
            }
        }
    }
    // Nothing is current while the insertion shifts the indexes.
    SetCurrent(-1);
    InsertObject(heading, at);
    SetCurrent(at);
    // Runs after the insertion, so that Collect meets the new heading.
    RefreshContents();
    Relayout();
}
