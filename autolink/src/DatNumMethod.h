// The methods of automatic linking that work without phrase lists:
// - DatNumMethod (kind 3) links a date written with a document number
//   ("от 01.02.2003 N 45", "N 45 от 01.02.2003") to the act of area 1 with
//   that number (field 6) and date (field 7);
// - InMethod (kind 10) finds words that point into the current document
//   ("настоящего Закона") and links the articles, items or appendices named
//   before them to their headings in the same document. Rules "L_INDOC<key>":
//     <STOPS>     up to 5 texts a first word contains ("НАСТОЯЩ")
//     <NEXTS>     up to 25 texts the next word contains ("ЗАКОН")
//     <NUMSTOPS>  up to 25 lines, kept and not used by the recognition
#pragma once

#include <string>

#include "Method.h"

struct ReferenceList;

class DatNumMethod : public Method {
public:
    static constexpr uint32_t kWords = 3;       // words kept after the date
    static constexpr uint32_t kWordSize = 250;  // bytes of each kept word
    static constexpr uint32_t kNumberSize = 20;

    DatNumMethod(AutoLinker& engine, int32_t key);

    int FindCandidate(MapStringsUser& text, int32_t from, int32_t to) override;
    int MatchRules(MapStringsUser& text, int32_t from, int32_t to, int32_t keyIndex) override;
    uint32_t FindTarget(MapStringsUser& text, int32_t& linkStart, int32_t regionEnd, int32_t keyIndex,
                        int32_t phraseIndex, int32_t phraseEnd, int32_t& linkEnd) override;

private:
    // The number after the date ("N 45"); false when the words do not read so.
    bool FirstReading(std::string& number, int32_t& linkEnd, int32_t regionEnd) const;
    // The number before the date; false when there is none.
    bool SecondReading(MapStringsUser& text, std::string& number, int32_t& linkStart, int32_t& linkEnd,
                       int32_t regionEnd);
    // The act numbered number (shortened at "/" while nothing is found) on
    // the date; 0 none, -1 when the current document is among several.
    uint32_t Search(std::string number);

    char words[kWords][kWordSize] = {};  // the words after the date
    int32_t positions[kWords + 1] = {};  // where the words after the date start
    uint32_t after = 0;                  // words seen after the date (the fourth stops the walk)
    uint32_t date = 0;                   // PackedDate of the date word
    int32_t datePosition = 0;
    int32_t before[2] = {-1, -1};        // the last two words before the date
};

class InMethod : public Method {
public:
    static constexpr uint32_t kStops = 5;
    static constexpr uint32_t kNexts = 25;
    static constexpr uint32_t kNumStops = 25;
    static constexpr int32_t kShortestRegion = 12;

    struct NumStop {
        int32_t kind = 0;        // 1 article, 2 item, 3 appendix
        std::string text;
        const char* word = "";   // "СТАТЬЯ", "ПУНКТ" or "ПРИЛОЖЕНИЕ"
    };

    InMethod(AutoLinker& engine, int32_t key);

    int LoadRules() override;
    int FindCandidate(MapStringsUser& text, int32_t from, int32_t to) override;
    int MatchRules(MapStringsUser& text, int32_t from, int32_t to, int32_t keyIndex) override;
    int PlaceLink(DocObjText& paragraph, MapStringsUser& text, int32_t regionEnd, int32_t keyIndex,
                  int32_t phraseIndex, int32_t linkStart, int32_t phraseEnd, int32_t& linkEnd) override;

    // Links the references of list in paragraph to the headings of the
    // current document (its text of attribute 3; it must lie in area 1):
    // every number found gets its own link to that place. Answers 2 when
    // nothing remained to find, 1 when something was found, else 0.
    static int LinkInsideDocument(DocObjText& paragraph, uint32_t documentNumber, ReferenceList& list,
                                  AutoLinker& engine);

    uint32_t StopCount() const { return stopCount; }
    uint32_t NextCount() const { return nextCount; }
    uint32_t NumStopCount() const { return numStopCount; }
    const std::string& Stop(uint32_t i) const { return stops[i]; }
    const NumStop& NumStopAt(uint32_t i) const { return numStops[i]; }

private:
    std::string stops[kStops];
    std::string nexts[kNexts];
    NumStop numStops[kNumStops];
    uint32_t stopCount = 0, nextCount = 0, numStopCount = 0;
    int32_t stopPosition = -1;  // the STOPS word of the open candidate
};
