// "ToolbarText": a text field on the application's toolbars whose text a
// script sets, or an "onDraw" handler computes whenever the toolbar manager
// re-evaluates its controls. "WaitYield" is the output stream of those
// handler runs: it keeps nothing and aborts the run (666) as soon as a key
// waits in the queue or a document window is in edit mode.
//
// One thread; handler runs happen during the toolbar manager's idle passes.
#pragma once

#include <cstdint>

#include "database/app/DataBaseYield.h"
#include "gui/ToolbarCombo.h"
#include "script/StreamObj.h"
#include "script/Vars.h"

class ClassGlobal;
extern ClassGlobal ToolbarTextClass;  // "ToolbarText"
extern ClassPtr WaitYieldClass;       // "WaitYield", made only by the program

class SToolbarText : public Vars, public ToolbarTextCtl {
public:
    static constexpr int32_t kIdText = int32_t(0xF0000001u);
    static constexpr int32_t kIdWidth = int32_t(0xF0000002u);

    // The control with the next free id, put on the toolbars when the
    // toolbar manager exists.
    SToolbarText();

    // "Text" and "Width", else the variables (assignment creates them).
    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void GetMember(int32_t id, Val& out) override;
    // Errors: 7002 for a value of the wrong kind.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override { ArrObj::CallMethod(id, ex); }

    // The toolbar manager's state pass.
    int UpdateState() override { return Draw(); }
    // Runs the "onDraw" function (a library function) over this object with
    // "WaitYield" as output; an error's text becomes the control's text.
    // Answers 1: the control is repainted after every pass.
    int Draw();
    using ToolbarTextCtl::Draw;  // the painting
};

class YieldNoWaitingUserObj : public StreamObj, public WndYield {
public:
    // The one object of the process (borrowed), made on first use.
    static YieldNoWaitingUserObj* Instance();
    // Error 666 when a document window of the main window is in edit mode
    // or a key-down waits in the queue.
    void Flush() override;

private:
    YieldNoWaitingUserObj();
};
