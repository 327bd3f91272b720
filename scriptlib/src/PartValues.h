// Small steps the part objects share: "Marker" variables and the marker
// codes of a word anchor.
#pragma once

#include <cstdint>
#include <string>

#include "database/fields/WordAnchor.h"
#include "script/Vars.h"
#include "scriptlib/MarkerCode.h"

namespace part_values {

inline void SetVar(Vars& vars, const char* name, const Val& value) {
    const int32_t id = vars.FindMember(name, true);
    vars.SetElement(uint32_t(id), value);
}

inline void SetIntVar(Vars& vars, const char* name, int32_t value) {
    Val v;
    v.SetInt(value);
    SetVar(vars, name, v);
}

// The marker codes of an anchor, ending before its first empty word.
inline std::string AnchorCodes(const WordAnchor& anchor) {
    std::string codes;
    for (uint32_t hash : anchor.hashes) {
        if (!hash) break;
        char code[kMarkerCodeLength + 1];
        CodeToText(hash, code);
        codes += code;
    }
    return codes;
}

}  // namespace part_values
