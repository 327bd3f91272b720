// Bitmaps drawn whole or as frames of a horizontal strip of equal frames:
// plain (Bitmap), made in memory (MemBitmap), transparent where the strip
// has the colour of its pixel (0, 0) (Picture), and with an embossed grey
// look for disabled items (DisPicture).
//
// Alignment flags of Draw: flags & 3 horizontal (0 left, 1 right, 2 centred,
// 3 stretched), flags & 0xC vertical (0 top, 4 bottom, 8 centred, 12
// stretched); DisPicture adds 0x20, the disabled look.
#pragma once

#include <vector>

#include "platform/bitmaps.h"

enum : int {
    kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2, kStretchX = 3,
    kAlignTop = 0, kAlignBottom = 4, kAlignMiddle = 8, kStretchY = 12,
    kDisabledLook = 0x20,
};

enum class Owned { No, Yes };

class Bitmap {
public:
    // Over a resource id, loaded on first use (Error 780 when no library
    // holds it).
    Bitmap(int resourceId, int frameCount);
    // Over an existing handle; owned says whether the destructor deletes it.
    Bitmap(HBITMAP bitmap, int frameCount, Owned owned);
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    virtual ~Bitmap();

    virtual void Load();
    // Draws frame index into rect of dc by the alignment flags.
    virtual void Draw(HDC dc, const RECT& rect, int frame, int flags);

    HBITMAP handle = nullptr;
    int height = 0;
    int frameWidth = 0;
    int frameCount;
    int resourceId = 0;
    Owned owned;

protected:
    void ReadSize();
    // Where a frame goes in rect by the flags (the frame's size unless a
    // direction stretches).
    RECT Place(const RECT& rect, int flags) const;
};

// A display-compatible bitmap of frameWidth x frameCount by height, made
// once on first Load. With Owned::No it is handed over to whoever keeps it.
class MemBitmap : public Bitmap {
public:
    MemBitmap(int frameWidth, int height, int frameCount = 1, Owned owned = Owned::Yes);
    void Load() override;
};

class Picture : public Bitmap {
public:
    using Bitmap::Bitmap;
    ~Picture() override;
    void Draw(HDC dc, const RECT& rect, int frame, int flags) override;

    HBITMAP mask = nullptr;      // 1 where the strip is transparent
    COLORREF transparent = 0;    // the colour of pixel (0, 0)

protected:
    void MakeMask();
    void DrawMasked(HDC dc, const RECT& rect, int frame, int flags, HBITMAP image, HBITMAP imageMask);
};

class DisPicture : public Picture {
public:
    using Picture::Picture;
    ~DisPicture() override;
    void Draw(HDC dc, const RECT& rect, int frame, int flags) override;

    HBITMAP grey = nullptr;      // the embossed image, black where transparent
    HBITMAP greyMask = nullptr;

private:
    void MakeGrey();
    std::vector<bool> Glyph(int width);
};

// The small pictures of the program: bitmap 2, ten frames.
DisPicture& SmallPictures();
