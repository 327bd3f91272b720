// Dialog boxes. A `Dialog` builds its window from a dialog template of the
// resource libraries: the template is copied into a 4096-byte block and
// rewritten so that every item whose control id belongs to a child object is
// made with that object's window class and style; the controls are bound to
// their objects by id when the dialog receives WM_INITDIALOG.
//
// Modal runs (Execute) stack on one process-wide chain:
//   built --Execute: Show, BeginModal--> running (the chain's head)
//   running --OnOK / DestroyWindow (WM_DESTROY: EndModal)--> ended
//   running --ErrCancel (Cancel, Esc, the close box)--> ended normally
//   running --any other exception--> ended, destroyed, thrown on
// EndModal of a dialog pops every dialog above it first.
//
// A `ChildDialog` is a page of controls inside another window; a 1 x 1
// focus catcher (control 6666) after its controls hands Tab back to the
// owner, so Tab and Shift+Tab move in and out of pages.
//
// One thread; the chain is process-wide.
#pragma once

#include "gui/Window.h"
#include "platform/dialogs.h"
#include "platform/dlgtemplate.h"
#include "platform/globalmem.h"

class Dialog : public Window {
public:
    static constexpr int kTemplateSize = 4096;
    static constexpr int kDrawBorder = 10002;  // Notify: draw a 3-D border around yourself
    static constexpr int kFocusCatcher = 6666;

    // dialogId 0: a dialog without template, made as a plain "TavrixWin".
    explicit Dialog(int dialogId);
    ~Dialog() override;

    // The copied header, before the items are written.
    virtual void AdjustTemplate(DLGTEMPLATE* header);
    // The caption written into the copy.
    virtual const char* GetCaption(const char* resourceCaption);
    // Items appended after the template's own: index 0, 1, ... until null.
    virtual const platform::DialogItemTemplate* ExtraItem(int index);
    // 1 when the dialog closed.
    virtual int OnOK();
    // Throws ErrCancel.
    virtual void OnCancel();
    virtual int RunModal();

    void Attach(HWND hwnd) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    const char* ClassName() override;
    // Without a parent: the running modal dialog, else the main frame.
    // Errors: 682 (template missing, with a menu or class, or too large),
    // 652, 688 with the dialog id.
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnDestroy() override;
    int OnCommand(int id) override;
    int HelpTopic(POINT* point) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void DestroyWindow() override;

    // Runs modally until the window is gone (see above).
    void Execute();
    void BeginModal();
    void EndModal();
    // The rewritten template (unlocked). Errors as Create.
    HGLOBAL BuildTemplate();
    // Appends item to the copy unless its object answers no class; true
    // when it was written.
    bool BuildItem(platform::DialogItemTemplate item, platform::DialogTemplate& copy);
    // WM_SETFONT of the style font to the children without objects.
    void SetChildFonts();
    // Sets the text shown as caption (borrowed; it must outlive creation).
    void SetCaption(const char* caption) { text = caption; }

    HGLOBAL templateBlock = nullptr;  // the rewritten template while the window exists
    int dialogId;
    int running = 0;         // 1 from OnCreate to OnDestroy
    int onChain = 0;         // on the modal chain
    Window* previousModal = nullptr;
    int threeD = 1;          // 3-D frames, borders and the system background

private:
    bool WantsAllKeys(HWND control);
    void PostButton(int id);
};

// The procedure given to CreateDialogIndirectParamA: WM_INITDIALOG binds
// the dialog passed as parameter; every message answers 0.
INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Moves a window to the centre of the desktop, size kept, repainted.
void CenterWindow(HWND hwnd);
// The dialog whose 3-D look an object owned by owner follows (null: none).
Dialog* ThreeDDialog(Window* owner);

class ChildDialog : public Dialog, public ChildObject {
public:
    ChildDialog(Window* owner, int dialogId, int controlId);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Made inside the owner's window.
    void Create(const RECT& rect, HWND parent) override;
    void OnSetFocus() override;
    void OnChildFocus(HWND child) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    // OK, Cancel and Help of the dialog around the page go on to it unless
    // the page has such a button itself.
    int OnCommand(int id) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void AdjustTemplate(DLGTEMPLATE* header) override;
    const platform::DialogItemTemplate* ExtraItem(int index) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    Window* GetWindow() override;
    void MoveChild(const RECT& rect) override;
    int FocusChild() override;
    void ShowChild(int cmdShow) override;

    // The first tab stop after the focus catcher (backward: the last before
    // it); 0 when there is none.
    int FocusChildFrom(bool backward);

private:
    bool HasButton(int id);
};
