// Simple HTML from the document element stream: upper-case tags, no body
// element. The host supplies the stream and, when it asks for links or
// pictures, the converters that give their addresses.
//
// Document text and converter output are escaped, so neither can add markup
// to the page; everything else passes as the producer's bytes. The head
// declares the Windows-1251 charset, and each font run closes the styles it
// opened, so that the page's tags nest. A table is held back until its end,
// when its cells' widths give the columns and each cell spanning several of
// them gets its COLSPAN.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docmodel/DocElements.h"

class PictureData;
class Stream;
class TableRow;

class HTMLWriter : public DocHandler<TavDocElem>, public DocErrorHandler<TavDocExc> {
public:
    // State word bits.
    enum : uint32_t {
        kBold = 0x1,
        kItalic = 0x2,
        kUnderline = 0x4,
        kStrike = 0x8,
        kHeadingOpen = 0x10,
        kDivisionOpen = 0x20,
        kPreOpen = 0x40,
        kBreakPending = 0x80,
        kContextColor = 0x100,
        kTableOpened = 0x200,
        kFirstRow = 0x400,
        kWantLinks = 0x800,
        kWantPictures = 0x1000,
    };
    // Alignments.
    enum : int { kLeft = 0, kCenter = 1, kRight = 2, kJustify = 3, kNoAlign = 4 };

    void StartDocument() override;
    void EndDocument() override;
    int StartElement(TavDocElem& element) override;
    void EndElement(TavDocElem& element) override;
    void Characters(const char* characters, uint32_t start, uint32_t length) override;

    // Where the page goes.
    virtual Stream& OutputStream() = 0;
    // The address of a link (attribute 12, attribute 13 or 0); false for none.
    virtual bool LinkAddress(uintptr_t /*target*/, uintptr_t /*anchor*/, std::string& /*address*/) { return false; }
    // The source of a picture; false for none.
    virtual bool PictureSource(PictureData* /*picture*/, std::string& /*source*/) { return false; }

    // The host sets these when it has the converters.
    void WantLinks(int on) { SetBit(kWantLinks, on); }
    void WantPictures(int on) { SetBit(kWantPictures, on); }
    uint32_t State() const { return state; }

private:
    void SetBit(uint32_t bit, int on) { state = on ? state | bit : state & ~bit; }
    // Every byte of the page passes here: to the innermost held-back table
    // or to the stream.
    void Emit(const char* bytes, uint32_t length);
    void Write(const char* text);
    void Write(const std::string& text) { Write(text.c_str()); }
    // Text and attribute values: "&", "<", ">" and '"' as entities.
    void WriteEscaped(const char* bytes, uint32_t length);
    void AttributeStep(const TavDocElem& element, bool start);
    void WriteAlignment();
    void WriteColor();
    void OpenStyles(const TavDocElem& element);
    void CloseStyles();
    void Blanks();
    void StartRow(const TavDocElem& element);
    void StartCell();
    // Writes the innermost held table; close adds its end tag.
    void EndTable(bool close);

    // A table being written: its page text, where each cell's attributes
    // go, and the cells' edges in table units.
    struct HeldTable {
        struct Cell {
            size_t at;  // in text, just after "<TD" or "<TH"
            uint32_t row, left, right;
            bool known;  // the row gave its widths
        };
        std::string text;
        std::vector<Cell> cells;
        uint32_t rows = 0;
        const TableRow* row = nullptr;  // the current row's cells
        uint32_t cell = 0, left = 0;    // the next cell of the row and its left edge
    };

    int alignment = kNoAlign;
    uint32_t indent = 0;
    uint8_t red = 0, green = 0, blue = 0;
    uint32_t state = 0;
    int depth = 0;
    std::vector<int> anchorDepths;  // depths of the link elements that opened an anchor
    std::vector<uint32_t> runStyles;  // per open font run, the style bits it opened
    std::vector<HeldTable> tables;    // nested tables, the innermost last
};
