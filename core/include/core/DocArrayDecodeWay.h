// Which way the document sets decode their pages on this processor.
#pragma once

// "gather" (AVX-512 VBMI2), "bytes" (SSE4.1 and a bit count) or "steps"
// (every processor): walks differ several times over between them, so
// measures of walks name it.
const char* DocArrayDecodeWay();
