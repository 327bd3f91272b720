// "Picture": a drawing surface over shared picture contents. Scripts give
// and take colours as 0xRRGGBB; inside they are COLORREF (0x00BBGGRR).
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "script/ValObj.h"

class ClassGlobal;
class PictureData;
class StreamObj;

extern ClassGlobal PictureClass;  // "Picture"

class ImageObj : public ValObj {
public:
    enum : int32_t {
        kIdWidth = 1,
        kIdHeight,
        kIdTransparent,
        kIdToGif,
        kIdToBmp,
        kIdToJpeg,
        kIdSetColor,
        kIdDrawLine,
        kIdDrawRect,
        kIdFillRect,
        kIdDrawEllipse,
        kIdFillEllipse,
        kIdDrawArc,
        kIdDrawPolygon,
        kIdFillPolygon,
        kIdGetPixel,
        kIdSetPixel,
        kIdDrawText,
        kIdNBits,
    };
    static constexpr uint16_t kTransparentFlag = 0x10;

    // Holds one more reference to contents; the colour is white.
    explicit ImageObj(PictureData* contents);
    ~ImageObj() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    PictureData& Contents() { return *contents; }
    // Writes the contents as a GIF through stream's raw writes.
    void WriteGif(StreamObj& stream, bool transparent);
    // Rows in the interlaced order; nothing in the program sets it.
    bool interlaced = false;

private:
    HDC DrawingDc();
    HPEN OutlinePen();
    void SelectFill(HDC dc, HGDIOBJ& oldPen, HGDIOBJ& oldBrush);
    void DropTools();
    void DrawArc(HDC dc, int x, int y, int w, int h, int start, int end);
    void Polygon(Executor& ex, bool fill);
    void ToGif(Executor& ex);

    PictureData* contents;       // counted
    COLORREF colour = 0xFFFFFF;
    HPEN outlinePen = nullptr;
    HPEN fillPen = nullptr;
    HBRUSH fillBrush = nullptr;
};
