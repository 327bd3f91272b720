// The caption a document window shows for an act's name, as the program
// makes it: its own shortening to 60 characters, counted in the
// Windows-1251 bytes it keeps (one a letter), given back as UTF-8.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "gui/SplitWindow.h"
#include "linkcorpus/LinkCorpus.h"

inline std::string Caption(const std::string& name) {
    const std::string kept = link_corpus::ToCp1251(name);
    char shown[64];
    ShortenText(kept.c_str(), shown, 60);
    if (kept == shown) return name;
    size_t at = 0;
    for (size_t letters = std::strlen(shown) - 3; letters > 0 && at < name.size(); --letters)
        for (++at; at < name.size() && (uint8_t(name[at]) & 0xC0) == 0x80;) ++at;
    return name.substr(0, at) + "...";
}
