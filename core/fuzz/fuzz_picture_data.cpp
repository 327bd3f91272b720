// Arbitrary bytes as a document picture: the first byte chooses whether the
// rest is a picture's stored metafile bits or a DIB file's contents taken in
// through ReadDIB. The picture is then played scaled and unscaled into a
// small memory context, rendered (state 2) and its records scanned; stored
// bytes may be refused with Error, never read or written past.
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "platform/bitmaps.h"
#include "platform/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool headless = setenv("TAVRIX_HEADLESS", "1", 1) == 0;
    (void)headless;
    if (size < 1 || size > (1u << 20)) return 0;
    bool dib = data[0] & 1;
    VirtualText text;
    text.Write(data + 1, static_cast<uint32_t>(size - 1));
    text.Seek(0);
    PictureData* picture = new PictureData();
    HBITMAP canvas = CreateBitmap(32, 32, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ kept = SelectObject(dc, canvas);
    try {
        if (dib)
            picture->ReadDIB(text, static_cast<uint32_t>(size - 1));
        else
            picture->LoadBits(text, 24, 24);
        picture->ScanRecords();
        picture->ColorBits();
        picture->Play(dc, 32, 32);
        picture->DrawUnscaled(dc);
        picture->SetState(1);
        picture->SetState(2);
        picture->Play(dc, 16, 16);
        picture->SetState(1);
        picture->SetState(0);
    } catch (const Error&) {
    }
    picture->Release();
    SelectObject(dc, kept);
    DeleteDC(dc);
    DeleteObject(canvas);
    return 0;
}
