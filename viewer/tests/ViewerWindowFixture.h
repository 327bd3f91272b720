// Verbs for viewer-window tests: an MDI frame that the shell reports as the
// main window (holding the clipboard content as the program's does), a document pane that plays the document window (answers
// whether edit mode is on, counts text changes, records the requests posted
// to it, holds a palette), a viewer that records its paint rectangles, and
// blocks: screen objects of a fixed number of equal lines that record what
// they are asked.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ViewerFixture.h"
#include "core/Error.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "database/DataBaseErrors.h"
#include "gui/DocWindowServices.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/mdi.h"
#include "platform/scrollbars.h"
#include "platform/window.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerClipboard.h"

namespace viewer_window_test {

using namespace viewer_test;

constexpr uint16_t kBlockCode = 40;

// A screen object of lines x height pixels that paints itself in one colour.
class Block : public DocObject, public ScreenObj {
public:
    Block(int lines_, int height_ = 16, COLORREF colour_ = RGB(0, 0, 200))
        : lines(lines_), height(height_), colour(colour_) {}
    uint16_t TypeCode() const override { return kBlockCode; }
    DocObject* AsDocObject() override { return this; }
    int LineCount() override {
        asked = true;
        return lines;
    }
    int LinesHeight(int first, int maxHeight, int last, int* next, int direction) override {
        asked = true;
        int total = 0;
        int i = direction == 1 ? std::max(0, first) : std::min(first, lines - 1);
        while (i >= 0 && i < lines && (last < 0 || (direction == 1 ? i <= last : i >= last))) {
            if (maxHeight >= 0 && total + height > maxHeight) break;
            total += height;
            i += direction == 1 ? 1 : -1;
        }
        if (next) *next = i;
        return total;
    }
    int ClampLine(int line) override { return std::clamp(line, 0, std::max(0, lines - 1)); }
    int YOfLine(int line) override { return std::clamp(line, 0, lines) * height; }
    int LineAtY(int y) override { return y < 0 ? lines : std::min(lines - 1, y / height); }
    int LineOfPosition(int position, int) override { return std::clamp(position - 1, 0, lines - 1); }
    int YOfPosition(int position, int bottom, int fromLine) override {
        return (LineOfPosition(position, 0) - std::max(0, fromLine) + (bottom ? 1 : 0)) * height;
    }
    void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH) override {
        paints++;
        if (failPaints) {
            failPaints--;
            ThrowError(kErrInternal, 1);
        }
        HBRUSH b = CreateSolidBrush(colour);
        const RECT r{update.left, y, update.right, y + (lines - firstLine) * height};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    int LinkInBand(int firstLine, int top, int bottom, int backwards) override {
        if (failLinks) ThrowError(kErrInternal, 2);
        return ScreenObj::LinkInBand(firstLine, top, bottom, backwards);
    }
    int Invalidate(int kind, intptr_t, intptr_t) override {
        invalidations.push_back(kind);
        return 1;
    }
    void IdleStep() override { idleSteps++; }
    void StoreToFields(TavrixFields*) override { stored++; }
    int HasState() override { return 1; }
    void SaveState(Stream& s) override { WriteU16(s, uint16_t(state)); }
    void LoadState(Stream& s) override { state = ReadU16(s); }
    int CountOf(int kind) const { return int(std::count(invalidations.begin(), invalidations.end(), kind)); }

    int lines, height;
    COLORREF colour;
    bool asked = false;
    int paints = 0, failPaints = 0, idleSteps = 0, stored = 0, state = 0;
    bool failLinks = false;  // asking for a link throws
    std::vector<int> invalidations;
};

inline DocObject* MakeBlock(DocObjOwner*) { return new Block(3); }

// Reports the frame as the main window and records the status line.
class FrameShell : public ShellServices {
public:
    MDIframe* MainWindow() override { return frame; }
    void SetStatusText(const char* text, int, int) override { status = text ? text : ""; }
    MDIframe* frame = nullptr;
    std::string status;
};

class Frame : public MDIframe {
public:
    Frame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE) {}
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        LRESULT answer = 0;
        if (clipboard.HandleOwnerMessage(msg, wParam, &answer)) return answer;
        return MDIframe::HandleMessage(msg, wParam, lParam);
    }
    intptr_t Notify(int code, intptr_t a, intptr_t b) override {
        if (code == kRequestClipboardObject) return reinterpret_cast<intptr_t>(&clipboard);
        return MDIframe::Notify(code, a, b);
    }
    ClipboardContent clipboard;
};

// The document window of the tests: an MDI child that fills itself with
// its viewer.
class DocPane : public ChildWindow, public PaletteHandler {
public:
    explicit DocPane(MDIframe& frame) : ChildWindow(&frame.client, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0) {}
    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        return DefMDIChildProcA(handle, msg, wParam, lParam);
    }
    void Create(const RECT& rect, HWND) override { CreateHandle(WS_EX_MDICHILD, rect, owner->handle, nullptr); }
    intptr_t Notify(int code, intptr_t a, intptr_t b) override {
        if (code == kNoticeEditAvailable) return edit;
        if (code == kNoticeTextChanged) return ++changes, 0;
        if (code == kRequestCurrentViewer) return intptr_t(currentViewer);
        if (code == kNoticeUndoStream && b) {
            // The newest group is kept at the front.
            undoStream.Seek(0);
            auto* place = reinterpret_cast<UndoStreamPlace*>(b);
            place->stream = &undoStream;
            place->undoDocument = &undoDocument;
            return 1;
        }
        return ChildWindow::Notify(code, a, b);
    }
    int OnCommand(int id) override {
        if (id != kRequestUndo) return ChildWindow::OnCommand(id);
        UndoStep();
        return 1;
    }
    // One undo step: the newest group goes to the viewer and is trimmed.
    void UndoStep() {
        if (!undoView || !undoStream.Size()) return;
        undoStream.Seek(0);
        undoView->Notify(kRequestUndo, intptr_t(&undoStream), intptr_t(&undoDocument));
        const uint32_t used = undoStream.Tell();
        undoStream.Seek(0);
        undoStream.Erase(used);
    }
    std::vector<uint8_t> StreamBytes() {
        std::vector<uint8_t> bytes(undoStream.Size());
        undoStream.Seek(0);
        if (!bytes.empty()) undoStream.Read(bytes.data(), uint32_t(bytes.size()));
        undoStream.Seek(0);
        return bytes;
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_USER) {
            posted.push_back({int(wParam), intptr_t(lParam)});
            return 0;
        }
        // Its own undo command, wherever the focus is.
        if (msg == WM_COMMAND && LOWORD(wParam) == kRequestUndo) {
            UndoStep();
            return 0;
        }
        return ChildWindow::HandleMessage(msg, wParam, lParam);
    }
    void OnResize() override {
        if (!view) return;
        RECT c;
        GetClientRect(handle, &c);
        view->MoveChild(c);
    }
    static constexpr int kRequestCurrentViewer = 25600;
    int edit = 0;
    int changes = 0;
    Viewer* currentViewer = nullptr;
    ChildObject* view = nullptr;
    std::vector<std::pair<int, intptr_t>> posted;
    VirtualText undoStream;
    SDocTextField undoDocument{0};
    Window* undoView = nullptr;
};

// A viewer that records the rectangles it paints.
class TestViewer : public Viewer {
public:
    using Viewer::Viewer;
    using ChildObject::Paint;
    void Paint(HDC dc, const RECT& update) override {
        paints.push_back(update);
        Viewer::Paint(dc, update);
    }
    std::vector<RECT> paints;
};

class ViewerWindowTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        RegisterScreenFieldTypes();
        frame.Create(RECT{0, 0, 800, 600}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        pane.Create(RECT{0, 0, 600, 400}, nullptr);
    }
    void TearDown() override {
        view.reset();
        text.DeleteAll();
        if (pane.handle) pane.DestroyWindow();
        if (frame.handle) frame.DestroyWindow();
        SetShellServices(nullptr);
        ViewerTest::TearDown();
    }
    // n blocks of lines lines each.
    std::vector<Block*> Blocks(int n, int lines) {
        std::vector<Block*> made;
        for (int i = 0; i < n; i++) {
            made.push_back(new Block(lines));
            text.InsertObject(made.back(), -1);
        }
        return made;
    }
    ScrObjText* Paragraph(const std::string& bytes, uint16_t style = kAlignLeftText) {
        auto* p = new ScrObjText(&text, int32_t(text.Count()));
        text.InsertObject(static_cast<DocObjText*>(p), -1);
        p->SetStyle(style);
        StringsUser& c = p->Text();
        c.Seek(c.Length());
        c.Write(bytes.data(), uint32_t(bytes.size()));
        return p;
    }
    // The viewer over the text field, placed at the client size given.
    TestViewer& Open(int width = 400, int height = 200, HBRUSH background = nullptr) {
        view = std::make_unique<TestViewer>(&pane, nullptr, &text, background);
        view->MoveChild(RECT{0, 0, width, height});
        ShowWindow(view->handle, SW_SHOW);
        UpdateWindow(view->handle);
        view->paints.clear();
        return *view;
    }
    // A viewer with the focus, its undo going to the pane, the caret in
    // object current at caret.
    TestViewer& Edit(int current = 0, int caret = 1) {
        TestViewer& v = Open(400, 200);
        pane.undoView = &v;
        ::SetFocus(v.handle);
        headless::Pump();
        v.SetCurrent(current);
        v.ObjectAt(current)->SetCaret(caret, 0);
        return v;
    }

    Frame frame;
    FrameShell shell;
    DocPane pane{frame};
    SDocTextField text{5};
    std::unique_ptr<TestViewer> view;
};

}  // namespace viewer_window_test
