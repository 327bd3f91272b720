// The viewer's find state: the last searched or typed text with its flags,
// and find as you type (on/off, the saved state per typed length, whether
// the viewer's status message is shown).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LastSearch {
    std::string text;  // the last searched or typed text
    int found = 0;     // how much of the typed text was found
    int mark = 0;
    int flags = 0;     // the last search flags
};

// Where the view stood when the typed text had a given length.
struct TypeAheadSaved {
    uint32_t object = 0;  // the range's end object
    uint32_t start = 0;   // range start and end offsets
    uint32_t end = 0;
    uint32_t current = 0;  // the view's current object
    uint32_t found = 0;
};

struct ViewerFindState {
    static constexpr size_t kStates = 256;
    static constexpr size_t kTypedLimit = 128;
    LastSearch last;
    int typeAheadOn = 0;
    std::vector<TypeAheadSaved> table;  // kStates entries while typing ahead
    int statusShown = 0;
};
