// Histories of the texts the user searched for: the last 20, newest first,
// kept as settings records so that they survive restarts.
//
// Record data: per text a u16 length and the bytes; a zero length ends the
// list, written as 4 zero bytes when fewer than 20 texts are held; nothing
// follows the 20th.
#pragma once

#include <string>
#include <vector>

#include "core/Saved.h"

class STextState : public Saved {
public:
    static constexpr size_t kCount = 20;

    explicit STextState(uint16_t id) : Saved(id) {}

    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    // No record while the program runs with the option "config".
    int Save(SavedHeader& header, Stream& stream) override;

    // Moves text to the front (compared byte for byte); a new one pushes the
    // oldest out when 20 are held. An empty text is ignored.
    void Remember(const char* text);

    std::vector<std::string> texts;  // newest first
};

// The program-wide histories: 17 the query text (with word completion and
// the find-in-text dialog), 18 the text of the search card.
extern STextState queryTextHistory;
extern STextState cardTextHistory;
