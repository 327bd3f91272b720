// A read-only screen object for tables (type 7) for the viewer's own tests,
// which run without the screen tables, so that documents holding them open:
// the document object loads and saves its data unchanged, and the screen
// shows its plain text (the table's SaveAsText, with box-drawing borders)
// as unformatted lines. It takes no caret and answers no command.
#pragma once

#include <string>
#include <vector>

#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "viewer/ScreenObj.h"

// The screen side shared by both stand-ins.
class StandInScreen : public ScreenObj {
public:
    explicit StandInScreen(DocObject& object) : object(object) {}
    DocObject* AsDocObject() override { return &object; }
    int LinesHeight(int first, int maxHeight, int last, int* next, int direction) override;
    int LineCount() override;
    int LineHeight() override;
    void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) override;
    int Invalidate(int kind, intptr_t a, intptr_t b) override;
    int LineAtY(int y) override;
    int YOfLine(int line) override { return line * LineHeight(); }
    int CanSelectAt(int, int) override { return 0; }
    int CanPlaceCaretAt(int, int) override { return 0; }
    // The lines shown (the object's plain text, split at line ends).
    const std::vector<std::string>& Lines();

private:
    DocObject& object;
    std::vector<std::string> lines;
    bool made = false;
};

class ScrObjTableStandIn : public DocObjTable, public StandInScreen {
public:
    explicit ScrObjTableStandIn(DocObjOwner* owner) : DocObjTable(owner), StandInScreen(static_cast<DocObject&>(*this)) {}
    DocObject* AsDocObject() override { return this; }
};
