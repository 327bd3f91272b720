// Arbitrary bytes as a stored metafile (a document's picture): the reader
// either refuses it or makes a metafile, which is then played onto a small
// colour bitmap, once as it is and once scaled as a picture is placed.
#include <cstdint>
#include <cstdlib>

#include "platform/bitmaps.h"
#include "platform/headless.h"
#include "platform/metafiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool headless = setenv("TAVRIX_HEADLESS", "1", 1) == 0;
    (void)headless;
    if (size > 0xFFFFFFFFu) return 0;
    HMETAFILE metafile = SetMetaFileBitsEx(UINT(size), data);
    if (!metafile) return 0;
    HBITMAP canvas = CreateBitmap(32, 32, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ kept = SelectObject(dc, canvas);
    PlayMetaFile(dc, metafile);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 32, -32, nullptr);
    SetViewportOrgEx(dc, 0, 32, nullptr);
    PlayMetaFile(dc, metafile);
    SelectObject(dc, kept);
    DeleteDC(dc);
    DeleteObject(canvas);
    DeleteMetaFile(metafile);
    return 0;
}
