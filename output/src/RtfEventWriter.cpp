// RTFWriter: RTF from the document element stream one event at a time, so a script class or native host steers
// what is written, links and bookmarks included.
#include "RtfEventWriter.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocTextField.h"
#include "RtfControlWords.h"
#include "RtfOutput.h"
#include "RtfWriterInternal.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// Turns document element events into RTF as they arrive, asking overridable-looking hooks such as
// AcceptElement, WantLinks and MarkBookmarkName what to write. The first accepted document or text
// field element creates the output; StartElement then opens groups and writes control words,
// Characters writes the text, and EndElement closes what the matching start opened. The flags
// carry state between events: inside a table, inside a link, a link still waiting for its text, an
// open shift group. Start and end events must therefore come in properly nested pairs, and the
// hooks must give the same answer at both ends of an element.
uintptr_t ValueOf(const TavDocElem& element, uint32_t id, uintptr_t absent = 0) {
    const TavDocAttr* a = element.attributes.Find(id);
    return a ? a->value : absent;
}

}  // namespace

RTFWriter::RTFWriter() = default;

// Finishes the output when no EndDocument came; after EndDocument, out is already empty.
RTFWriter::~RTFWriter() {
    if (out) out->Finish();
}

// Marks are numbered from 0 in each document. The output itself is created later, by StartElement.
void RTFWriter::StartDocument() {
    marksWritten = 0;
    flags = kFirstField;
}

void RTFWriter::EndDocument() {
    if (!out) return;
    // Emptying out first means that later events write nothing and the destructor does not finish
    // the same output again.
    std::unique_ptr<RtfOutput> done = std::move(out);
    done->Finish();
}

// Only an exception with code 0 is raised, as error 789 with resource string 1777 as its text;
// null or another code returns quietly.
void RTFWriter::FatalError(TavDocExc* exception) {
    if (!exception || exception->code != 0) return;
    char text[256];
    LoadResStringTo(1777, text, sizeof text);
    ThrowError(789, 0, text);
}

// RTF pairs the start and end of a bookmark by name, so callers keep the name they started with
// until the end is written.
void RTFWriter::Bookmark(int word, const std::string& name) {
    out->OpenGroup();
    out->WriteIgnorableControl(word);
    out->WriteText(name);
    out->CloseGroup();
}

// Ends a link already in the output but leaves it pending, so the next text opens it again. In a
// link "one two three" with "two" as a hit, the link is written three times, and no link group
// straddles the edge of the mark.
void RTFWriter::CloseWrittenLink() {
    if ((flags & kInLink) && !(flags & kLinkPending)) {
        out->EndHyperlink();
        flags |= kLinkPending;
    }
}

void RTFWriter::NeighbourLink(uint32_t n, const std::string& tip, const std::string& text) {
    const std::string name = MarkBookmarkName(n);
    // On false no link was opened, so neither its text nor its end may follow.
    if (!out->WriteHyperlink(nullptr, tip.c_str(), name.c_str(), 0)) return;
    out->WriteText(text);
    out->EndHyperlink();
}

// Writes leading blanks as a first-line indent: 4 blanks at a width of 60 twips would give an
// indent of 240. Without both attributes the indent stays as it was.
void RTFWriter::LineStart(const TavDocElem& element) {
    const TavDocAttr* blanks = element.attributes.Find(kAttrBlanks);
    const TavDocAttr* style = element.attributes.Find(kAttrStyle);
    if (!blanks || !style) return;
    const int width =
        (style->value & 0x4000) ? ViewerFontMetrics::TitleSpaceWidthTwips() : ViewerFontMetrics::SpaceWidthTwips();
    out->WriteControlNumber(kRtfFi, int32_t(blanks->value) * width);
}

// Writes the control words for an element's attributes and, when natives is set, for its native
// objects too. StartElement reaches it with natives set for the element types that do not return
// early.
void RTFWriter::AttributePass(const TavDocElem& element, bool natives) {
    static const int kStyles[4] = {kRtfB, kRtfI, kRtfUl, kRtfStrike};
    for (const TavDocAttr& a : element.attributes) {
        switch (a.id) {
            case kAttrObject: {
                // The low 16 bits are a signed offset: 0xFFFD is -3 and raises the object, a
                // positive value lowers it.
                const int offset = int16_t(a.value);
                if (offset == 0) {
                    flags &= ~kShiftOpen;
                    break;
                }
                out->OpenGroup();
                // RTF counts these shifts in half-points, and a half-point is 10 twips: 60 twips
                // become 6, which is 3 points.
                out->WriteControlNumber(offset > 0 ? kRtfDn : kRtfUp, PixelsToTwipsY(std::abs(offset)) / 10);
                // Tells EndElement that the object has a group to close; an offset of 0 opens
                // none.
                flags |= kShiftOpen;
                break;
            }
            case kAttrBold:
            case kAttrItalic:
            case kAttrUnderline:
            // The table is indexed by distance from kAttrBold, so the four attribute ids must stay
            // consecutive and in the order of kStyles.
            case kAttrStrikeOut: out->WriteControl(kStyles[a.id - kAttrBold]); break;
            case kAttrRowIndent: out->WriteControlNumber(kRtfTrleft, std::max(PixelsToTwipsX(int32_t(a.value)), 0)); break;
            case kAttrRowGap: out->WriteControlNumber(kRtfTrgaph, std::max(PixelsToTwipsY(int32_t(a.value)), 0)); break;
            default: break;
        }
    }
    if (!natives) return;
    for (const TavDocNativeAttr& n : element.natives) {
        if (n.id == kNativeField) {
            out->FlushLine();
            out->WriteControl(kRtfPard);
            out->WriteControl(kRtfPlain);
            out->WriteControlNumber(kRtfF, 1);
            out->WriteCharFormat(6);
            out->FlushLine();
            // Two paragraph ends separate a field from the one before. kFirstField holds them back
            // until a text field element has ended.
            if (!(flags & kFirstField)) {
                out->WriteControl(kRtfPar);
                out->WriteControl(kRtfPar);
            }
        } else if (n.id == kNativeRow && n.pointer) {
            rtf_objects::WriteCellFormats(*out, *static_cast<const TableRow*>(n.pointer), 0, 0xFFFFFFFF);
        }
    }
}

// Returns 0 only when AcceptElement refuses the element. Cases that return 1 directly skip the
// attribute pass at the end; those that break go through it.
int RTFWriter::StartElement(TavDocElem& element) {
    if (!AcceptElement(element)) return 0;
    // The colour table stands in the RTF header, ahead of the text, so the colours of all text
    // fields are collected before anything is written.
    if (!out) {
        if (element.type == kElemDocument) {
            const TavDocNativeAttr* doc = element.natives.Find(kNativeDocument);
            std::vector<const RtfColorTable*> colors;
            if (doc && doc->pointer) {
                auto& fields = *static_cast<TavrixFields*>(doc->pointer);
                for (TavrixField* f = fields.FirstField(); f; f = fields.NextField(f))
                    if (auto* text = dynamic_cast<DocTextField*>(f)) colors.push_back(&text->BuildColorCache());
            }
            out = std::make_unique<RtfOutput>(OutputStream(), colors);
        } else if (element.type == kElemTextField) {
            // A text field that arrives without a document around it gets an output of its own,
            // with just that field's colours.
            const TavDocNativeAttr* field = element.natives.Find(kNativeField);
            auto* text = field ? static_cast<DocTextField*>(field->pointer) : nullptr;
            out = std::make_unique<RtfOutput>(OutputStream(), text ? &text->BuildColorCache() : nullptr);
        }
    }
    if (!out) return 1;
    switch (element.type) {
        case kElemTextField: fieldMarks = uint32_t(ValueOf(element, kAttrMarkCount)); return 1;
        case kElemParagraph: {
            const uintptr_t style = ValueOf(element, kAttrStyle);
            out->SetParagraphStyle(int(ValueOf(element, kAttrClass)), int(style & 3));
            out->SetLineDrawMode((style & 0x8000) ? 1 : 0, 0);
            // RTF treats a paragraph as part of a table only if it carries this word, so it is
            // repeated for each one.
            if (flags & kInTable) out->WriteControl(kRtfIntbl);
            return 1;
        }
        case kElemBreak:
            out->WriteControl(kRtfPar);
            LineStart(element);
            return 1;
        case kElemIndent: LineStart(element); return 1;
        case kElemBox:
            out->OpenGroup();
            out->WriteControlNumber(kRtfF, 5);
            return 1;
        case kElemHitRun:
            if (!WantContextMarks()) return 1;
            // A link must be closed before the neighbour link and the bookmark are written, or
            // they would land inside it.
            CloseWrittenLink();
            if (LinkNeighbourMarks() && marksWritten > 0)
                NeighbourLink(marksWritten - 1, PrevMarkLinkTooltip(), PrevMarkLinkText());
            // Kept until EndElement, which writes the bookmark end under the same name. An empty
            // name means no bookmark at either end.
            markName = MarkBookmarkName(marksWritten);
            if (!markName.empty()) Bookmark(kRtfBkmkstart, markName);
            if (HighlightContextMarks()) {
                out->OpenGroup();
                out->WriteCharFormat(7);
            }
            break;
        case kElemLink:
            if (!WantLinks()) return 1;
            flags &= ~kInLink;
            if (const TavDocAttr* t = element.attributes.Find(kAttrTarget)) {
                const uintptr_t anchor = ValueOf(element, kAttrAnchor);
                target = LinkTarget(t->value, anchor);
                location = LinkLocation(t->value, anchor);
                tooltip = LinkTooltip(t->value, anchor);
                newWindow = LinkNewWindow(t->value, anchor);
                // Nothing is written yet: Characters opens the link at its first text, so a link
                // without text leaves no trace.
                flags |= kInLink | kLinkPending;
            }
            break;
        case kElemObject: out->inlineObject = 1; break;
        case kElemFont: {
            out->OpenGroup();
            AttributePass(element, false);
            const uint32_t color = out->FindColor(uint8_t(ValueOf(element, kAttrRed)),
                                                  uint8_t(ValueOf(element, kAttrGreen)),
                                                  uint8_t(ValueOf(element, kAttrBlue)));
            // Index 0 writes no colour word, so the text keeps the colour already in force.
            if (color) out->WriteControlNumber(kRtfCf, int32_t(color));
            return 1;
        }
        case kElemPicture:
            if (const TavDocNativeAttr* p = element.natives.Find(kNativePicture); p && p->pointer) {
                out->FlushLine();
                // A picture inside an object flows with its line, so only one that stands alone
                // sets the paragraph's placement.
                if (const TavDocAttr* placement = element.attributes.Find(kAttrStyle); placement && !out->inlineObject) {
                    const uintptr_t f = placement->value;
                    out->SetParagraphStyle(0, f == 1 ? 1 : f == 2 ? 2 : 0);
                }
                rtf_objects::WritePictGroup(*out, *static_cast<PictureData*>(p->pointer));
            }
            break;
        case kElemTable:
            flags |= kInTable;
            out->WriteControl(kRtfPlain);
            out->ResetParagraphState();
            out->ResetLineDrawMode();
            break;
        case kElemMark:
            // Cleared first, so that a mark without a value does not end an earlier anchor's
            // bookmark.
            anchorName.clear();
            if (const TavDocAttr* a = element.attributes.Find(kAttrMarkValue)) {
                anchorName = AnchorBookmarkName(uint32_t(a->value));
                if (!anchorName.empty()) Bookmark(kRtfBkmkstart, anchorName);
            }
            break;
        default: break;
    }
    AttributePass(element, true);
    return 1;
}

void RTFWriter::EndElement(TavDocElem& element) {
    if (!out) return;
    switch (element.type) {
        case kElemTextField: flags &= ~kFirstField; break;
        case kElemBox:
        case kElemFont: out->CloseGroup(); break;
        case kElemHitRun:
            if (!WantContextMarks()) break;
            // A link written again inside the mark ends with it, so that the
            // groups stay nested.
            CloseWrittenLink();
            // Undoes StartElement in reverse: the highlight group was opened after the bookmark
            // start and so closes before the bookmark end.
            if (HighlightContextMarks()) out->CloseGroup();
            if (!markName.empty()) Bookmark(kRtfBkmkend, markName);
            markName.clear();
            // Marks count from 0, so with 3 marks the one numbered 2 is the last and gets no link
            // to a next one.
            if (LinkNeighbourMarks() && marksWritten + 1 != fieldMarks)
                NeighbourLink(marksWritten + 1, NextMarkLinkTooltip(), NextMarkLinkText());
            marksWritten++;
            break;
        case kElemLink:
            // A link still pending has nothing open in the output, so there is nothing to end.
            if ((flags & kInLink) && !(flags & kLinkPending)) out->EndHyperlink();
            flags &= ~(kInLink | kLinkPending);
            break;
        case kElemObject:
            if (flags & kShiftOpen) out->CloseGroup();
            flags &= ~kShiftOpen;
            out->inlineObject = 0;
            break;
        case kElemTable:
            flags &= ~kInTable;
            out->ResetParagraphState();
            break;
        case kElemPicture: out->ResetParagraphState(); break;
        case kElemRow:
            out->WriteControl(kRtfRow);
            // Starts a fresh row definition, so the finished row's settings do not carry over to
            // the next.
            out->WriteControl(kRtfTrowd);
            break;
        case kElemCell: out->WriteControl(kRtfCell); break;
        case kElemMark:
            if (!anchorName.empty()) Bookmark(kRtfBkmkend, anchorName);
            anchorName.clear();
            break;
        default: break;
    }
}

void RTFWriter::Characters(const char* characters, uint32_t start, uint32_t length) {
    if (!out) return;
    // The first text after the link starts, or after a hit mark interrupted it, opens the link. If
    // that fails, kInLink is dropped so that EndElement does not end a link that was never opened.
    if ((flags & kInLink) && (flags & kLinkPending)) {
        flags &= ~kLinkPending;
        if (!out->WriteHyperlink(target.c_str(), tooltip.c_str(), location.c_str(), newWindow && *newWindow))
            flags &= ~kInLink;
    }
    out->WriteText(characters + start, length);
}
