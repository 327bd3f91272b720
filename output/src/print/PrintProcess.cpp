// The pagination and the print run of the progress box.
#include "output/print/PrintProcess.h"

#include <algorithm>

#include "core/Error.h"
#include "core/Resources.h"
#include "docmodel/DocObject.h"
#include "gui/Bitmap.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "output/print/PrintJob.h"
#include "platform/paint.h"
#include "screentables/ScrObjTable.h"
#include "viewer/ScreenObj.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerSelection.h"

namespace {

// Request of a window: the viewer of a pane (a), or none.
constexpr int kPaneViewer = 25665;
// Request of a window: the viewer of its current pane.
constexpr int kCurrentPane = 25600;
constexpr int kPaneCount = 25664;

// Thrown when the parts run out; the page's wide flag decides the end.
class LongPage {};

int HeightOfA(HDC dc) {
    SIZE s{};
    GetTextExtentPoint32A(dc, "A", 1, &s);
    return s.cy;
}

}  // namespace

PrintProcess::PrintProcess(PrintJob& job_, void* document_, Window* window_)
    : ProcessDlg(kCaption), job(job_), document(document_), window(window_) {
    arguments[0] = 1;
    // Pages going out of a printer, in place of the reading magnifier.
    static Picture printing(kAnimation, 6);
    animation.picture = &printing;
}

Viewer* PrintProcess::ViewerOfPane(uint32_t pane) {
    if (!window) return nullptr;
    return reinterpret_cast<Viewer*>(window->Notify(kPaneViewer, intptr_t(pane & 0xFFFF), 0));
}

void PrintProcess::ResetPrintStates(Viewer* list) {
    const int n = list->ObjectCount();
    for (int i = 0; i < n; ++i)
        if (auto* table = dynamic_cast<ScrObjTable*>(list->ObjectAt(i))) table->EndPrint();
}

// Leaves p.part alone when nothing is found. With print flags 1, 0, 1, a search from 1 sets part 2
// and a search from 3 returns 0.
int PrintProcess::NextPart(PrintPos& p, int from) {
    std::vector<PartPrint>& parts = job.parts->parts;
    for (size_t i = size_t(std::max(from, 0)); i < parts.size(); ++i)
        if (parts[i].print == 1) {
            p.part = int32_t(i);
            return 1;
        }
    return 0;
}

// Settles p on a part that has something to print, passing over those without, or throws LongPage,
// which PrintPages catches as the end of the document.
int PrintProcess::PreparePart(PrintPos& p) {
    std::vector<PartPrint>& parts = job.parts->parts;
    for (;;) {
        if (size_t(p.part) >= parts.size()) throw LongPage();
        const PartPrint& part = parts[size_t(p.part)];
        Viewer* viewer = part.print == 1 ? ViewerOfPane(part.pane) : nullptr;
        if (!viewer || viewer->ObjectCount() <= 0) {
            // A part without viewer or objects is passed over.
            if (!NextPart(p, p.part + 1)) throw LongPage();
            p.rangeIndex = 0;
            p.xShift = 0;
            continue;
        }
        // A shift other than 0 means the same stretch is being repeated further right, so the
        // range and the start restored by RepeatWide must stay.
        if (p.xShift == 0) {
            p.rangeStartObject = 0, p.rangeStartOffset = 0, p.rangeEndObject = -1, p.rangeEndOffset = -1;
            if (part.mode == 2) {
                SortSelection sorted;
                sorted.Merge(viewer->selection);
                // Without a range left the whole pane prints.
                if (p.rangeIndex < sorted.Count()) {
                    const SelectionEl& e = sorted[p.rangeIndex];
                    p.rangeStartObject = e.startObject;
                    p.rangeStartOffset = int32_t(e.startOffset);
                    p.rangeEndObject = e.endObject;
                    p.rangeEndOffset = int32_t(e.endOffset);
                }
            }
            p.object = p.rangeStartObject;
            p.offset = p.rangeStartOffset;
            // The point RepeatWide goes back to if this page turns out too wide.
            p.pagePart = p.part;
            p.pageObject = p.object;
            p.pageOffset = p.offset;
        }
        p.list = viewer;
        if (!resetDone) {
            resetDone = 1;
            ResetPrintStates(viewer);
        }
        p.lastEndOffset = p.rangeEndOffset;
        // As unsigned, an end of -1 is the largest value, so a whole pane of 12 objects ends at
        // 11, while a range ending at object 4 stays at 4.
        p.lastObject = std::min(uint32_t(viewer->ObjectCount() - 1), uint32_t(p.rangeEndObject));
        return 1;
    }
}

// The position reached becomes the start of the next page. The state is left to the caller: 2
// resumes inside the current object, 1 goes through PreparePart again.
int PrintProcess::EndPageNormally(PrintPos& p, int output) {
    p.pagePart = p.part;
    p.pageObject = p.object;
    p.pageOffset = p.offset;
    job.EndPage(0, output);
    p.xShift = 0;
    return 1;
}

// Goes back to the start of the page and moves right by one page width: with left 100 and right
// 2100 the shifts are 0, 2000 and 4000. State 1 makes PrintPages call PreparePart, which keeps the
// restored start because the shift is not 0.
int PrintProcess::RepeatWide(PrintPos& p, int output, int atEnd) {
    const int step = job.right - job.left;
    if (step <= 0) {
        // A slice that cannot move right would repeat forever.
        if (atEnd) {
            job.EndPage(1, output);
            return 0;
        }
        p.state = 2;
        return EndPageNormally(p, output);
    }
    p.part = p.pagePart;
    p.object = p.pageObject;
    p.offset = p.pageOffset;
    p.xShift += step;
    job.EndPage(1, output);
    p.state = 1;
    return 1;
}

bool PrintProcess::TitleMovesOn(PrintPos& p, int output) {
    if (!titles || p.rangeIndex != 0 || !p.list || p.object != p.rangeStartObject || p.offset != p.rangeStartOffset)
        return false;
    auto* first = dynamic_cast<DocObject*>(p.list->ObjectAt(p.rangeStartObject));
    if (first && first->IsEmpty(nullptr)) return false;
    job.SelectObject(job.fonts[1]);
    // Only a page with something on it lets the title go to the next one.
    if (job.y + HeightOfA(job.MeasureDC()) > job.bottom && job.y > job.top) {
        EndPageNormally(p, output);
        return true;
    }
    const std::string title = MakePartTitle(job.parts->parts[size_t(p.part)].name);
    const int width = int(GetTabbedTextExtentA(job.MeasureDC(), title.c_str(), int(title.size()), 0, nullptr) & 0xFFFF);
    const int left = job.left;
    // The title is centred by moving the left edge for this one call: 100 to 2100 with a title
    // width of 400 gives 900. The edge is put back for the text that follows.
    job.left = left + (job.right - left - width) / 2;
    job.DrawTitle(title.c_str(), output);
    job.left = left;
    return false;
}

// Lays out one page from p, drawing it when output is set. Returns 1 with p at the start of the
// next page, or 0 when nothing follows. State 0 chooses the parts, 1 enters a part or object, 2
// goes on inside an object with the fields left by the previous call.
int PrintProcess::PrintPages(PrintPos& p, int output) {
    if (!job.parts) return 0;
    PartPrn& prn = *job.parts;
    if (p.state == 0) {
        p.rangeIndex = 0;
        p.viewer = window ? reinterpret_cast<Viewer*>(window->Notify(kCurrentPane, 0, 0)) : nullptr;
        uint32_t current = 0xFFFFFFFF;
        const int panes = window ? int(window->Notify(kPaneCount, 0, 0)) : 0;
        for (int i = 0; i < panes && p.viewer; ++i)
            if (ViewerOfPane(uint32_t(i)) == p.viewer) current = uint32_t(i);
        for (PartPrint& part : prn.parts) {
            const bool isCurrent = (part.pane & 0xFFFF) == current;
            // 0 prints every pane, 1 the current one, 2 the selection in the current one; another
            // value leaves the flags and modes of the parts as they are.
            if (prn.what == 0) part.mode = 1, part.print = 1;
            if (prn.what == 1) part.mode = 1, part.print = isCurrent;
            if (prn.what == 2) part.mode = 2, part.print = isCurrent;
        }
        // Kept in this object and not in p, so later pages need the same PrintProcess that began
        // at state 0.
        titles = prn.what == 0 || prn.what == 3;
        if (!NextPart(p, 0)) return 0;
        p.state = 1;
        p.xShift = 0;
    }
    // Each return below closes the page through one EndPage.
    job.StartPage(output);
    int wide = 0;
    try {
        for (;;) {
            if (p.state == 1) PreparePart(p);
            if (TitleMovesOn(p, output)) return 1;
            for (; uint32_t(p.object) <= p.lastObject; ++p.object, p.state = 1, p.offset = 0) {
                if (p.state == 1) {
                    p.current = p.list->ObjectAt(p.object);
                    if (!p.current) continue;
                    p.endOffset = uint32_t(p.object) == p.lastObject ? p.lastEndOffset : -1;
                }
                // An offset of -1 marks a finished object. Compared as unsigned, an end of -1 sets
                // no limit, while an end of 40 stops the loop once the offset passes 40.
                while (p.offset != -1 && uint32_t(p.offset) <= uint32_t(p.endOffset)) {
                    int tooWide = 0;
                    const int full = p.current->PrintPart(&job, &p.offset, p.endOffset, p.xShift, &tooWide, output);
                    wide |= tooWide;
                    if (full) {
                        // Width goes before height: the rows of this page are repeated to the
                        // right until a slice reports nothing too wide, and then the next rows
                        // follow.
                        if (wide) return RepeatWide(p, output, 0);
                        p.state = 2;
                        return EndPageNormally(p, output);
                    }
                }
            }
            // The part is done: its next range, or the next part.
            const PartPrint& part = prn.parts[size_t(p.part)];
            if (part.mode == 2) {
                SortSelection sorted;
                sorted.Merge(p.list->selection);
                if (p.rangeIndex + 1 < sorted.Count()) {
                    ++p.rangeIndex;
                    p.xShift = 0;
                    p.state = 1;
                    continue;
                }
            }
            if (!NextPart(p, p.part + 1)) throw LongPage();
            p.rangeIndex = 0;
            p.state = 1;
            p.xShift = 0;
        }
    } catch (const LongPage&) {
        // The parts have run out, but a page that was too wide still has slices to the right, so
        // the run goes on until one fits.
        if (wide) return RepeatWide(p, output, 1);
        job.EndPage(1, output);
        return 0;
    }
}
