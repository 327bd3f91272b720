#include "HtmlWriter.h"

#include <cstdio>
#include <cstring>

#include "core/PictureData.h"
#include "core/Stream.h"

void HTMLWriter::Write(const char* text) {
    OutputStream().Write(text, uint32_t(std::strlen(text)));
}

void HTMLWriter::WriteEscaped(const char* bytes, uint32_t length) {
    Stream& out = OutputStream();
    uint32_t from = 0;
    for (uint32_t i = 0; i < length; i++) {
        const char* entity = nullptr;
        switch (bytes[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            default: continue;
        }
        if (i > from) out.Write(bytes + from, i - from);
        out.Write(entity, uint32_t(std::strlen(entity)));
        from = i + 1;
    }
    if (length > from) out.Write(bytes + from, length - from);
}

void HTMLWriter::StartDocument() {
    // A page cut short by an error leaves nothing open for the next one.
    runStyles.clear();
    state &= ~(kBold | kItalic | kUnderline | kStrike);
    // The charset comes first so that a browser reads the title and the text
    // as Windows-1251 instead of guessing.
    Write("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">"
          "<TITLE>HTML Test File</TITLE></HEAD>\n");
}

void HTMLWriter::EndDocument() {
    for (; !anchorDepths.empty(); anchorDepths.pop_back()) Write("</A>");
    Write("</HTML>");
}

void HTMLWriter::AttributeStep(const TavDocElem& element, bool start) {
    if (start) alignment = kNoAlign;
    // A font run's colour is its own: the producer leaves out zero
    // components, so a run after a coloured one would take its colour.
    if (start && element.type == kElemFont) red = green = blue = 0;
    indent = 0;
    for (const TavDocAttr& a : element.attributes) {
        switch (a.id) {
            case kAttrStyle: {
                static const int kFromBits[4] = {kLeft, kRight, kCenter, kJustify};
                alignment = kFromBits[a.value & 3];
                break;
            }
            case kAttrBlanks: indent = uint32_t(a.value); break;
            case kAttrRed: red = uint8_t(a.value); break;
            case kAttrGreen: green = uint8_t(a.value); break;
            case kAttrBlue: blue = uint8_t(a.value); break;
            default: break;
        }
    }
}

void HTMLWriter::WriteAlignment() {
    static const char* const kTexts[4] = {" ALIGN=LEFT", " ALIGN=CENTER", " ALIGN=RIGHT", " ALIGN=JUSTIFY"};
    if (alignment >= 0 && alignment < 4) Write(kTexts[alignment]);
}

void HTMLWriter::WriteColor() {
    char tag[40];
    std::snprintf(tag, sizeof tag, "<FONT COLOR=\"#%02x%02x%02x\">", red, green, blue);
    Write(tag);
}

namespace {

const uint32_t kStyleAttr[4] = {kAttrBold, kAttrItalic, kAttrUnderline, kAttrStrikeOut};
const char* const kStyleOpen[4] = {"<B>", "<I>", "<U>", "<STRIKE>"};
const char* const kStyleClose[4] = {"</B>", "</I>", "</U>", "</STRIKE>"};

}  // namespace

// A run opens the styles it wants that an enclosing run did not open, and
// closes exactly those at its end, so that the tags nest.
void HTMLWriter::OpenStyles(const TavDocElem& element) {
    uint32_t opened = 0;
    for (int i = 0; i < 4; i++) {
        const uint32_t bit = 1u << i;
        if (!element.attributes.Find(kStyleAttr[i]) || (state & bit)) continue;
        Write(kStyleOpen[i]);
        opened |= bit;
    }
    state |= opened;
    runStyles.push_back(opened);
}

void HTMLWriter::CloseStyles() {
    if (runStyles.empty()) return;
    const uint32_t opened = runStyles.back();
    runStyles.pop_back();
    for (int i = 3; i >= 0; i--)
        if (opened & (1u << i)) Write(kStyleClose[i]);
    state &= ~opened;
}

void HTMLWriter::Blanks() {
    if (!(state & (kHeadingOpen | kDivisionOpen))) return;
    for (uint32_t i = 0; i < indent; i++) Write("&nbsp;");
}

int HTMLWriter::StartElement(TavDocElem& element) {
    AttributeStep(element, true);
    switch (element.type) {
        case kElemParagraph: {
            const TavDocAttr* style = element.attributes.Find(kAttrClass);
            const uintptr_t s = style ? style->value : 0;
            if (s == 0) {
                Write("<DIV");
                state |= kDivisionOpen;
            } else if (s == 2) {
                Write("<H2");
                state |= kHeadingOpen;
            } else if (s == 3) {
                Write("<TT><PRE><DIV");
                state |= kPreOpen | kDivisionOpen;
            } else {
                break;
            }
            WriteAlignment();
            Write(">");
            break;
        }
        case kElemIndent:
            Write("<BR>\n");
            Blanks();
            break;
        case kElemBreak:
            if (state & kBreakPending) {
                Write("<BR>");
                if (!(state & kPreOpen)) {
                    Write("\n");
                    state &= ~kBreakPending;
                }
            }
            break;
        case kElemBox: Write("+"); break;
        case kElemHitRun:
            red = 255;
            state |= kContextColor;
            WriteColor();
            break;
        case kElemLink: {
            const TavDocAttr* target = element.attributes.Find(kAttrTarget);
            if (!(state & kWantLinks) || !target) break;
            const TavDocAttr* anchor = element.attributes.Find(kAttrAnchor);
            std::string address;
            if (!LinkAddress(target->value, anchor ? anchor->value : 0, address)) break;
            Write("<A HREF=\"");
            WriteEscaped(address.data(), uint32_t(address.size()));
            Write("\">");
            anchorDepths.push_back(depth);
            break;
        }
        case kElemFont:
            OpenStyles(element);
            WriteColor();
            break;
        case kElemPicture: {
            const TavDocNativeAttr* picture = element.natives.Find(kNativePicture);
            if (!(state & kWantPictures) || !picture) break;
            std::string source;
            if (!PictureSource(static_cast<PictureData*>(picture->pointer), source)) break;
            Write("<IMAGE SRC=\"");
            WriteEscaped(source.data(), uint32_t(source.size()));
            Write("\">");
            break;
        }
        case kElemTable:
            Write("<TABLE BORDER=1>");
            state = (state & ~(kTableOpened | kFirstRow)) | kTableOpened;
            break;
        case kElemRow:
            Write("<TR");
            WriteAlignment();
            Write(">");
            state = (state & kTableOpened) && !(state & kFirstRow) ? (state & ~kTableOpened) | kFirstRow
                                                                    : state & ~(kTableOpened | kFirstRow);
            break;
        case kElemCell:
            Write(state & kFirstRow ? "<TH" : "<TD");
            WriteAlignment();
            Write(">");
            break;
        case kElemContentsEntry: Write("<H3>"); break;
        default: break;
    }
    depth++;
    return 1;
}

void HTMLWriter::EndElement(TavDocElem& element) {
    depth--;
    AttributeStep(element, false);
    switch (element.type) {
        case kElemParagraph:
            if (state & kHeadingOpen) Write("</H2>");
            if (state & kDivisionOpen) Write("</DIV>");
            if (state & kPreOpen) Write("</PRE></TT>");
            state &= ~(kHeadingOpen | kDivisionOpen | kPreOpen);
            break;
        case kElemBreak:
            if (!(state & kBreakPending)) {
                state |= kBreakPending;
                Blanks();
            }
            break;
        case kElemHitRun:
            red = 0;
            state &= ~kContextColor;
            Write("</FONT>");
            break;
        case kElemFont:
            Write("</FONT>");
            CloseStyles();
            break;
        case kElemTable: Write("</TABLE>"); break;
        case kElemRow: Write("</TR>"); break;
        case kElemCell: Write(state & kFirstRow ? "</TH>" : "</TD>"); break;
        case kElemContentsEntry: Write("</H3>"); break;
        case kElemLink:
            if (!anchorDepths.empty() && anchorDepths.back() == depth) {
                anchorDepths.pop_back();
                Write("</A>");
            }
            break;
        default: break;
    }
}

void HTMLWriter::Characters(const char* characters, uint32_t start, uint32_t length) {
    WriteEscaped(characters + start, length);
}
