// RTF from the document element stream, one event at a time, so that a
// host (a script class, or a native user) steers what is written: it gives
// the stream, filters elements and converts links, context marks and
// anchors. No hidden markers: the output is for other programs.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "docmodel/DocElements.h"

class RtfOutput;
class Stream;

class RTFWriter : public DocHandler<TavDocElem>, public DocErrorHandler<TavDocExc> {
public:
    enum : uint32_t {
        kFirstField = 1,     // the first text field has not ended yet
        kShiftOpen = 2,      // a raise/lower group is open for the embedded object
        kInLink = 4,
        kInTable = 8,
        kLinkPending = 0x20, // the link's field is not written yet
    };

    RTFWriter();
    ~RTFWriter() override;

    void StartDocument() override;
    void EndDocument() override;
    int StartElement(TavDocElem& element) override;
    void EndElement(TavDocElem& element) override;
    void Characters(const char* characters, uint32_t start, uint32_t length) override;
    // Code 0 (too many blanks) throws 789 with string 1777; others are ignored.
    void FatalError(TavDocExc* exception) override;

    // The host's part. Empty strings mean none.
    virtual Stream& OutputStream() = 0;
    virtual int AcceptElement(TavDocElem& element) = 0;
    virtual int WantLinks() = 0;
    virtual std::string LinkTarget(uintptr_t target, uintptr_t anchor) = 0;
    virtual std::string LinkLocation(uintptr_t target, uintptr_t anchor) = 0;
    virtual std::string LinkTooltip(uintptr_t target, uintptr_t anchor) = 0;
    // Null or a flag; nonzero opens the link in a new window.
    virtual const int* LinkNewWindow(uintptr_t target, uintptr_t anchor) = 0;
    virtual int WantContextMarks() = 0;
    virtual int HighlightContextMarks() = 0;
    virtual int LinkNeighbourMarks() = 0;
    virtual std::string MarkBookmarkName(uint32_t n) = 0;
    virtual std::string PrevMarkLinkText() = 0;
    virtual std::string NextMarkLinkText() = 0;
    virtual std::string PrevMarkLinkTooltip() = 0;
    virtual std::string NextMarkLinkTooltip() = 0;
    virtual std::string AnchorBookmarkName(uint32_t anchor) = 0;

    uint32_t Flags() const { return flags; }

protected:
    // Forgets a document left unfinished (a producer that failed), whose
    // stream may be gone, without writing its end.
    void DropOutput() { out.reset(); }

private:
    void AttributePass(const TavDocElem& element, bool natives);
    void LineStart(const TavDocElem& element);
    void CloseWrittenLink();
    void NeighbourLink(uint32_t n, const std::string& tooltip, const std::string& text);
    void Bookmark(int word, const std::string& name);

    std::unique_ptr<RtfOutput> out;
    uint32_t flags = 0;
    uint32_t marksWritten = 0, fieldMarks = 0;
    std::string target, location, tooltip;
    const int* newWindow = nullptr;
    std::string markName, anchorName;
};
