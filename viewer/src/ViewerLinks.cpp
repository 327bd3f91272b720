// Read-mode motion: the arrow and page keys step from link to link across
// what the screen shows and scroll when they run out; Shift with them
// extends the selection by lines and pages.
#include <algorithm>
#include <climits>
#include <optional>

#include "core/Error.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/scrollbars.h"
#include "platform/window.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"

namespace {

// The rows of the current object's current link; false when the object is
// not on the screen.
bool CurrentBand(Viewer& v, int* top, int* bottom) {
    ScreenObj* o = v.ObjectAt(v.current);
    int y = 0, first = 0;
    if (!o || !v.VisiblePart(v.current, &y, &first)) return false;
    *top = y;
    *bottom = y + o->LinesHeight(first, v.clientHeight, -1, nullptr, 1);
    if (o->CurrentLink()) o->LinkExtent(first, top, bottom, nullptr, nullptr);
    return true;
}

bool LinkBand(Viewer& v, int index, int link, int* top, int* bottom) {
    ScreenObj* o = v.ObjectAt(index);
    int y = 0, first = 0;
    if (!o || !v.VisiblePart(index, &y, &first)) return false;
    *top = y;
    *bottom = y + o->LinesHeight(first, v.clientHeight, -1, nullptr, 1);
    int value = link;
    o->LinkExtent(first, top, bottom, &value, nullptr);
    return true;
}

// The height from the top of the window to the end of the text, at most
// limit + 1: a long text is not measured to its end.
int HeightToEnd(Viewer& v, int limit) {
    int total = 0;
    for (int i = v.topObject, line = v.topLine; i < v.ObjectCount() && total <= limit; i++, line = 0)
        if (ScreenObj* o = v.ObjectAt(i)) total += o->LinesHeight(line, limit + 1 - total, -1, nullptr, 1);
    return total;
}

// A page down never leaves the end of the text above the window's bottom:
// the view goes back line by line while the line above the top still fits.
void KeepLastPageFull(Viewer& v, int clientHeight) {
    for (int guard = 0; guard < 1000; guard++) {
        const int end = HeightToEnd(v, clientHeight);
        if (end >= clientHeight || (v.topObject == 0 && v.topLine == 0)) return;
        int above = 0;
        if (v.topLine > 0) {
            if (ScreenObj* o = v.ObjectAt(v.topObject)) above = o->LinesHeight(v.topLine - 1, -1, v.topLine - 1, nullptr, 1);
        } else if (ScreenObj* o = v.ObjectAt(v.topObject - 1)) {
            const int lines = o->LineCount();
            above = lines > 0 ? o->LinesHeight(lines - 1, -1, lines - 1, nullptr, 1) : 0;
        }
        if (end + above > clientHeight) return;
        const int object = v.topObject, line = v.topLine;
        v.ScrollLines(-1, 1, 0);
        if (v.topObject == object && v.topLine == line) return;
    }
}

// A page up makes the top line the last whole line of the screen: the top
// goes up line by line while the lines from it to the old top still fit.
// At the start of the text the first page is full. A top line taller than
// the screen moves one line.
void PageUpFromTop(Viewer& v) {
    auto heightOf = [&](int object, int line) {
        ScreenObj* o = v.ObjectAt(object);
        return o ? o->LinesHeight(line, -1, line, nullptr, 1) : 0;
    };
    auto linesOf = [&](int object) {
        ScreenObj* o = v.ObjectAt(object);
        return o ? o->LineCount() : 0;
    };
    int object = v.topObject, line = v.topLine;
    int sum = heightOf(object, line);
    bool moved = false;
    for (int guard = 0; guard < 100000; guard++) {
        int above = object, aboveLine = line - 1;
        if (aboveLine < 0) {
            above = object - 1;
            while (above >= 0 && linesOf(above) == 0) above--;
            if (above < 0) break;
            aboveLine = linesOf(above) - 1;
        }
        const int h = heightOf(above, aboveLine);
        if (sum + h > v.clientHeight) break;
        sum += h;
        object = above;
        line = aboveLine;
        moved = true;
    }
    if (!moved) {
        v.ScrollLines(-1, 1, 0);
        return;
    }
    v.topObject = object;
    v.topLine = line;
    v.LayoutVisible();
}

void MakeCurrent(Viewer& v, int index, int link) {
    if (index != v.current) {
        if (ScreenObj* was = v.ObjectAt(v.current)) was->SetCurrentLink(0);
        v.SetCurrent(index);
    }
    if (ScreenObj* o = v.ObjectAt(index)) o->SetCurrentLink(link);
    v.selection.rawStart = v.selection.rawEnd = link;
}

}  // namespace

int Viewer::TakeListLine() {
    if (IsEditMode(0) || !clientHeight) return 0;
    if (ScreenObj* o = ObjectAt(current); o && o->CurrentLink()) return 0;
    for (int i = topObject; i <= lastVisible && i < ObjectCount(); i++) {
        auto* list = dynamic_cast<ScrObjList*>(ObjectAt(i));
        int y = 0, first = 0;
        if (!list || !VisiblePart(i, &y, &first)) continue;
        try {
            if (list->Lines() <= 0) continue;
            const int link = list->LinkInBand(first, std::max(0, -y), clientHeight - y, 0);
            if (!link) continue;
            MakeCurrent(*this, i, link);
            return 1;
        } catch (const Error&) {
            // A list whose lines cannot be read offers none: the next list is asked.
        }
    }
    return 0;
}

int Viewer::StepLink(int forward) {
    CollapseSelection();
    int index = -1, link = 0;
    ScreenObj* o = ObjectAt(current);
    int top = 0, bottom = 0;
    if (o && CurrentBand(*this, &top, &bottom)) {
        if (const int next = o->NextLink(forward)) {
            int y = 0, b = 0;
            if (LinkBand(*this, current, next, &y, &b) && y >= 0 && b <= clientHeight && b > y) {
                MakeCurrent(*this, current, next);
                return 1;
            }
        }
        int y = 0, first = 0;
        VisiblePart(current, &y, &first);
        const int objectBottom = y + o->LinesHeight(first, -1, -1, nullptr, 1);
        if (forward && objectBottom > clientHeight) return 0;
        if (forward) FindLinkInBand(objectBottom, clientHeight, 0, &index, &link);
        else FindLinkInBand(0, y, 1, &index, &link);
    } else {
        FindLinkInBand(0, clientHeight, !forward, &index, &link);
    }
    if (index < 0) return 0;
    MakeCurrent(*this, index, link);
    return 1;
}

int Viewer::MoveByLinks(int code) {
    EndTypeAhead();
    if (!ObjectCount()) return 1;
    int oldObject = topObject, oldLine = topLine;
    // ExtendTo scrolls the window itself: what moved before is shown first.
    auto extendTo = [&](int object, int offset, int after) {
        if (handle) ScrollWindowBy(ScrollDistance(oldObject, oldLine));
        ExtendTo(object, offset, after);
        oldObject = topObject, oldLine = topLine;
    };
    const bool read = !IsEditMode(0);
    int index = -1, link = 0, top = 0, bottom = 0;
    std::optional<Error> failed;
    try {
        switch (code) {
        case VK_HOME: SendMessageA(handle, WM_HSCROLL, SB_LEFT, 0); break;
        case VK_LEFT:
        case VK_RIGHT:
            CollapseSelection();
            if (ScreenObj* o = ObjectAt(current); read && o && o->MoveLinkToAdjacentCell(code == VK_LEFT)) return 1;
            SendMessageA(handle, WM_HSCROLL, code == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0);
            return 1;
        case VK_UP:
        case kPreviousLink:
            CollapseSelection();
            if (CurrentBand(*this, &top, &bottom)) {
                if (!FindLinkInBand(0, top, 1, &index, &link)) {
                    ScrollLines(-1, 1, 0);
                    if (!CurrentBand(*this, &top, &bottom) || !FindLinkInBand(0, top, 1, &index, &link))
                        CheckCurrent();
                }
            } else if (!FindLinkInBand(0, clientHeight, 1, &index, &link)) {
                ScrollLines(-1, 1, 0);
                CheckCurrent();
            }
            if (index >= 0) MakeCurrent(*this, index, link);
            break;
        case VK_DOWN:
        case kNextLink:
            CollapseSelection();
            if (CurrentBand(*this, &top, &bottom)) {
                if (!FindLinkInBand(bottom, clientHeight, 0, &index, &link)) {
                    ScrollLines(2, 1, 0);
                    // A link that would end below the screen stays for the
                    // next key.
                    int y = 0, b = 0;
                    if (CurrentBand(*this, &top, &bottom) && FindLinkInBand(bottom, 16384, 0, &index, &link) &&
                        !(LinkBand(*this, index, link, &y, &b) && b <= clientHeight))
                        index = -1;
                }
            } else if (!FindLinkInBand(0, clientHeight, 0, &index, &link)) {
                ScrollLines(2, 1, 0);
                CheckCurrent();
            }
            if (index >= 0) MakeCurrent(*this, index, link);
            break;
        case VK_PRIOR:
        case VK_NEXT: {
            // A page is the lines wholly on the screen: the view moves by
            // them less one, so each line is seen whole once on the way and
            // at most one line shows on two pages.
            const bool up = code == VK_PRIOR;
            if (!up && LinesInHeight(INT_MAX) < 2) return MoveByLinks(VK_DOWN);
            CollapseSelection();
            int wasTop = 0, wasBottom = 0;
            const bool hadBand = read && ObjectAt(current) && ObjectAt(current)->CurrentLink() &&
                                 CurrentBand(*this, &wasTop, &wasBottom);
            const int beforeObject = topObject, beforeLine = topLine;
            if (up) {
                PageUpFromTop(*this);
            } else {
                const int k = LinesInHeight(INT_MAX);
                ScrollLines(k, k, 1);
                if (read) KeepLastPageFull(*this, clientHeight);
            }
            if (!hadBand) {
                CheckCurrent();
                break;
            }
            // The current link goes to the far edge of the new page (never
            // back past where it was); at the list's end it goes to the
            // first or last link on the screen.
            const bool moved = topObject != beforeObject || topLine != beforeLine;
            const int shift = moved ? ScrollDistance(beforeObject, beforeLine) : 0;
            if (up) {
                const int limit = std::min(clientHeight, wasTop + shift);
                if (FindLinkInBand(0, limit, 0, &index, &link)) MakeCurrent(*this, index, link);
                else CheckCurrent();
            } else {
                const int from = std::max(0, wasBottom + shift);
                if (FindLinkInBand(from, clientHeight, 1, &index, &link)) MakeCurrent(*this, index, link);
                else CheckCurrent();
            }
            break;
        }
        case kExtendLineUp:
        case kExtendLineDown: {
            const int up = code == kExtendLineUp;
            if (!HasExtendableSelection()) {
                if (handle) ScrollWindowBy(ScrollDistance(oldObject, oldLine));
                AnchorAtScreenEdge(up);
                oldObject = topObject, oldLine = topLine;
                break;
            }
            int object = 0, offset = 0;
            const int moved = ActiveEnd(&object, &offset, up);
            StepLine(&object, &offset, up, 0);
            ClampToAnchor(&object, &offset, moved, up);
            extendTo(object, offset, 0);
            break;
        }
        case kExtendPageDown:
        case kExtendPageUp: {
            const int up = code == kExtendPageUp;
            const int k = LinesInHeight(clientHeight);
            if (!up && k < 2) return MoveByLinks(VK_DOWN);
            if (!HasExtendableSelection()) {
                AnchorAtScreenEdge(up);
                oldObject = topObject, oldLine = topLine;
            }
            int object = 0, offset = 0;
            const int moved = ActiveEnd(&object, &offset, up);
            // Texts have no line positions: the moving end goes to the edge
            // row of the screen one page further.
            if (up) {
                ScrollLines(-LinesInHeight(-clientHeight), 0, 0);
                ScreenObj* o = ObjectAt(topObject);
                object = topObject;
                offset = o ? o->PositionAt(0, 0, 0, topLine) : 0;
            } else {
                ScrollLines(k, k, 1);
                int y = 0, first = 0, line = 0;
                object = lastVisible;
                ScreenObj* o = ObjectAtY(clientHeight - 1, &object, 1, &line);
                offset = o && VisiblePart(object, &y, &first) ? o->PositionAt(INT_MAX / 2, clientHeight - 1 - y, 0, first)
                                                             : INT_MAX;
            }
            ClampToAnchor(&object, &offset, moved, up);
            extendTo(object, offset, up);
            break;
        }
        case kExtendToTop:
        case kExtendToBottom: {
            const int up = code == kExtendToTop;
            if (!HasExtendableSelection()) {
                AnchorAtScreenEdge(up);
                oldObject = topObject, oldLine = topLine;
            }
            int object = 0, offset = 0;
            ActiveEnd(&object, &offset, up);
            if (up) topObject = topLine = 0;
            else SetTop(LastTopObject(), LastTopLine());
            LayoutVisible();
            CheckCurrent();
            ViewerSelection old;
            old.Assign(selection);
            if (up) selection.SetActiveEnd(0, 0, nullptr);
            else selection.SetActiveEnd(ObjectCount() - 1, INT_MAX, nullptr);
            selection.extending = 0;
            SetSelection(old);
            break;
        }
        default: return 0;
        }
    } catch (const Error& e) {
        failed = e;
    }
    if (handle) ScrollWindowBy(ScrollDistance(oldObject, oldLine));
    RefreshStatus();
    // Told once the screen shows where the motion stopped.
    if (failed) Shell().ShowError(*failed);
    return 1;
}
