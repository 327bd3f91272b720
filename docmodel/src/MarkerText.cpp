// Reading the numbers and hex byte blocks of RTF marker text.
#include "MarkerText.h"

namespace marker_text {

namespace {
// Scans zero-terminated marker text; Number and Bytes move the caller's pointer past what they
// read, so values must be asked for in their order in the text.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
void SkipBlanks(const char*& at) {
    while (*at == ' ') ++at;
}
}  // namespace

uint32_t Number(const char*& at) {
    SkipBlanks(at);
    uint32_t n = 0;
    for (; *at >= '0' && *at <= '9'; ++at) n = n * 10 + uint32_t(*at - '0');
    return n;
}

std::vector<uint8_t> Bytes(const char*& at) {
    SkipBlanks(at);
    std::vector<uint8_t> bytes;
    // The second character is looked at only after a valid first one, so the closing zero is never
    // passed.
    while (Hex(at[0]) >= 0 && Hex(at[1]) >= 0) {
        bytes.push_back(uint8_t(Hex(at[0]) << 4 | Hex(at[1])));
        at += 2;
    }
    return bytes;
}

bool More(const char* at) {
    SkipBlanks(at);
    return *at != 0;
}

}  // namespace marker_text
