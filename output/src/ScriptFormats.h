// Documents exported by scripts: "TavrixFormatParser" walks a "Document" or
// a "TextField" and hands its element events to a writer;
// "TavrixFormatRTFWriter" and "TavrixFormatHTMLWriter" write RTF or HTML
// into a script stream and ask the script's converter functions how links,
// context markers, anchors and pictures appear.
//
// A writer talks to the script only while a "parse" runs: it writes through
// that call's executor into the stream, so a writer kept past its run never
// reaches a finished run. A converter that calls "parse" with the writer
// already writing raises 600 and the outer writing goes on.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "HtmlWriter.h"
#include "RtfEventWriter.h"
#include "script/ClassObj.h"
#include "script/StreamObj.h"
#include "script/Vars.h"

class GlobalReg;

// What a writer needs while a "parse" feeds it.
class ScriptFormatWriter {
public:
    virtual ~ScriptFormatWriter();

    // Binds the writer to the run of a "parse". Errors: 600 while it is
    // bound already.
    void Begin(Executor& ex);
    void End();
    bool Writing() const { return ex != nullptr; }

protected:
    // Called by End before the stream goes.
    virtual void Ending() {}
    explicit ScriptFormatWriter(StreamObj* target);
    // The stream of the present "parse". Errors: 600 outside one.
    Stream& Output();
    // Calls converter (a script function; anything else: no call, false)
    // with args as the arguments and self as this-object; result takes what
    // it returns.
    bool Call(const Val& converter, ValObj* self, const Val* args, uint32_t count, Val& result);
    // Call, then the result as text in text (undefined: empty). Errors: 7002
    // for a result without a text form.
    void Convert(const Val& converter, ValObj* self, const Val* args, uint32_t count, std::string& text);
    // A converter argument is kept only when it is a script function.
    static Val FunctionOrUndefined(const Val& value);
    // The link arguments: number and, with an anchor, its marker codes.
    static uint32_t LinkArguments(uintptr_t target, uintptr_t anchor, Val* args);

private:
    StreamObj* target;               // counted
    Executor* ex = nullptr;          // the present "parse", or null
    std::unique_ptr<ObjStream> output;
};

class TavDocParserObj : public ValObj {
public:
    TavDocParserObj();
    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

private:
    void Parse(Executor& ex);
    Val handler;
    Val errorHandler;
};

class RTFWriterObj : public VarsObj, public RTFWriter, public ScriptFormatWriter {
public:
    static constexpr int32_t kIdHyperlink = 0xF001;
    static constexpr int32_t kIdCtxMarker = 0xF002;
    static constexpr int32_t kIdAnchor = 0xF003;
    enum : uint32_t { kLinks = 1, kMarkers = 2, kHighlight = 4, kNeighbours = 8 };

    explicit RTFWriterObj(StreamObj* target);

    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    Stream& OutputStream() override { return Output(); }
    int AcceptElement(TavDocElem&) override { return 1; }
    int WantLinks() override { return (scriptFlags & kLinks) != 0; }
    std::string LinkTarget(uintptr_t target, uintptr_t anchor) override;
    std::string LinkLocation(uintptr_t target, uintptr_t anchor) override;
    std::string LinkTooltip(uintptr_t target, uintptr_t anchor) override;
    const int* LinkNewWindow(uintptr_t target, uintptr_t anchor) override;
    int WantContextMarks() override { return (scriptFlags & kMarkers) != 0; }
    int HighlightContextMarks() override { return (scriptFlags & kHighlight) != 0; }
    int LinkNeighbourMarks() override { return (scriptFlags & kNeighbours) != 0; }
    std::string MarkBookmarkName(uint32_t n) override;
    std::string PrevMarkLinkText() override { return markerTexts[0]; }
    std::string NextMarkLinkText() override { return markerTexts[1]; }
    std::string PrevMarkLinkTooltip() override { return markerTexts[2]; }
    std::string NextMarkLinkTooltip() override { return markerTexts[3]; }
    std::string AnchorBookmarkName(uint32_t anchor) override;

    uint32_t ScriptFlags() const { return scriptFlags; }

protected:
    // A document a failed "parse" left open goes unfinished.
    void Ending() override { DropOutput(); }

private:
    enum Link { kTarget, kLocation, kTip, kNewWindow };
    std::string LinkText(Link which, uintptr_t target, uintptr_t anchor);

    uint32_t scriptFlags = 0;
    Val links[4];  // target, location, tip, newWindow
    Val marker;
    Val anchor;
    std::string markerTexts[4] = {"<<", ">>", "", ""};
    int newWindow = 0;
};

class HTMLWriterObj : public ValObj, public HTMLWriter, public ScriptFormatWriter {
public:
    static constexpr uint8_t kLinkOption = 0x08;
    static constexpr uint8_t kPictureOption = 0x10;

    explicit HTMLWriterObj(StreamObj* target);

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    Stream& OutputStream() override { return Output(); }
    bool LinkAddress(uintptr_t target, uintptr_t anchor, std::string& address) override;
    bool PictureSource(PictureData* picture, std::string& source) override;

    uint8_t Options() const { return options; }

private:
    Val link;
    Val picture;
    uint8_t options = 0;
};

// Names the three classes so that the program keeps them; the output
// library's registration calls it.
void RegisterScriptFormats();
