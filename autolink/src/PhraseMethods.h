// The phrase methods of automatic linking:
// - GostMethod (kind 2) finds a phrase naming a body of standards and the
//   designation after it ("ГОСТ 12.1.004"), rules "L_SNIP<key>";
// - TavrixMethod (kind 4) finds fixed phrases that name one document each,
//   rules "L_TAV<key>".
//
// "L_SNIP" lines:  "phrase";a1;a2;a3;a4;a5
//   the phrase document is the single document of area a1 whose field 1 is
//   the phrase; designations are documents of area a2 linked to it through
//   field a3 and numbered (field 6) with the designation. a4, a5 are kept.
// "L_TAV" blocks:  <FRASES> ... "phrase" <DOC>code;area ... "phrase" ... </FRASES>
//   codes -1, -2, -3 are resolved when the rules load and become special
//   targets; any other code is resolved on first use, once for the block.
#pragma once

#include <string>
#include <vector>

#include "Method.h"

class GostMethod : public Method {
public:
    GostMethod(AutoLinker& engine, int32_t key);

    int LoadRules() override;
    uint32_t FindTarget(MapStringsUser& text, int32_t& linkStart, int32_t regionEnd, int32_t keyIndex,
                        int32_t phraseIndex, int32_t phraseEnd, int32_t& linkEnd) override;
};

class TavrixMethod : public Method {
public:
    static constexpr int32_t kAnyOfMany = 1112;  // several hits: the shortest first field wins

    TavrixMethod(AutoLinker& engine, int32_t key);

    int LoadRules() override;
    uint32_t FindTarget(MapStringsUser& text, int32_t& linkStart, int32_t regionEnd, int32_t keyIndex,
                        int32_t phraseIndex, int32_t phraseEnd, int32_t& linkEnd) override;

    // The document whose field 1 begins with phrase in area (1 for 0); 0
    // when none (logged). Codes -1 to -3 keep the result as that special
    // target.
    uint32_t Init(int32_t code, int32_t area, const char* phrase);
    // The special target of code -1, -2 or -3; 0 when not set.
    uint32_t Special(int32_t code) const;

private:
    struct SharedPhrase {
        std::string text;
        int32_t code = 0;
        int32_t area = 0;
    };
    void Register(const std::string& phrase, int32_t target, int32_t code, int32_t area, int32_t shared);
    // Whether the text before a link names an article above 453 or a
    // chapter above 29 of the act behind special target -1.
    bool NamesLatePart(MapStringsUser& text, int32_t linkStart);

    std::vector<SharedPhrase> phrases;  // texts resolved lazily
    uint32_t special[3] = {};           // codes -1, -2, -3
};
