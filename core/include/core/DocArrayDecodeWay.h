// Which way the document sets decode their pages on this processor.
#pragma once

#include <cstdint>
#include <vector>

// "gather" (AVX-512 VBMI2), "avx2" (AVX2 and the bit instructions),
// "bytes" (SSE4.1 and a bit count) or "steps" (every processor): walks
// differ several times over between them, so measures of walks name it.
const char* DocArrayDecodeWay();

// One way of turning a page's bitmap into its numbers, with the contract of
// DocArray::DecodePage.
struct DocArrayDecoder {
    const char* name;
    uint32_t (*decode)(const uint64_t* bitmap, uint32_t base, uint32_t* out);
};

// The ways this processor can take, the one the sets take first and
// "steps" last: tests hold each to the same numbers, measures compare them
// on one processor.
std::vector<DocArrayDecoder> DocArrayDecodeWays();

// Makes every set decode by the named way of DocArrayDecodeWays from now
// on; false, and nothing changed, when this processor has no such way.
bool DocArrayUseDecodeWay(const char* name);
