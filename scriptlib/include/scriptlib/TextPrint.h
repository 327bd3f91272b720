// Printing document text through script handlers: running text goes to a
// script stream, and every mark of it (links, fonts, objects, context hits,
// anchors, paragraph formats) calls a function of a fixed name on a handler
// object, which decides what the output shows for it.
#pragma once

#include <cstdint>

#include "viewer/ScreenDoc.h"  // kMarkHitStart, kMarkHitEnd

// The text mark of a script anchor, beside the context hits' marks.
constexpr uint16_t kMarkAnchor = 100;

class DocObjText;
class DocVal;
class Executor;
class StreamObj;
class SObj;
class Val;
class ValObj;

class TextPrint {
public:
    explicit TextPrint(ValObj* handlers = nullptr) : handlers(handlers) {}

    // Calls the handler's function name with args (null: none) and answers
    // its result as a boolean (true when it does not convert). A missing
    // member, or one that is no function, is skipped and answers false.
    // Errors: the function's.
    bool CallHandler(const char* name, Executor& ex, const Val* args = nullptr, uint32_t count = 0);
    // Writes a piece of running text to out: line feeds fire "NewLine" and
    // a blank after a blank fires "nbSpace" in place of being written,
    // unless the preformat flag is set.
    void WriteText(const char* text, uint32_t n, StreamObj& out, Executor& ex);
    // Fires the end handlers of format current and the start handlers of
    // next (-1: no paragraph); answers next's alignment, heading and
    // preformat bits.
    int32_t ChangeFormat(int32_t current, int32_t next, Executor& ex);

    ValObj* handlers;      // not counted
    bool blank = false;    // the last character written was a blank
    bool preformat = false;
};

// One paragraph's marked text printed from..to through handlers, without
// format handlers and without closing a link left open at the end.
class MarkedText : public TextPrint {
public:
    // document makes the objects of fields and links (may be null); part is
    // the paragraph's part object (may be null). Neither is counted.
    MarkedText(DocObjText& paragraph, ValObj* handlers, DocVal* document, SObj* part);

    void Print(StreamObj& out, Executor& ex, uint32_t from, uint32_t to);

private:
    DocObjText& paragraph;
    DocVal* document;
    SObj* part;
};

// Walks paragraph from offset from to offset to through print: running
// text and the events of its markers and text marks, "NewLine" after each
// line. inlineCount starts at the number of embedded objects before from.
// With closeLink a link still open at the end fires "LinkEnd".
void PrintParagraph(TextPrint& print, DocObjText& paragraph, DocVal* document, SObj* part, StreamObj& out,
                    Executor& ex, uint32_t from, uint32_t to, bool closeLink);
