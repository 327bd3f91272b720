// The script class "ConvertToTable": turns a table drawn with characters,
// lying in a range of paragraphs of a text field, into a table object.
//
// A run reads the range line by line in four stages: projections of where
// frame characters stand ("OnStart"), cells merged where text crosses a
// boundary ("OnUnionStart"), drawn borders found ("OnDetectStart", DrawAuto
// only) and cells filled ("OnFillStart"). Only a run that completes
// changes the text: the boundary paragraphs are split, the table goes in
// after the range and the range is deleted. "OnFinish" follows every run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Arrays.h"
#include "docmodel/DocObjTable.h"
#include "script/ClassObj.h"
#include "script/GlobalVars.h"
#include "script/Vars.h"

class DocObjOwner;
class DocObjText;
class Executor;
class ScriptYield;
class STextField;

struct ToTableSettings {
    enum Scan : uint32_t { kScanSymbols = 1, kScanPseudo = 2, kScanBlanks = 4 };
    enum Draw : int32_t { kDrawAll = 0, kDrawNothing = 1, kDrawAuto = 2 };
    enum Caption : uint32_t { kCapHeader = 1, kCapBorders = 2 };
    enum Align : uint16_t { kTextLeft = 0, kTextRight = 1, kTextCenter = 2, kTextJustify = 3 };

    bool IsVertical(uint8_t b) const;
    bool IsPseudoVertical(uint8_t b) const;
    bool IsHorizontal(uint8_t b) const;
    bool IsPseudoHorizontal(uint8_t b) const;
    // A vertical or crossing character of the scanned kinds.
    bool IsFrameVertical(uint8_t b) const;
    bool IsFrameHorizontal(uint8_t b) const;

    uint32_t scan = kScanSymbols | kScanPseudo;
    int32_t draw = kDrawAll;
    uint32_t caption = 0;
    uint16_t align = kTextLeft;
    int32_t hyperlinks = 0;  // kept for scripts only
};

// Where frame characters stand: per line and per column.
class TextProectStat {
public:
    // Per line; counters stop at 255.
    struct VProect {
        uint8_t horizontal, pseudoHorizontal, blanks, all;
    };
    // Per column; counters stop at 65535.
    struct HProect {
        uint16_t vertical, pseudoVertical, blanks, all;
    };
    class HProection : public UnsortCore<HProect, 10, 1> {};
    class VProection : public UnsortCore<VProect, 10, 1> {
    public:
        // Counts the characters of line number line. Errors: 652.
        void ProjectLine(const ToTableSettings& settings, uint32_t line, const uint8_t* bytes, uint32_t n);

        HProection columns;
        int32_t maxColumn = 0;          // end of the longest line
        int32_t maxLine = -1;           // largest line number
        int32_t lastHorizontal = -1;    // column of the last counted horizontal character
        int32_t lastVerticalLine = -1;  // last line with a vertical character
    };
};

// The cells found: rows of cells {width in characters, 0, borders}, each row
// with its height in lines (separator included) and its left column.
class TableSymGrid : public TableRows {
public:
    static constexpr uint32_t kMaxBoundaries = 100;

    // From the projections. Errors: 600 for fewer than two column
    // boundaries or more than kMaxBoundaries; 652.
    void Create(const TextProectStat::VProection& stat, const ToTableSettings& settings);
    // Merges the cells of row whose common boundary the line crosses.
    void UnionCells(uint32_t row, const uint8_t* bytes, uint32_t n, const ToTableSettings& settings);
    // Adds rows to table up to row index + 1, with empty paragraphs in their
    // cells. Errors: the document model's.
    void FillCells(DocObjTable& table, uint32_t row, const ToTableSettings& settings);

    std::vector<int32_t> boundaries;  // column boundaries; -1: column 0 is none
    std::vector<bool> separators;     // per line: a row separator
    int32_t noTopSeparator = 0;       // -1 when the text has no top separator line
};

class ConvertToTable : public VarsObj, public ToTableSettings {
public:
    static constexpr int32_t kMemberBase = 61440;
    enum Member : int32_t {
        kScanSymbolsId = kMemberBase + 1,
        kScanPseudoId,
        kScanBlanksId,
        kDrawAllId,
        kDrawNothingId,
        kDrawAutoId,
        kCapHeaderId,
        kCapBordersId,
        kHyperlinksId,
        kTextLeftId,
        kTextRightId,
        kTextCenterId,
        kTextJustifyId,
        kExecuteId,
        kStopId,
        kMaxLineId,
    };

    // Over the paragraphs of field from paragraph startParagraph, byte
    // startOffset, to paragraph endParagraph, byte endOffset.
    ConvertToTable(STextField* field, int32_t startParagraph, int32_t startOffset, int32_t endParagraph,
                   int32_t endOffset);
    ~ConvertToTable() override;

    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // Runs the conversion; progress (may be null) hears every 10 lines.
    // False when nothing was converted: no text paragraph in the range,
    // a stop, a second run, or an error in splitting or in "OnFinish".
    bool Execute(Executor& ex, ScriptYield* progress);
    void Stop() { stopped = true; }
    // Text lines of the range (counted once).
    int32_t CountLines();

private:
    // The paragraphs and byte ranges a run reads.
    struct Piece {
        DocObjText* paragraph;
        uint32_t from, to;
    };
    // The range as it lies now; false when it holds no text paragraph.
    bool Resolve(std::vector<Piece>& pieces, uint32_t& first, uint32_t& last, bool& splitEnd, bool& splitStart);
    // Calls the property name when it holds a script function.
    void FireEvent(Executor& ex, const char* name);
    // Reads every line of the range into stage; false when stopped.
    template <class Stage>
    bool ForEachLine(const std::vector<Piece>& pieces, ScriptYield* progress, Stage&& stage);
    // Advances the row tracking for the next line; false when the line is
    // not a content line.
    bool NextRowLine(bool& separator);
    void FillLine(DocObjTable& table, const uint8_t* bytes, uint32_t n);
    void DetectBorders(const uint8_t* bytes, uint32_t n, bool separator);

    STextField* field;  // counted
    int32_t startParagraph, startOffset, endParagraph, endOffset;
    std::unique_ptr<TextProectStat::VProection> projection;
    std::unique_ptr<TableSymGrid> grid;
    uint32_t linesRead = 0;     // in the current stage
    int32_t row = 0;            // current grid row
    int32_t lineInRow = -1;     // line within it
    bool firstContent = true;   // the row's first content line is next
    int32_t lineTotal = -1;     // cached CountLines
    bool stopped = false;
    bool executed = false;
};

extern ClassGlobal ConvertToTableClass;  // "ConvertToTable"
