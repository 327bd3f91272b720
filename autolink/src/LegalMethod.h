// The legal-act method of automatic linking (kind 1): a document-type
// phrase ("Федеральный закон", "постановлением Правительства"), followed by
// a number, a date and/or a quoted title in any of the usual orders, linked
// to the single act of area 1 that matches them.
//
// Its vocabulary comes from the rule documents "L_TYP0" and "L_TYP<key>";
// a rule line reads
//     "F",cdb,type code,solv,"phrase"
// where the flag F is "*" (the phrase names one act), "D" (an issuing body
// of type documents of area 4), "T" (a type, paired with a "D" phrase), "N"
// (recognised, never linked) or anything else (a type of area 3), and a
// number after the flag marks numbered types. cdb and solv are kept and
// not used.
//
// Phrases are compared as sequences of word codes (stems hashed), against
// a table sorted by those codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Method.h"

class ContextCondition;

struct TypDoc {
    static constexpr uint32_t kCodes = 17;
    int32_t cdb = 0;
    int32_t typeCode = 0;        // the rule line's number
    uint32_t typeDocument = 0;   // 0 in the table
    int32_t kind = 0;            // 0 plain, 1 "*", 2 "D", 3 "T", 5 "N"
    int32_t numbered = 0;        // -1 when the flag carries a nonzero number
    uint32_t uses = 0;           // walks that ended on this entry exactly
    uint32_t codes[kCodes + 1] = {};  // up to 17 codes, then 0
    int32_t solv = 0;
};

struct DosCod {
    uint32_t document = 0;  // the type document, 0 until resolved
    int32_t typeCode = 0;
    int32_t kind = 0;
    std::string phrase;
    bool resolved = false;  // looked up already
};

// One recognition attempt.
struct LegalReference {
    static constexpr uint32_t kTextSize = 20;
    static constexpr uint32_t kTitleSize = 250;
    int32_t cdb = 0, typeCode = 0, kind = 0, numbered = 0, solv = 0;
    uint32_t typeDocument = 0;
    uint32_t wordCount = 0;
    uint32_t codes[TypDoc::kCodes + 1] = {};
    int32_t positions[TypDoc::kCodes + 1] = {};
    std::string number;            // at most 20 characters
    std::string date;              // "YYYYMMDD", at most 20 characters
    int32_t titleStart = -1, titleEnd = -1;
    int collected = 0;             // a number was taken, or a title got a second word
    int32_t end = 0;               // end of the last word taken
    int32_t phraseStart = 0, phraseEnd = 0;
};

class LegalMethod : public Method {
public:
    static constexpr uint32_t kMaxTypes = 2040;
    static constexpr uint32_t kMaxCandidateWords = 16;
    static constexpr int32_t kLinkSpacing = 2;
    static constexpr int32_t kNumberAndDateKey = 90;  // links number and date without a type
    static constexpr int32_t kTildeKey = 9270;        // numbers with a "~" suffix

    LegalMethod(AutoLinker& engine, int32_t key);

    // InitLegalDat with the rules key; always 1 once the tables exist.
    int LoadRules() override;
    int LinkSpan(MapStringsUser& text, int32_t start, int32_t end, DocObjText& paragraph, DataBase* database) override;

    // Builds the tables from "L_TYP0" and "L_TYP<key>", showing the
    // status-bar progress.
    int InitLegalDat(int32_t rulesKey);
    // Adds the lines of "L_TYP<table>"; 1 when the document was found.
    int MakeTypes(long table);
    // Links the references in [a, b]; 1 when a link was placed.
    int LinkReference(MapStringsUser& text, int32_t a, int32_t b, DocObjText& paragraph);
    // The code of a word (cut to its stem in place); 0xFFFFFFFF for none.
    uint32_t WordCode(std::string& word) const;

    const std::vector<TypDoc>& Types() const { return types; }
    const std::vector<DosCod>& Codes() const { return codes; }

private:
    // Whether some entry begins with the n codes.
    bool AnyBegins(const uint32_t* prefix, uint32_t n) const;
    // The entry with exactly these n codes; -1 none.
    int32_t Exact(const uint32_t* prefix, uint32_t n) const;
    // Finds a type phrase (or a date) from 'from'; secondMode: only when the
    // first word starts one.
    bool FindTypePhrase(MapStringsUser& text, int32_t from, int32_t to, LegalReference& ref, bool secondMode);
    void TakeEntry(const TypDoc& entry, LegalReference& ref, uint32_t n, const int32_t* positions, int32_t end);
    uint32_t ResolveTypeDocument(int32_t typeCode, int32_t kind);
    // The reference grammar over the words of [from, to].
    void ReadReference(MapStringsUser& text, int32_t from, int32_t to, LegalReference& ref);
    uint32_t FindAct(MapStringsUser& text, LegalReference& ref);
    uint32_t FindNamedAct(MapStringsUser& text, LegalReference& ref);
    // Writes the link unless it is suppressed; answers the bytes the text grew.
    int32_t Link(DocObjText& paragraph, MapStringsUser& text, int32_t start, int32_t end, uint32_t target,
                 int& placed);

    std::vector<TypDoc> types;   // sorted by codes
    std::vector<DosCod> codes;   // one per type code of kinds 0, 1, 2
    // The last link placed, kept for the spacing rule within one paragraph.
    const DocObjText* lastParagraph = nullptr;
    uint32_t lastDocument = 0;
    uint32_t lastTarget = 0;
    int32_t lastEnd = 0;
};
