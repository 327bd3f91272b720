// Copying a text into a caller's fixed buffer, as the system's "...To(out,
// size)" calls answer.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Copies the n bytes at text into out, cut to size - 1 bytes and ended by a
// NUL; answers out. With size 0 nothing is written.
inline char* CopyOut(const char* text, size_t n, char* out, size_t size) {
    if (!size) return out;
    if (n > size - 1) n = size - 1;
    memcpy(out, text, n);
    out[n] = 0;
    return out;
}

inline char* CopyOut(const std::string& text, char* out, size_t size) {
    return CopyOut(text.data(), text.size(), out, size);
}
