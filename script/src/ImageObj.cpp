// ImageObj, the script "Picture": a drawing surface over shared PictureData with lines, arcs, fills and text,
// colours given as 0xRRGGBB.
#include "script/ImageObj.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/PictureData.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/paint.h"
#include "script/ArrObj.h"
#include "script/ClassObj.h"
#include "script/Executor.h"
#include "GifWriter.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StreamObj.h"

namespace {

// Gives scripts a picture they can construct, draw on, read pixel by pixel and write out as GIF.
// FindMember turns a name into a numeric id, and GetMember, SetMember or CallMethod then switches
// on that id. Drawing calls read their arguments, get the memory device context through DrawingDc,
// select a pen or brush in the current colour, draw, and put the former objects back. These tools
// are made on first use and kept until the colour changes or the object dies. Pixels, size and
// flags live in the reference-counted PictureData, so every holder of it sees a change.
const char kPictureNames[] =
    "Width\0Height\0Transparent\0toGIF\0toBmp\0toJPEG\0setColor\0drawLine\0drawRect\0fillRect\0"
    "drawEllipse\0fillEllipse\0drawArc\0drawPolygon\0fillPolygon\0getPixel\0setPixel\0drawText\0nBits\0";

// 0xRRGGBB <-> COLORREF: red and blue change places.
uint32_t SwapRedBlue(uint32_t v) { return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF); }

// round(1024 cos d) and round(1024 sin d) for whole degrees.
struct TrigTables {
    int cos1024[360];
    int sin1024[360];
    TrigTables() {
        for (int d = 0; d < 360; ++d) {
            const double r = d * M_PI / 180.0;
            // Rounding matters: the sine of 30 degrees can come out a hair under 0.5, and plain
            // truncation would then store 511 instead of 512.
            cos1024[d] = int(std::lround(1024.0 * std::cos(r)));
            sin1024[d] = int(std::lround(1024.0 * std::sin(r)));
        }
    }
};
// The tables are built on the first call and shared by all pictures afterwards.
const TrigTables& Trig() {
    static const TrigTables tables;
    return tables;
}

// Brings any whole angle into 0 to 359 so that it can index the trig tables. The % operator keeps
// the sign of a negative number, so those are lifted by whole turns first: -1 gives -1 + 360 *
// (360 / 360) = 359, and -360 gives -360 + 360 * (719 / 360) = 0.
int NormalizeAngle(int a) {
    if (a < 0) return a + 360 * ((359 - a) / 360);
    return a % 360;
}

// Pushes the result before leaving the call. Each method path that ends normally must come through
// here exactly once.
void ReturnPicture(Executor& ex, const Val& v) {
    ex.Push(v);
    ex.ReturnFromCall();
}

// new Picture(width, height)
void ConstructPicture(Executor& ex) {
    NativeArgs args(ex);
    const int32_t width = args.GetInt(0);
    const int32_t height = args.GetInt(1);
    auto* contents = new PictureData(width, height);
    auto* picture = new ImageObj(contents);
    // The ImageObj took its own reference in its constructor, so the creator's one is given up
    // here; from then on the picture alone keeps the contents alive.
    contents->Release();
    args.SetInstance(picture);
}

// The size of the bitmap itself, which "Width" and "Height" may exceed.
bool BitmapSize(HBITMAP bitmap, int& width, int& height) {
    BITMAP info{};
    // On failure width and height are left untouched, which is why callers set them to 0
    // beforehand.
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return false;
    width = info.bmWidth;
    height = info.bmHeight;
    return true;
}

}  // namespace

ClassGlobal PictureClass("Picture", MakeClassObj<ConstructPicture>);

ImageObj::ImageObj(PictureData* contents_) : ValObj(PictureClass.GetClass()), contents(contents_) {
    contents->AddRef();
}

ImageObj::~ImageObj() {
    DropTools();
    contents->Release();
}

// Deletes the cached pens and brush and nulls the handles, so OutlinePen and SelectFill make new
// ones in the colour of that moment. None of them may still be selected into a device context,
// since GDI does not delete a selected pen or brush.
void ImageObj::DropTools() {
    for (HGDIOBJ* tool : {reinterpret_cast<HGDIOBJ*>(&outlinePen), reinterpret_cast<HGDIOBJ*>(&fillPen),
                          reinterpret_cast<HGDIOBJ*>(&fillBrush)}) {
        if (*tool) DeleteObject(*tool);
        *tool = nullptr;
    }
}

int32_t ImageObj::FindMember(const char* name, bool create) {
    // The position in kPictureNames becomes the member id, so the order of that list has to agree
    // with the kId constants. Zero means no match and passes the name on to the base.
    if (int32_t pos = FindMemberName(kPictureNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void ImageObj::GetMember(int32_t id, Val& out) {
    out.Clear();
    switch (id) {
    case kIdWidth:
        out.SetInt(contents->width);
        return;
    case kIdHeight:
        out.SetInt(contents->height);
        return;
    case kIdTransparent:
        out.SetBool((contents->extra & kTransparentFlag) != 0);
        return;
    // The value was cleared at the top, so a method's id reads as undefined here; negative ids
    // belong to the base.
    default:
        if (id < 0) ValObj::GetMember(id, out);
    }
}

void ImageObj::SetMember(int32_t id, const Val& value, Executor&) {
    switch (id) {
    case kIdWidth:
    case kIdHeight:
        // Only an integer is accepted, and it is cut to 16 bits: 65537 is stored as 1. The bitmap
        // is not resized, so code that reads pixels has to check BitmapSize as well.
        if (value.Tag() != kTagInt) ThrowError(kErrCannotCast);
        (id == kIdWidth ? contents->width : contents->height) = uint16_t(value.Int());
        return;
    case kIdTransparent:
        if (value.Tag() != kTagBool) ThrowError(kErrCannotCast);
        if (value.Int())
            contents->extra |= kTransparentFlag;
        else
            contents->extra &= uint16_t(~kTransparentFlag);
        return;
    // Other ids are ignored without an error.
    default:
        return;
    }
}

HDC ImageObj::DrawingDc() {
    // The context is fetched only after the state change and can be null, so callers test it
    // before drawing.
    contents->SetState(2);
    return contents->memoryDc;
}

HPEN ImageObj::OutlinePen() {
    if (!outlinePen) outlinePen = CreatePen(PS_SOLID, 1, colour);
    return outlinePen;
}

// Selects the fill tools and hands back the previous pen and brush. The caller must select those
// again when done, or a later DropTools would try to delete tools still in use.
void ImageObj::SelectFill(HDC dc, HGDIOBJ& oldPen, HGDIOBJ& oldBrush) {
    // Pen and brush are made and dropped together, so testing the brush covers both.
    if (!fillBrush) {
        fillPen = CreatePen(PS_SOLID, 1, colour);
        fillBrush = CreateSolidBrush(colour);
    }
    oldPen = SelectObject(dc, fillPen);
    oldBrush = SelectObject(dc, fillBrush);
}

// Draws part of the ellipse centred on x, y with diameters w and h, between two angles in degrees.
// Zero points right, and as y grows downwards, 90 points down: with w = 100 the point for 90 is
// (x, y + 50).
void ImageObj::DrawArc(HDC dc, int x, int y, int w, int h, int start, int end) {
    const TrigTables& t = Trig();
    start = NormalizeAngle(start);
    end = NormalizeAngle(end);
    const int rx = w / 2, ry = h / 2;
    // Both points lie on a circle of radius rx, not on the ellipse; Arc uses them only as
    // directions from the centre. Equal points, as for 0 and 360, give the whole ellipse.
    const int xs = x + rx * t.cos1024[start] / 1024, ys = y + rx * t.sin1024[start] / 1024;
    const int xe = x + rx * t.cos1024[end] / 1024, ye = y + rx * t.sin1024[end] / 1024;
    Arc(dc, x - rx, y - ry, x + rx, y + ry, xs, ys, xe, ye);
}

void ImageObj::Polygon(Executor& ex, bool fill) {
    NativeArgs args(ex);
    auto* xs = dynamic_cast<ArrObj*>(args.Get(0).Object());
    auto* ys = dynamic_cast<ArrObj*>(args.Get(1).Object());
    if (!xs || !ys || args.Get(0).Tag() != kTagObject || args.Get(1).Tag() != kTagObject)
        ThrowError(kErrCannotCast);
    // Surplus coordinates in the longer array are ignored.
    const uint32_t n = std::min(xs->Count(), ys->Count());
    std::vector<POINT> points;
    points.reserve(n + 1);
    for (uint32_t i = 0; i < n; ++i) {
        const Val& x = xs->At(i);
        const Val& y = ys->At(i);
        // All points are checked before the surface is touched, so a bad element leaves the
        // picture unchanged.
        if (x.Tag() != kTagInt || y.Tag() != kTagInt) ThrowError(kErrCannotCast);
        points.push_back(POINT{x.Int(), y.Int()});
    }
    HDC dc = DrawingDc();
    if (dc && n) {
        if (fill) {
            HGDIOBJ oldPen, oldBrush;
            SelectFill(dc, oldPen, oldBrush);
            ::Polygon(dc, points.data(), int(n));
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
        } else {
            // Polyline does not close a figure by itself, so the first point is repeated: three
            // corners become four points. The filled branch needs no such point, as GDI's Polygon
            // closes the shape.
            points.push_back(points.front());
            HGDIOBJ old = SelectObject(dc, OutlinePen());
            Polyline(dc, points.data(), int(points.size()));
            SelectObject(dc, old);
        }
    }
    ReturnPicture(ex, Val());
}

// Reads the bitmap row by row as 8-bit indices and feeds the rows to the GIF encoder, which sends
// its bytes to the stream. The image has the size stored in contents; whatever the bitmap does not
// cover is filled with the index of black.
void ImageObj::WriteGif(StreamObj& stream, bool transparent) {
    contents->SetState(2);
    HDC dc = contents->memoryDc;
    HBITMAP bitmap = contents->bitmap;
    int bw = 0, bh = 0;
    const bool haveBitmap = BitmapSize(bitmap, bw, bh);
    // The bitmap is read outside its context.
    HGDIOBJ held = dc && haveBitmap ? SelectObject(dc, contents->oldBitmap) : nullptr;

    // Room for the header plus a colour table of 256 entries of 4 bytes, which GetDIBits fills in
    // behind the header.
    std::vector<uint8_t> infoBytes(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
    BITMAPINFOHEADER& header = info->bmiHeader;
    // Rows of a device-independent bitmap are padded to 4 bytes: a width of 5 gives (40 + 31) / 32
    // * 4 = 8 bytes.
    const size_t stride = haveBitmap ? (size_t(bw) * 8 + 31) / 32 * 4 : 0;
    std::vector<uint8_t> line(stride);
    HDC screen = GetDC(nullptr);
    auto readRow = [&](uint32_t r, uint8_t* out) -> bool {
        if (!haveBitmap || r >= uint32_t(bh)) return false;
        // The header is set again for every row because GetDIBits can write to it.
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = bw;
        header.biHeight = bh;
        header.biPlanes = 1;
        header.biBitCount = 8;
        header.biCompression = BI_RGB;
        header.biClrUsed = contents->colours.size() <= 256 ? DWORD(contents->colours.size()) : 0;
        if (!GetDIBits(screen, bitmap, UINT(bh - 1 - int(r)), 1, out, info, DIB_RGB_COLORS)) return false;
        return true;
    };

    // Pixels outside the bitmap read as black: the index of black in the
    // table, which the first read fills in.
    std::vector<uint8_t> first(std::max<size_t>(stride, 1));
    // This read must come before the palette is copied, since it is what fills the colour table.
    const bool firstRead = readRow(0, first.data());
    uint8_t palette[768] = {};
    int blackIndex = 0;
    if (firstRead) {
        // Counting down leaves the lowest index of black in blackIndex; without a black entry it
        // stays 0. Table entries are stored blue, green, red and the palette wants red, green,
        // blue.
        for (int i = 255; i >= 0; --i) {
            const uint8_t* q = reinterpret_cast<const uint8_t*>(info->bmiColors) + 4 * i;
            palette[3 * i] = q[2];
            palette[3 * i + 1] = q[1];
            palette[3 * i + 2] = q[0];
            if (!q[0] && !q[1] && !q[2]) blackIndex = i;
        }
    }
    GifImage image;
    image.width = contents->width;
    image.height = contents->height;
    image.palette = palette;
    image.transparent = transparent;
    image.interlaced = interlaced;
    image.background = firstRead && bw > 0 ? first[0] : uint8_t(blackIndex);
    image.row = [&](uint32_t r, uint8_t* indices) {
        const bool got = readRow(r, line.data());
        // With a picture 10 wide over a bitmap 6 wide, 6 indices are copied and 4 set to black. A
        // row below the bitmap is not read, so inside is 0 and the whole row becomes black.
        const uint32_t inside = got ? std::min<uint32_t>(image.width, uint32_t(bw)) : 0;
        if (inside) memcpy(indices, line.data(), inside);
        memset(indices + inside, blackIndex, image.width - inside);
    };
    try {
        ::WriteGif(image, [&](const uint8_t* bytes, uint32_t n) { stream.WriteRaw(bytes, n); });
    } catch (...) {
        // Writing to the stream can throw, so the screen context is released and the bitmap
        // selected back on this path too.
        ReleaseDC(nullptr, screen);
        if (held) SelectObject(dc, bitmap);
        throw;
    }
    ReleaseDC(nullptr, screen);
    if (held) SelectObject(dc, bitmap);
}

// Both arguments may be left out: the flag then counts as false and the executor's output is the
// target. The script gets true after writing and false when there is no output stream; a target
// that is not a stream is an error.
void ImageObj::ToGif(Executor& ex) {
    NativeArgs args(ex);
    const Val& flag = args.Get(0);
    const Val& target = args.Get(1);
    bool transparent = false;
    if (!flag.IsUndefined()) transparent = args.GetBool(0) != 0;
    StreamObj* stream = nullptr;
    if (!target.IsUndefined()) {
        stream = target.Tag() == kTagObject ? dynamic_cast<StreamObj*>(target.Object()) : nullptr;
        if (!stream) ThrowError(kErrCannotCast);
    } else {
        stream = ex.Output();
    }
    Val result;
    result.SetBool(0);
    if (stream) {
        // Keeps a reference to the stream while it is being written.
        Val hold;
        hold.SetObject(stream);
        WriteGif(*stream, transparent);
        result.SetBool(1);
    }
    ReturnPicture(ex, result);
}

void ImageObj::CallMethod(int32_t id, Executor& ex) {
    // Ids of plain properties and of "toJPEG" end in the unknown-method error, although FindMember
    // knows their names.
    if (id < kIdToGif || id > kIdNBits || id == kIdToJpeg) {
        if (id < 0) {
            ValObj::CallMethod(id, ex);
            return;
        }
        ThrowError(kErrUnknownMethod);
    }
    // Holds a reference to this picture for the length of the call.
    Val self;
    self.SetObject(this);
    // These methods read their own arguments and return their own result, so they leave before the
    // shared code below does either.
    switch (id) {
    case kIdToGif:
        ToGif(ex);
        return;
    case kIdDrawPolygon:
    case kIdFillPolygon:
        Polygon(ex, id == kIdFillPolygon);
        return;
    default:
        break;
    }
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdToBmp:
        contents->SetState(2);
        break;
    case kIdSetColor: {
        const COLORREF next = SwapRedBlue(uint32_t(args.GetInt(0)) & 0xFFFFFF);
        // The script gets the previous colour back. Colours are swapped on the way in and out:
        // 0xFF8000 is kept as 0x0080FF.
        result.SetInt(int32_t(SwapRedBlue(colour)));
        if (next != colour) DropTools();
        colour = next;
        break;
    }
    case kIdDrawLine:
    case kIdDrawRect:
    case kIdFillRect:
    case kIdDrawEllipse:
    case kIdFillEllipse: {
        // The four numbers are two end points for a line, a corner and a size for a rectangle, and
        // a centre and two diameters for an ellipse: 50, 50, 20, 10 spans 40 to 60 across and 45
        // to 55 down.
        const int a = args.GetInt(0), b = args.GetInt(1), c = args.GetInt(2), d = args.GetInt(3);
        HDC dc = DrawingDc();
        if (!dc) break;
        if (id == kIdFillRect || id == kIdFillEllipse) {
            HGDIOBJ oldPen, oldBrush;
            SelectFill(dc, oldPen, oldBrush);
            if (id == kIdFillRect)
                PatBlt(dc, a, b, c, d, PATCOPY);
            else
                Ellipse(dc, a - c / 2, b - d / 2, a + c / 2, b + d / 2);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            break;
        }
        HGDIOBJ old = SelectObject(dc, OutlinePen());
        if (id == kIdDrawLine) {
            // LineTo leaves out the end point itself.
            MoveToEx(dc, a, b, nullptr);
            LineTo(dc, c, d);
        } else if (id == kIdDrawRect) {
            // The right and bottom edges lie at a + c and b + d, so a width of 10 from 0 touches
            // columns 0 and 10, while the filled rectangle covers 0 to 9.
            const POINT outline[] = {{a, b}, {a + c, b}, {a + c, b + d}, {a, b + d}, {a, b}};
            Polyline(dc, outline, 5);
        } else {
            // Equal start and end points make Arc draw the complete ellipse without filling it.
            const int rx = c / 2;
            Arc(dc, a - rx, b - d / 2, a + rx, b + d / 2, a + rx, b, a + rx, b);
        }
        SelectObject(dc, old);
        break;
    }
    case kIdDrawArc: {
        const int x = args.GetInt(0), y = args.GetInt(1), w = args.GetInt(2), h = args.GetInt(3);
        const int start = args.GetInt(4), end = args.GetInt(5);
        HDC dc = DrawingDc();
        if (!dc) break;
        HGDIOBJ old = SelectObject(dc, OutlinePen());
        DrawArc(dc, x, y, w, h, start, end);
        SelectObject(dc, old);
        break;
    }
    case kIdGetPixel: {
        const int x = args.GetInt(0), y = args.GetInt(1);
        // Outside the picture's stated size the result stays undefined; inside it but beyond the
        // real bitmap it is 0.
        if (x < 0 || y < 0 || x >= contents->width || y >= contents->height) break;
        HDC dc = DrawingDc();
        int bw = 0, bh = 0;
        if (!dc || !BitmapSize(contents->bitmap, bw, bh) || x >= bw || y >= bh) {
            result.SetInt(0);
            break;
        }
        const COLORREF c = GetPixel(dc, x, y);
        result.SetInt(c == CLR_INVALID ? 0 : int32_t(SwapRedBlue(c & 0xFFFFFF)));
        break;
    }
    case kIdSetPixel: {
        const int x = args.GetInt(0), y = args.GetInt(1);
        COLORREF c = colour;
        // A third argument colours this one pixel only and leaves the current colour as it is.
        if (!args.Get(2).IsUndefined()) c = SwapRedBlue(uint32_t(args.GetInt(2)) & 0xFFFFFF);
        HDC dc = DrawingDc();
        if (dc) SetPixel(dc, x, y, c);
        break;
    }
    case kIdDrawText: {
        const int x = args.GetInt(0), y = args.GetInt(1);
        std::unique_ptr<char, FreeDeleter> text(args.GetString(2));
        const int n = int(strlen(text.get()));
        HDC dc = DrawingDc();
        if (!dc) {
            result.SetInt(0);
            break;
        }
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        // Background mode, text colour and alignment are changed for this text only and restored
        // below, because the context is shared with later calls. TA_BASELINE makes y the baseline
        // of the text, not its top.
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColour = SetTextColor(dc, colour);
        const UINT oldAlign = SetTextAlign(dc, TA_BASELINE);
        SIZE size{0, 0};
        if (n) {
            TextOutA(dc, x, y, text.get(), n);
            GetTextExtentPoint32A(dc, text.get(), n, &size);
        }
        SetTextAlign(dc, oldAlign);
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
        // The result is the width of the text in pixels, 0 for an empty text.
        result.SetInt(size.cx);
        break;
    }
    case kIdNBits:
        result.SetInt(contents->ColorBits());
        break;
    default:
        break;
    }
    ReturnPicture(ex, result);
}
