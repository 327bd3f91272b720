// The one record that carries a followed link's target to the document
// window: texts, embedded lists and pictures fill it, set the busy flag and
// post command 2601 (2602: in a new window); the document window clears the
// busy flag when it has handled the command, so that a second click cannot
// start a second request meanwhile.
#pragma once

#include <cstdint>
#include "gui/CommandIds.h"

class TavrixFields;

// Fields in the order the record has them; it lives in memory only.
struct LinkTarget {
    static constexpr int kTextMax = 39;
    uint32_t document;     // target document number
    uint8_t place[36];     // word anchor of the place and 4 bytes after it
    uint8_t entryTail[2];  // the last two bytes of a context-mark entry
    // The conditions whose hits the target marks; the receiver takes it
    // (and clears the field), none from a link.
    TavrixFields* query;
    uint32_t openingFlags;
    uint32_t value;
    uint32_t contextKey;
    char text[40];         // zero-terminated link text
    uint32_t busy;
};

LinkTarget& TheLinkTarget();

// Commands of links.
constexpr int kCmdOpenLink = cmd::kFollowLink;
constexpr int kCmdOpenLinkNewWindow = cmd::kFollowLinkNewWindow;
