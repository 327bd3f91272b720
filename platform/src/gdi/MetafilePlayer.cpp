// The metafile player: draws the records of a checked metafile. Records come
// from stored documents, so every parameter count and every embedded size
// is checked against the record before it is used; a record that does not
// hold what its function needs is skipped, and so is any record of a
// function this player does not know.
#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "gdi/Blit.h"
#include "gdi/Dib.h"
#include "gdi/Metafile.h"

namespace platform::gdi {

namespace {

// Marks a slot taken by an object this player cannot make (regions, ...),
// so that later slot numbers stay right.
HGDIOBJ const kPlaceholder = reinterpret_cast<HGDIOBJ>(uintptr_t(1));
// Bounds how far creation records can grow the slot table. An object made beyond it gets no slot
// but still goes into made_, so it is deleted in the end.
constexpr size_t kMaxSlots = 0xFFFF;

// One record's parameters: 16-bit words, read only within the record.
class Record {
public:
    // Keeps a pointer into the metafile's bytes and copies nothing, so those bytes must outlive
    // the record.
    Record(uint16_t function, const uint8_t* params, size_t words) : function_(function), p_(params), words_(words) {}
    uint16_t Function() const { return function_; }
    size_t Words() const { return words_; }
    // The accessors below do not check their index, so callers ask this first with the highest
    // word they will read plus one.
    bool Has(size_t words) const { return words_ >= words; }
    // Sign-extends the word, so 0xFFFF reads as -1; coordinates and counts rely on this, and
    // counts must therefore be tested for negative values.
    int S(size_t i) const { return static_cast<int16_t>(U(i)); }
    uint16_t U(size_t i) const { return byte_order::Get16(p_ + 2 * i); }
    // Low word first, as Params::Long writes it. It reads words i and i + 1, so both must be
    // there.
    uint32_t L(size_t i) const { return U(i) | (uint32_t(U(i + 1)) << 16); }
    const uint8_t* Bytes(size_t word) const { return p_ + 2 * word; }
    // Answers 0 for a start beyond the record, where the unsigned subtraction would wrap to a huge
    // size.
    size_t BytesFrom(size_t word) const { return word <= words_ ? 2 * (words_ - word) : 0; }

private:
    uint16_t function_;
    const uint8_t* p_;
    size_t words_;
};

// Carries out records one at a time on a single context. Two lists track the objects they create:
// slots_ maps the numbers used in the records to handles, and made_ holds the handles still to be
// deleted by the caller. Keep adds to both, and a delete record takes the object out of both.
class Player {
public:
    Player(Dc& dc, std::vector<HGDIOBJ>& made) : dc_(dc), h_(dc.Handle()), made_(made) {}

    void Play(const Record& r);

private:
    // A creation that failed still takes a slot, as a placeholder, because a null entry means
    // free. If slots 0, 1 and 2 are filled and 1 is deleted, the next object goes into 1. Every
    // creation record must therefore end here exactly once, or later numbers point at the wrong
    // objects.
    void Keep(HGDIOBJ object) {
        // The lowest free slot, as the records were numbered when written.
        auto it = std::find(slots_.begin(), slots_.end(), nullptr);
        if (it != slots_.end()) {
            *it = object ? object : kPlaceholder;
        } else if (slots_.size() < kMaxSlots) {
            slots_.push_back(object ? object : kPlaceholder);
        }
        if (object) made_.push_back(object);
    }
    // Null covers a number out of range, a freed slot and a placeholder alike, so callers need a
    // single test.
    HGDIOBJ SlotObject(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return nullptr;
        HGDIOBJ o = slots_[static_cast<size_t>(index)];
        return o == kPlaceholder ? nullptr : o;
    }
    // Points are stored x first, unlike the single coordinates of other records. The caller has
    // already checked that 2 * count words follow at.
    std::vector<POINT> Points(const Record& r, size_t at, size_t count) const {
        std::vector<POINT> pts(count);
        for (size_t i = 0; i < count; ++i) pts[i] = POINT{r.S(at + 2 * i), r.S(at + 2 * i + 1)};
        return pts;
    }
    void DibBlit(const Record& r, size_t dibAt, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                 uint32_t rop, bool ownColours, UINT usage);
    void Text(const Record& r);
    void ExtText(const Record& r);
    HBRUSH PatternFromBitmap16(const Record& r, size_t at);

    Dc& dc_;
    HDC h_;
    std::vector<HGDIOBJ>& made_;
    // Indexed by the object number in the records; null marks a free slot that Keep may fill
    // again.
    std::vector<HGDIOBJ> slots_;
};

// Draws the DIB that starts at word dibAt and runs to the end of the record. The destination is in
// logical units, and a bitmap that cannot be parsed or decoded draws nothing.
void Player::DibBlit(const Record& r, size_t dibAt, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                     uint32_t rop, bool ownColours, UINT usage) {
    const uint8_t* dib = r.Bytes(dibAt);
    size_t size = r.BytesFrom(dibAt);
    DibFormat f;
    // The infoSize test keeps size - f.infoSize below from wrapping when the header and colour
    // table claim more than the record holds.
    if (!ParseDib(dib, size, usage, &dc_, f) || f.infoSize > size) return;
    auto pixels = DecodeDib(f, dib + f.infoSize, size - f.infoSize, f.height, true);
    if (!pixels) return;
    BlitSource src;
    src.pixels = pixels.get();
    // Run-length data can skip over pixels, leaving some without a colour of their own.
    src.holes = f.rle;
    // For a bottom-up bitmap the source row is turned to count from the top: with height 100, sy
    // 10 and sh 20 it becomes 100 - 10 - 20 = 70. A top-down one keeps its sy.
    if (ownColours) {
        src.colours = BlitSource::Colours::Fixed;
        // StretchDIBits counts source rows from the bottom.
        if (!f.topDown) sy = f.height - sy - sh;
    } else {
        // A bitmap of a context: one bit per pixel makes it monochrome.
        src.mono = f.bitCount == 1;
        src.background = kWhite;
    }
    // Both corners are converted and the size taken from their difference, so scaling applies to
    // it too, and a mapping that flips an axis gives a negative width or height.
    POINT a = dc_.ToDevice(x, y), b = dc_.ToDevice(x + w, y + h);
    Blit(dc_, a.x, a.y, b.x - a.x, b.y - a.y, &src, sx, sy, sw, sh, rop);
}

// Layout is count, string padded to whole words, y, x. A count of 5 takes three words, so y is
// word 4, x is word 5 and the record needs six words.
void Player::Text(const Record& r) {
    if (!r.Has(1)) return;
    int count = r.S(0);
    // A negative count is raised to 0 before the cast, which would otherwise turn it into an
    // enormous size; the next line then rejects it.
    size_t stringWords = (static_cast<size_t>(std::max(count, 0)) + 1) / 2;
    if (count < 0 || !r.Has(1 + stringWords + 2)) return;
    std::string text(reinterpret_cast<const char*>(r.Bytes(1)), static_cast<size_t>(count));
    TextOutA(h_, r.S(1 + stringWords + 1), r.S(1 + stringWords), text.data(), count);
}

// Layout is y, x, count, options, a rectangle if the options call for one, the string, then
// optional character widths.
void Player::ExtText(const Record& r) {
    if (!r.Has(4)) return;
    int y = r.S(0), x = r.S(1), count = r.S(2);
    UINT options = r.U(3);
    size_t at = 4;
    RECT rect{};
    // The rectangle is stored only with these options, and its four words move the string from
    // word 4 to word 8.
    bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
    if (hasRect) {
        if (!r.Has(8)) return;
        rect = RECT{r.S(4), r.S(5), r.S(6), r.S(7)};
        at = 8;
    }
    if (count < 0) return;
    size_t stringWords = (static_cast<size_t>(count) + 1) / 2;
    if (!r.Has(at + stringWords)) return;
    std::string text(reinterpret_cast<const char*>(r.Bytes(at)), static_cast<size_t>(count));
    std::vector<int> dx;
    // Widths are used only if there is one for each character; otherwise the text takes its normal
    // spacing. With a rectangle and a count of 3, the string fills words 8 and 9 and the widths 10
    // to 12, so 13 words are needed.
    if (r.Has(at + stringWords + static_cast<size_t>(count)) && count > 0) {
        for (int i = 0; i < count; ++i) dx.push_back(r.S(at + stringWords + static_cast<size_t>(i)));
    }
    ExtTextOutA(h_, x, y, options, hasRect ? &rect : nullptr, text.data(), static_cast<UINT>(count),
                dx.empty() ? nullptr : dx.data());
}

// A pattern brush from a device-dependent bitmap (the 16-bit BITMAP
// header: type, width, height, bytes per row, planes and bits per pixel in
// one word, then the rows); monochrome ones only, which keep taking the
// text and background colours.
HBRUSH Player::PatternFromBitmap16(const Record& r, size_t at) {
    if (!r.Has(at + 5)) return nullptr;
    int width = r.S(at + 1), height = r.S(at + 2), widthBytes = r.S(at + 3);
    // Both values share one word: planes is its low byte, bits per pixel its high byte.
    int planes = r.Bytes(at + 4)[0], bits = r.Bytes(at + 4)[1];
    // A positive width makes widthBytes at least 1, so the division below cannot be by zero. The
    // 4096 limit bounds the memory a small record can ask for.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || planes != 1 || bits != 1 ||
        widthBytes < (width + 7) / 8)
        return nullptr;
    // Dividing instead of multiplying checks that height rows of widthBytes each are present
    // without forming a product that could overflow.
    if (r.BytesFrom(at + 5) / static_cast<size_t>(widthBytes) < static_cast<size_t>(height)) return nullptr;
    // CreateBitmap takes rows padded to 16 bits: a width of 17 gives 32 / 16 * 2 = 4 bytes.
    size_t stride = static_cast<size_t>((width + 15) / 16 * 2);
    std::vector<uint8_t> rows(stride * static_cast<size_t>(height), 0);
    // Rows are copied one by one because the stored row length may differ from stride. Extra bytes
    // are dropped, and a shorter row, such as 1 byte for a width of 8 where stride is 2, keeps its
    // zero padding.
    for (int y = 0; y < height; ++y)
        std::memcpy(&rows[static_cast<size_t>(y) * stride], r.Bytes(at + 5) + static_cast<size_t>(y) * widthBytes,
                    std::min<size_t>(stride, static_cast<size_t>(widthBytes)));
    HBITMAP bm = CreateBitmap(width, height, 1, 1, rows.data());
    HBRUSH brush = CreatePatternBrush(bm);
    DeleteObject(bm);
    return brush;
}

// Parameters are mostly stored in the reverse order of the matching GDI call, hence the falling
// indexes. Each case checks the word count before reading; a record too short is skipped, except
// that creation records still call Keep so that numbering holds.
void Player::Play(const Record& r) {
    switch (r.Function()) {
        case META_SETBKCOLOR:
            if (r.Has(2)) SetBkColor(h_, r.L(0));
            break;
        case META_SETTEXTCOLOR:
            if (r.Has(2)) SetTextColor(h_, r.L(0));
            break;
        case META_SETBKMODE:
            if (r.Has(1)) SetBkMode(h_, r.S(0));
            break;
        case META_SETMAPMODE:
            if (r.Has(1)) SetMapMode(h_, r.S(0));
            break;
        case META_SETROP2:
            if (r.Has(1)) SetROP2(h_, r.S(0));
            break;
        case META_SETPOLYFILLMODE:
            if (r.Has(1)) SetPolyFillMode(h_, r.S(0));
            break;
        case META_SETSTRETCHBLTMODE:
            if (r.Has(1)) SetStretchBltMode(h_, r.S(0));
            break;
        case META_SETTEXTALIGN:
            if (r.Has(1)) SetTextAlign(h_, r.U(0));
            break;
        case META_SETWINDOWORG:
            // The y word comes first: words 20, 10 set the origin to x 10, y 20. The other origin,
            // extent, move and line records are read the same way.
            if (r.Has(2)) SetWindowOrgEx(h_, r.S(1), r.S(0), nullptr);
            break;
        case META_SETWINDOWEXT:
            if (r.Has(2)) SetWindowExtEx(h_, r.S(1), r.S(0), nullptr);
            break;
        case META_SETVIEWPORTORG:
            if (r.Has(2)) SetViewportOrgEx(h_, r.S(1), r.S(0), nullptr);
            break;
        case META_SETVIEWPORTEXT:
            if (r.Has(2)) SetViewportExtEx(h_, r.S(1), r.S(0), nullptr);
            break;
        case META_OFFSETWINDOWORG:
            if (r.Has(2)) OffsetWindowOrgEx(h_, r.S(1), r.S(0), nullptr);
            break;
        case META_OFFSETVIEWPORTORG:
            if (r.Has(2)) OffsetViewportOrgEx(h_, r.S(1), r.S(0), nullptr);
            break;
        case META_MOVETO:
            if (r.Has(2)) MoveToEx(h_, r.S(1), r.S(0), nullptr);
            break;
        case META_LINETO:
            if (r.Has(2)) LineTo(h_, r.S(1), r.S(0));
            break;
        case META_RECTANGLE:
            // Stored as bottom, right, top, left.
            if (r.Has(4)) Rectangle(h_, r.S(3), r.S(2), r.S(1), r.S(0));
            break;
        case META_ROUNDRECT:
            // height, width, bottom, right, top, left
            if (r.Has(6)) RoundRect(h_, r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0));
            break;
        case META_ARC:
        case META_PIE:
        case META_CHORD: {
            // end y, x, start y, x, bottom, right, top, left
            if (!r.Has(8)) break;
            // The three calls take the same arguments, so one pointer serves them all.
            auto draw = r.Function() == META_ARC ? Arc : r.Function() == META_PIE ? Pie : Chord;
            draw(h_, r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0));
            break;
        }
        case META_ELLIPSE:
            if (r.Has(4)) Ellipse(h_, r.S(3), r.S(2), r.S(1), r.S(0));
            break;
        case META_SETPIXEL:
            // The colour fills words 0 and 1, followed by y and x.
            if (r.Has(4)) SetPixel(h_, r.S(3), r.S(2), r.L(0));
            break;
        case META_PATBLT:
            // Words 0 and 1 are the raster operation, then height, width, y and x.
            if (r.Has(6)) PatBlt(h_, r.S(5), r.S(4), r.S(3), r.S(2), r.L(0));
            break;
        case META_POLYGON:
        case META_POLYLINE: {
            if (!r.Has(1)) break;
            int n = r.S(0);
            // n is tested first, since a negative count cast to size_t would be huge. Three points
            // need 1 + 6 = 7 words.
            if (n < 2 || !r.Has(1 + 2 * static_cast<size_t>(n))) break;
            std::vector<POINT> pts = Points(r, 1, static_cast<size_t>(n));
            if (r.Function() == META_POLYGON)
                Polygon(h_, pts.data(), n);
            else
                Polyline(h_, pts.data(), n);
            break;
        }
        case META_POLYPOLYGON: {
            if (!r.Has(1)) break;
            int polys = r.S(0);
            if (polys < 1 || !r.Has(1 + static_cast<size_t>(polys))) break;
            std::vector<int> counts;
            size_t total = 0;
            for (int i = 0; i < polys; ++i) {
                int c = r.S(1 + static_cast<size_t>(i));
                // Returns from Play, as a break would only leave this loop and draw with an
                // incomplete list of counts.
                if (c < 2) return;
                counts.push_back(c);
                total += static_cast<size_t>(c);
            }
            // The points follow the counts. Two polygons of 3 and 4 points put them at word 3, and
            // 14 words of coordinates make 17 in all.
            size_t at = 1 + static_cast<size_t>(polys);
            if (!r.Has(at + 2 * total)) break;
            std::vector<POINT> pts = Points(r, at, total);
            PolyPolygon(h_, pts.data(), counts.data(), polys);
            break;
        }
        case META_TEXTOUT: Text(r); break;
        case META_EXTTEXTOUT: ExtText(r); break;
        // Saves left open by the records are undone by PlayMetaFile, which restores to the depth
        // it noted before playing.
        case META_SAVEDC: SaveDC(h_); break;
        case META_RESTOREDC:
            if (r.Has(1)) RestoreDC(h_, r.S(0));
            break;
        case META_INTERSECTCLIPRECT:
            if (r.Has(4)) IntersectClipRect(h_, r.S(3), r.S(2), r.S(1), r.S(0));
            break;
        case META_EXCLUDECLIPRECT:
            if (r.Has(4)) ExcludeClipRect(h_, r.S(3), r.S(2), r.S(1), r.S(0));
            break;
        case META_STRETCHDIB:
            // rop, usage, source h, w, y, x, destination h, w, y, x, DIB.
            if (r.Has(11))
                DibBlit(r, 11, r.S(10), r.S(9), r.S(8), r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.L(0), true, r.U(2));
            break;
        // Exactly 11 words means there is no bitmap, as a DIB header alone is longer than one
        // word. The operation then goes to PatBlt, with the destination one word further on
        // because of the reserved word.
        case META_DIBSTRETCHBLT:
            // rop, source h, w, y, x, [reserved when no DIB], destination h, w, y, x, DIB.
            if (r.Words() == 11)
                PatBlt(h_, r.S(10), r.S(9), r.S(8), r.S(7), r.L(0));
            else if (r.Has(11))
                DibBlit(r, 10, r.S(9), r.S(8), r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2), r.L(0), false,
                        DIB_RGB_COLORS);
            break;
        // Here 9 words mean no bitmap. With one, words 4 and 5 serve as both source and
        // destination size, since this record stores a single height and width.
        case META_DIBBITBLT:
            // rop, source y, x, [reserved when no DIB], h, w, destination y, x, DIB.
            if (r.Words() == 9)
                PatBlt(h_, r.S(8), r.S(7), r.S(6), r.S(5), r.L(0));
            else if (r.Has(9))
                DibBlit(r, 8, r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2), r.S(5), r.S(4), r.L(0), false,
                        DIB_RGB_COLORS);
            break;
        case META_SETDIBTODEV: {
            // usage, rows, first row, source y, x, h, w, destination y, x, DIB.
            if (!r.Has(10)) break;
            const uint8_t* dib = r.Bytes(9);
            size_t size = r.BytesFrom(9);
            DibFormat f;
            UINT usage = r.U(0);
            if (!ParseDib(dib, size, usage, &dc_, f) || f.infoSize > size) break;
            // The number of rows supplied, which may be fewer than the bitmap's height, so it is
            // checked against the bytes present.
            int rows = r.S(1);
            if (rows < 0) break;
            std::vector<uint8_t> info;
            // Run-length rows have no fixed length, so the byte count is limited instead: a stated
            // 5000 with 800 bytes in the record becomes 800. Plain rows are checked by stride: 30
            // rows of 12 bytes need 360. The header is copied because the metafile's bytes are
            // read-only.
            if (f.rle) {
                // The call reads biSizeImage bytes of runs: no more than the record holds.
                info.assign(dib, dib + f.infoSize);
                byte_order::Put32(info.data() + 20,
                                  static_cast<uint32_t>(std::min(f.sizeImage, size - f.infoSize)));
                if (size == f.infoSize) break;
            } else if (static_cast<size_t>(rows) > (size - f.infoSize) / f.stride) {
                break;
            }
            // Negative sizes become 0, as the cast to DWORD would make them enormous. The patched
            // header is passed only when one was made.
            SetDIBitsToDevice(h_, r.S(8), r.S(7), static_cast<DWORD>(std::max(r.S(6), 0)),
                              static_cast<DWORD>(std::max(r.S(5), 0)), r.S(4), r.S(3), r.U(2), static_cast<UINT>(rows),
                              dib + f.infoSize,
                              reinterpret_cast<const BITMAPINFO*>(info.empty() ? dib : info.data()), usage);
            break;
        }
        case META_SELECTOBJECT:
            if (r.Has(1))
                if (HGDIOBJ o = SlotObject(r.S(0))) SelectObject(h_, o);
            break;
        case META_SELECTCLIPREGION:
            if (r.Has(1)) {
                // An empty slot or a placeholder gives null, and a null region removes the
                // clipping. Region records only leave placeholders here, so selecting one clears
                // the clip; an object of another type is ignored.
                HGDIOBJ o = SlotObject(r.S(0));
                if (!o || GetObjectType(o) == OBJ_REGION) SelectClipRgn(h_, static_cast<HRGN>(o));
            }
            break;
        case META_DELETEOBJECT:
            if (r.Has(1) && r.S(0) >= 0 && static_cast<size_t>(r.S(0)) < slots_.size()) {
                // A reference, so clearing it below frees the entry in the table itself for the
                // next Keep.
                HGDIOBJ& slot = slots_[static_cast<size_t>(r.S(0))];
                if (slot && slot != kPlaceholder) {
                    // A selected object stays usable until replaced; the handle goes now.
                    DeleteObject(slot);
                    // Keeps the caller from deleting the same handle again after playing. It has
                    // to run while slot still holds the handle.
                    made_.erase(std::remove(made_.begin(), made_.end(), slot), made_.end());
                }
                // Frees a placeholder as well, because its number too is reused by later creation
                // records.
                slot = nullptr;
            }
            break;
        case META_CREATEPENINDIRECT:
            if (r.Has(5)) {
                LOGPEN pen{r.U(0), POINT{r.S(1), 0}, r.L(3)};
                // An unknown line style falls back to a solid pen; the mask leaves other style
                // bits out of the comparison.
                if ((pen.lopnStyle & PS_STYLE_MASK) > PS_INSIDEFRAME) pen.lopnStyle = PS_SOLID;
                Keep(CreatePenIndirect(&pen));
            } else {
                // A record too short to use still takes its slot.
                Keep(nullptr);
            }
            break;
        case META_CREATEBRUSHINDIRECT:
            if (r.Has(4)) {
                LOGBRUSH b{r.U(0), r.L(1), r.U(3)};
                // Other styles would need a bitmap or handle that this short record cannot carry,
                // so they become solid in the recorded colour, as does an unknown hatch on the
                // next line.
                if (b.lbStyle != BS_SOLID && b.lbStyle != BS_NULL && b.lbStyle != BS_HATCHED) b.lbStyle = BS_SOLID;
                if (b.lbStyle == BS_HATCHED && b.lbHatch > HS_DIAGCROSS) b.lbStyle = BS_SOLID;
                Keep(CreateBrushIndirect(&b));
            } else {
                Keep(nullptr);
            }
            break;
        case META_CREATEFONTINDIRECT:
            if (r.Has(9)) {
                LOGFONTA lf{};
                lf.lfHeight = r.S(0);
                lf.lfWidth = r.S(1);
                lf.lfEscapement = r.S(2);
                lf.lfOrientation = r.S(3);
                lf.lfWeight = r.S(4);
                std::memcpy(&lf.lfItalic, r.Bytes(5), 8);
                // The stored name may be cut short or missing, so only what the record holds is
                // copied, at most LF_FACESIZE - 1 bytes to leave room for the terminator.
                size_t faceBytes = std::min<size_t>(r.BytesFrom(9), LF_FACESIZE - 1);
                std::memcpy(lf.lfFaceName, r.Bytes(9), faceBytes);
                lf.lfFaceName[faceBytes] = '\0';
                Keep(CreateFontIndirectA(&lf));
            } else {
                Keep(nullptr);
            }
            break;
        case META_CREATEPALETTE: {
            HGDIOBJ made = nullptr;
            if (r.Has(2)) {
                size_t n = r.U(1);
                // The count must fit the entries present, which also covers the block copied
                // below: 16 entries need 4 + 64 = 68 bytes.
                if (n > 0 && n <= 1024 && r.BytesFrom(2) / 4 >= n) {
                    std::vector<uint8_t> block(4 + 4 * n);
                    // Version and count lie in the record just as at the head of a LOGPALETTE, so
                    // one copy from word 0 builds the structure.
                    std::memcpy(block.data(), r.Bytes(0), block.size());
                    made = CreatePalette(reinterpret_cast<const LOGPALETTE*>(block.data()));
                }
            }
            Keep(made);
            break;
        }
        case META_SELECTPALETTE:
            // The type is checked because the number may name a pen or another object, which must
            // not be cast to a palette.
            if (r.Has(1))
                if (HGDIOBJ o = SlotObject(r.S(0)); o && GetObjectType(o) == OBJ_PAL)
                    SelectPalette(h_, static_cast<HPALETTE>(o), FALSE);
            break;
        case META_REALIZEPALETTE: RealizePalette(h_); break;
        case META_SETPALENTRIES:
            if (r.Has(2)) {
                size_t n = r.U(1);
                // Word 0 is the first entry to change and word 1 the count. The change applies to
                // the palette currently selected in the context, not to a slot.
                if (r.BytesFrom(2) / 4 >= n)
                    SetPaletteEntries(static_cast<HPALETTE>(dc_.state.palette.handle), r.U(0), static_cast<UINT>(n),
                                      reinterpret_cast<const PALETTEENTRY*>(r.Bytes(2)));
            }
            break;
        case META_RESIZEPALETTE:
            if (r.Has(1)) ResizePalette(static_cast<HPALETTE>(dc_.state.palette.handle), r.U(0));
            break;
        case META_DIBCREATEPATTERNBRUSH: {
            // style, usage, then a 16-bit bitmap (BS_PATTERN) or a DIB.
            HBRUSH brush = nullptr;
            if (r.Has(2) && r.U(0) == BS_PATTERN) {
                brush = PatternFromBitmap16(r, 2);
            } else if (r.Has(2)) {
                const uint8_t* dib = r.Bytes(2);
                size_t size = r.BytesFrom(2);
                DibFormat f;
                if (ParseDib(dib, size, r.U(1), &dc_, f) && f.infoSize <= size) {
                    // Decoding to pixels first lets one path serve each bit depth; a bitmap that
                    // fails leaves brush null, and Keep then stores a placeholder.
                    if (auto px = DecodeDib(f, dib + f.infoSize, size - f.infoSize, f.height)) {
                        // Created without bits, as its pixels are replaced at once by the decoded
                        // ones. It only carries them to the brush and is then deleted.
                        HBITMAP bm = CreateBitmap(f.width, f.height, 1, 32, nullptr);
                        *Find<BitmapObject>(bm, OBJ_BITMAP)->pixels = *px;
                        brush = CreatePatternBrush(bm);
                        DeleteObject(bm);
                    }
                }
            }
            Keep(brush);
            break;
        }
        case META_CREATEPATTERNBRUSH:
        case META_CREATEREGION:
        case 0x00F8:  // a brush of the oldest format
            // Nothing is made for these kinds, but the number they took when written must stay
            // taken.
            Keep(nullptr);
            break;
        default: break;  // unknown or without effect here
    }
}

}  // namespace

// Checks the bytes again, so it can be called with a block that has not been checked; a bad one
// plays nothing. The Player lives for this call alone, so object numbers start afresh at each
// playing, while made outlives it for the caller to clean up.
void PlayRecords(Dc& dc, const uint8_t* data, size_t size, std::vector<HGDIOBJ>& made) {
    size_t end = CheckMetafile(data, size);
    if (!end) return;
    Player player(dc, made);
    size_t at = kMetaHeaderBytes;
    while (at + kRecordHeaderBytes <= end) {
        uint64_t record = uint64_t(byte_order::Get32(data + at)) * 2;
        // Keeps each step inside the block and moving forward, which the subtraction and the
        // advance below depend on.
        if (record < kRecordHeaderBytes || record > end - at) return;
        uint16_t function = byte_order::Get16(data + at + 4);
        if (function == kMetaEof) return;
        // Passes on the parameters only: a record of 5 words is 10 bytes, and without its 6-byte
        // header that leaves 2 words.
        player.Play(Record(function, data + at + kRecordHeaderBytes, (record - kRecordHeaderBytes) / 2));
        at += static_cast<size_t>(record);
    }
}

}  // namespace platform::gdi
