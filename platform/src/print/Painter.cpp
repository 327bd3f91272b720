// A printer page's records painted with cairo: text as glyphs of the faces
// the context measured with, at its advances; lines and fills as paths;
// pictures as images; clipping as clipping.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "gdi/Bitmap.h"
#include "gdi/Dib.h"
#include "gdi/Font.h"
#include "gdi/Metafile.h"
#include "platform/byteorder.h"
#include "platform/fonts.h"
#include "print/Print.h"

namespace platform::print {

namespace {

using gdi::RealFont;

// One record's parameter words, read only within the record.
struct Words {
    // Borrowed from the record buffer, so a Words value must not outlive the bytes it was made
    // from.
    const uint8_t* p;
    size_t n;
    // The readers below check nothing themselves, so callers ask Has(highest index + 1) first;
    // L(i) needs i + 2 words.
    bool Has(size_t k) const { return n >= k; }
    // Sign-extends, so the word 0xFFF0 reads as -16; coordinates and font heights rely on this.
    int S(size_t i) const { return static_cast<int16_t>(byte_order::Get16(p + 2 * i)); }
    uint16_t U(size_t i) const { return byte_order::Get16(p + 2 * i); }
    // The low word comes first: words 0x5678, 0x1234 give 0x12345678.
    uint32_t L(size_t i) const { return U(i) | (uint32_t(U(i + 1)) << 16); }
};

// Calls f(function, words) for each record of a recorder's bytes.
template <class F>
void EachRecord(const std::vector<uint8_t>& bytes, F f) {
    size_t at = gdi::kMetaHeaderBytes;
    while (at + gdi::kRecordHeaderBytes <= bytes.size()) {
        uint32_t size = byte_order::Get32(bytes.data() + at);
        uint16_t function = byte_order::Get16(bytes.data() + at + 4);
        // Sizes count 16-bit words and include the three header words. A size under 3 would wrap
        // size - 3 below, and a size of 0 would loop forever. A record running past the end stops
        // the walk; the records before it have already been delivered.
        if (size < 3 || function == gdi::kMetaEof || at + size_t(size) * 2 > bytes.size()) return;
        f(function, Words{bytes.data() + at + gdi::kRecordHeaderBytes, size - 3});
        at += size_t(size) * 2;
    }
}

// A created object waiting to be selected. Kind 0 matches none of the OBJ_ values, so such an
// object holds a number but changes nothing when selected.
struct Object {
    int kind = 0;  // OBJ_PEN, OBJ_BRUSH, OBJ_FONT
    LOGPEN pen{};
    LOGBRUSH brush{};
    LOGFONTA font{};
};

// The drawing state that SAVEDC copies. The clip is not here: cairo keeps it, so saved_ and
// cairo's own save stack have to move together.
struct State {
    LOGPEN pen{PS_SOLID, POINT{0, 0}, 0};
    LOGBRUSH brush{BS_SOLID, 0xFFFFFF, 0};
    LOGFONTA font{};
    COLORREF text = 0, back = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT align = 0;
    POINT at{};
};

void Colour(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Finds or makes the cairo face for a font file. The map keeps the reference for the life of the
// process, so callers must not destroy the result. The synthesis flags belong in the key because
// cairo sets them on the face itself: file a.ttf, index 0, made bold, gives "a.ttf|0b".
cairo_font_face_t* FaceOf(const RealFont& font) {
    static std::map<std::string, cairo_font_face_t*> faces;
    std::string key = font.file + "|" + std::to_string(font.fileIndex) + (font.synthBold ? "b" : "") +
                      (font.synthItalic ? "i" : "");
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(font.file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, font.fileIndex);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    unsigned synth = (font.synthBold ? CAIRO_FT_SYNTHESIZE_BOLD : 0) | (font.synthItalic ? CAIRO_FT_SYNTHESIZE_OBLIQUE : 0);
    if (synth) cairo_ft_font_face_set_synthesize(face, synth);
    faces[key] = face;
    return face;
}

class Painter {
public:
    // Text drawn before any font is selected needs a height; a negative one is a character height
    // without internal leading.
    explicit Painter(cairo_t* cr) : cr_(cr) { state_.font.lfHeight = -16; }

    void Play(uint16_t function, const Words& w);

private:
    // The position in objects_ is the number SELECTOBJECT uses, so a create record has to append
    // exactly one object even when its contents are unusable.
    void Keep(const Object& o) { objects_.push_back(o); }
    // Prepares colour, width and cap but draws nothing. On false the caller must not stroke, since
    // the source still holds an earlier colour. Styles other than PS_NULL, dashes included, come
    // out solid.
    bool Stroke() {
        if ((state_.pen.lopnStyle & 0xF) == PS_NULL) return false;
        Colour(cr_, state_.pen.lopnColor);
        // A pen of width 0 means one pixel in GDI, while cairo would draw nothing at width 0.
        cairo_set_line_width(cr_, std::max<LONG>(1, state_.pen.lopnWidth.x));
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        return true;
    }
    // Sets the source only; the caller adds the path and fills. Hatched brushes are painted as
    // their plain colour.
    bool Fill(COLORREF* colour = nullptr) {
        if (state_.brush.lbStyle == BS_NULL) return false;
        Colour(cr_, state_.brush.lbColor);
        if (colour) *colour = state_.brush.lbColor;
        return true;
    }
    void Line(int x, int y) {
        if (Stroke()) {
            // Pixel centres: a one-pixel line covers the row it names.
            const double half = (std::max<LONG>(1, state_.pen.lopnWidth.x) % 2) ? 0.5 : 0;
            cairo_move_to(cr_, state_.at.x + half, state_.at.y + half);
            cairo_line_to(cr_, x + half, y + half);
            cairo_stroke(cr_);
        }
        // The position moves even with a null pen, because the next LINETO starts from here.
        state_.at = POINT{x, y};
    }
    // Fills first so that the border lies over the fill.
    void Rect(int l, int t, int r, int b) {
        if (Fill()) {
            cairo_rectangle(cr_, l, t, r - l, b - t);
            cairo_fill(cr_);
        }
        if (Stroke()) {
            const double wdt = std::max<LONG>(1, state_.pen.lopnWidth.x);
            // The path is inset by half the pen so the border stays inside the rectangle: l = 10,
            // r = 20 and width 2 give a path from 11 to 19, which inks 10 to 20.
            cairo_rectangle(cr_, l + wdt / 2, t + wdt / 2, r - l - wdt, b - t - wdt);
            cairo_stroke(cr_);
        }
    }
    void Text(int x, int y, const char* text, int count, const std::vector<int>& dx);
    void Picture(const Words& w, size_t dibAt, int x, int y, int wd, int ht, int sx, int sy, int sw, int sh);

    cairo_t* cr_;
    State state_;
    std::vector<State> saved_;
    std::vector<Object> objects_;
};

// Turns the reference point into the top left of the text cell, then paints background, glyphs and
// rules from there, so these steps need not know the alignment.
void Painter::Text(int x, int y, const char* text, int count, const std::vector<int>& dx) {
    if (count <= 0) return;
    std::shared_ptr<RealFont> font = RealFont::Get(state_.font, state_.font.lfHeight);
    if (!font) return;
    std::vector<int> advances(static_cast<size_t>(count));
    int width = 0;
    for (int i = 0; i < count; ++i) {
        // A recorded advance wins; the font's own width serves characters beyond the end of dx, or
        // all of them when dx is empty.
        advances[size_t(i)] = size_t(i) < dx.size() ? dx[size_t(i)] : font->Advance(static_cast<unsigned char>(text[i]));
        width += advances[size_t(i)];
    }
    const TEXTMETRICA& m = font->metrics;
    int top = y;
    // TA_BASELINE contains the TA_BOTTOM bit, so it is compared whole and tested first. With y =
    // 100 and an ascent of 12, top becomes 88 and the baseline returns to 100.
    if ((state_.align & TA_BASELINE) == TA_BASELINE)
        top -= m.tmAscent;
    else if (state_.align & TA_BOTTOM)
        top -= m.tmHeight;
    // TA_CENTER likewise contains the TA_RIGHT bit; testing right first would shift centred text
    // by its whole width.
    if ((state_.align & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    else if (state_.align & TA_RIGHT)
        x -= width;
    if (state_.bkMode == OPAQUE) {
        Colour(cr_, state_.back);
        cairo_rectangle(cr_, x, top, width, m.tmHeight);
        cairo_fill(cr_);
    }
    Colour(cr_, state_.text);
    const double baseline = top + m.tmAscent;
    if (!font->file.empty()) {
        cairo_set_font_face(cr_, FaceOf(*font));
        cairo_set_font_size(cr_, font->em);
        std::vector<cairo_glyph_t> glyphs;
        double pen = x;
        for (int i = 0; i < count; ++i) {
            unsigned index = font->GlyphIndex(static_cast<unsigned char>(text[i]));
            // Index 0 is the missing glyph: nothing is drawn, but the pen still advances, so later
            // characters keep their places.
            if (index) glyphs.push_back(cairo_glyph_t{index, pen, baseline});
            pen += advances[size_t(i)];
        }
        cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
    } else {
        // The fixed-metric test font has no face file: a plain face at its cells.
        cairo_select_font_face(cr_, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, m.tmHeight);
        double pen = x;
        for (int i = 0; i < count; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            // One character at a time, since cairo_show_text on the whole string would space it by
            // its own advances.
            cairo_move_to(cr_, pen, baseline);
            cairo_show_text(cr_, Utf8Of1251(std::string(1, static_cast<char>(c))).c_str());
            pen += advances[size_t(i)];
        }
    }
    // Underline and strikeout are filled with the text colour still set as the source, across the
    // full advance width.
    if (state_.font.lfUnderline) {
        cairo_rectangle(cr_, x, baseline + font->underlineOffset, width, font->underlineSize);
        cairo_fill(cr_);
    }
    if (state_.font.lfStrikeOut) {
        cairo_rectangle(cr_, x, baseline - font->strikeOffset, width, font->strikeSize);
        cairo_fill(cr_);
    }
}

// Draws the source rectangle of a packed DIB, which starts at word dibAt of the record, into the
// destination rectangle. A negative wd or ht passes through to the scale and mirrors the picture.
void Painter::Picture(const Words& w, size_t dibAt, int x, int y, int wd, int ht, int sx, int sy, int sw, int sh) {
    const uint8_t* dib = w.p + 2 * dibAt;
    // Bytes left in the record: 50 words with the DIB at word 11 leave 78. A start past the end
    // gives 0 instead of wrapping.
    size_t size = w.n > dibAt ? 2 * (w.n - dibAt) : 0;
    gdi::DibFormat f;
    // Checking infoSize against size also keeps the subtraction on the next line from wrapping.
    if (!gdi::ParseDib(dib, size, DIB_RGB_COLORS, nullptr, f) || f.infoSize > size) return;
    std::unique_ptr<gdi::Bitmap> pixels = gdi::DecodeDib(f, dib + f.infoSize, size - f.infoSize, f.height, false);
    if (!pixels || sw <= 0 || sh <= 0 || wd == 0 || ht == 0) return;
    // A bottom-up DIB counts sy from its last row, while the decoded rows are used from the top:
    // height 100, sy = 0, sh = 30 starts at row 70.
    if (!f.topDown) sy = f.height - sy - sh;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels->Width(), pixels->Height());
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    cairo_surface_flush(image);
    // Copied row by row because cairo chooses the stride, which need not equal width times 4.
    for (int row = 0; row < pixels->Height(); ++row)
        std::memcpy(data + size_t(row) * size_t(stride), pixels->Row(row), size_t(pixels->Width()) * 4);
    // The pixels were written behind cairo's back, so it must be told before it uses the surface.
    cairo_surface_mark_dirty(image);
    cairo_save(cr_);
    // The clip is set before the transform, in page pixels. Without it the paint would also show
    // the parts of the image outside the source rectangle.
    cairo_rectangle(cr_, x, y, wd, ht);
    cairo_clip(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, double(wd) / sw, double(ht) / sh);
    // With x = 100, wd = 200, sx = 10 and sw = 50 the scale is 4, so image column 10 lands at 100
    // and column 60 at 300.
    cairo_set_source_surface(cr_, image, -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(image);
}

// Applies one record, to the state or to the page. Parameters mostly lie in reverse order of the
// GDI call, so y comes before x and bottom before left. A drawing or state record too short for
// its parameters is skipped.
void Painter::Play(uint16_t function, const Words& w) {
    switch (function) {
    case META_SAVEDC:
        saved_.push_back(state_);
        cairo_save(cr_);
        break;
    case META_RESTOREDC: {
        if (!w.Has(1)) break;
        int level = w.S(0);
        int depth = static_cast<int>(saved_.size());
        // Negative levels count back from the newest save, positive ones from the first: at depth
        // 3, -1 keeps 2 saves and 1 keeps none. Level 0 and levels never saved are ignored.
        int keep = level < 0 ? depth + level : level - 1;
        if (keep < 0 || keep >= depth) break;
        // Each popped state is matched by one cairo_restore, which brings back the clip of that
        // level; the last one popped is the state wanted.
        while (static_cast<int>(saved_.size()) > keep) {
            state_ = saved_.back();
            saved_.pop_back();
            cairo_restore(cr_);
        }
        break;
    }
    case META_SETBKCOLOR:
        if (w.Has(2)) state_.back = w.L(0);
        break;
    case META_SETTEXTCOLOR:
        if (w.Has(2)) state_.text = w.L(0);
        break;
    case META_SETBKMODE:
        if (w.Has(1)) state_.bkMode = w.S(0);
        break;
    case META_SETTEXTALIGN:
        if (w.Has(1)) state_.align = w.U(0);
        break;
    case META_MOVETO:
        if (w.Has(2)) state_.at = POINT{w.S(1), w.S(0)};
        break;
    case META_LINETO:
        if (w.Has(2)) Line(w.S(1), w.S(0));
        break;
    case META_POLYLINE:
    case META_POLYGON: {
        if (!w.Has(1)) break;
        size_t n = w.U(0);
        // One count word, then x and y for each point in natural order, so 3 points need 7 words.
        if (n < 2 || !w.Has(1 + 2 * n)) break;
        cairo_move_to(cr_, w.S(1), w.S(2));
        for (size_t i = 1; i < n; ++i) cairo_line_to(cr_, w.S(1 + 2 * i), w.S(2 + 2 * i));
        if (function == META_POLYGON) {
            cairo_close_path(cr_);
            // Preserving the path lets the outline below reuse it.
            if (Fill()) cairo_fill_preserve(cr_);
        }
        // Without a pen the path is dropped by hand; otherwise it would join the next record's
        // shape.
        if (Stroke())
            cairo_stroke(cr_);
        else
            cairo_new_path(cr_);
        break;
    }
    case META_RECTANGLE:
        if (w.Has(4)) Rect(w.S(3), w.S(2), w.S(1), w.S(0));
        break;
    case META_PATBLT: {
        if (!w.Has(6)) break;
        uint32_t rop = w.L(0);
        int h = w.S(2), wd = w.S(3), y = w.S(4), x = w.S(5);
        // These two operations ignore the brush; any other is painted as a plain brush fill, and a
        // null brush paints nothing.
        if (rop == BLACKNESS)
            Colour(cr_, 0);
        else if (rop == WHITENESS)
            Colour(cr_, 0xFFFFFF);
        else if (!Fill())
            break;
        cairo_rectangle(cr_, x, y, wd, h);
        cairo_fill(cr_);
        break;
    }
    case META_TEXTOUT: {
        if (!w.Has(1)) break;
        int count = w.S(0);
        // The string is padded to whole words: 5 characters take words 1 to 3, y is word 4 and x
        // word 5. Clamping the count first keeps a negative one from becoming a huge size.
        size_t words = (size_t(std::max(count, 0)) + 1) / 2;
        if (count < 0 || !w.Has(1 + words + 2)) break;
        Text(w.S(1 + words + 1), w.S(1 + words), reinterpret_cast<const char*>(w.p + 2), count, {});
        break;
    }
    case META_EXTTEXTOUT: {
        if (!w.Has(4)) break;
        int y = w.S(0), x = w.S(1), count = w.S(2);
        UINT options = w.U(3);
        // Either option puts a four-word rectangle, left to bottom in natural order, before the
        // string.
        size_t at = (options & (ETO_OPAQUE | ETO_CLIPPED)) ? 8 : 4;
        if (count < 0 || !w.Has(at)) break;
        size_t words = (size_t(count) + 1) / 2;
        if (!w.Has(at + words)) break;
        std::vector<int> dx;
        // Advances are taken all or none: with a rectangle and 5 characters the string is words 8
        // to 10 and the advances 11 to 15, so 16 words are needed.
        if (w.Has(at + words + size_t(count)))
            for (int i = 0; i < count; ++i) dx.push_back(w.S(at + words + size_t(i)));
        // This rectangle is filled whatever the background mode, and before the text so the glyphs
        // stay on top.
        if (at == 8 && (options & ETO_OPAQUE)) {
            Colour(cr_, state_.back);
            cairo_rectangle(cr_, w.S(4), w.S(5), w.S(6) - w.S(4), w.S(7) - w.S(5));
            cairo_fill(cr_);
        }
        // Limits the clip to this one string.
        cairo_save(cr_);
        if (at == 8 && (options & ETO_CLIPPED)) {
            cairo_rectangle(cr_, w.S(4), w.S(5), w.S(6) - w.S(4), w.S(7) - w.S(5));
            cairo_clip(cr_);
        }
        Text(x, y, reinterpret_cast<const char*>(w.p + 2 * at), count, dx);
        cairo_restore(cr_);
        break;
    }
    case META_INTERSECTCLIPRECT:
        if (!w.Has(4)) break;
        cairo_rectangle(cr_, w.S(3), w.S(2), w.S(1) - w.S(3), w.S(0) - w.S(2));
        cairo_clip(cr_);
        break;
    case META_EXCLUDECLIPRECT:
        if (!w.Has(4)) break;
        // Under the even-odd rule the area inside both rectangles is outside the clip, which cuts
        // the hole. Record coordinates are 16-bit, so the outer rectangle always encloses the
        // inner one. The winding rule is put back for later polygons.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr_, -100000, -100000, 200000, 200000);
        cairo_rectangle(cr_, w.S(3), w.S(2), w.S(1) - w.S(3), w.S(0) - w.S(2));
        cairo_clip(cr_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        break;
    case META_SELECTCLIPREGION:
        // Drops every clip rectangle at once, not just the latest; a later RESTOREDC still brings
        // back the clip saved with its level.
        if (w.Has(1) && w.S(0) == -1) cairo_reset_clip(cr_);
        break;
    case META_STRETCHDIB:
        if (w.Has(11)) Picture(w, 11, w.S(10), w.S(9), w.S(8), w.S(7), w.S(6), w.S(5), w.S(4), w.S(3));
        break;
    case META_DIBSTRETCHBLT:
        // The same layout as STRETCHDIB without the colour usage word, so each field and the DIB
        // sit one word lower.
        if (w.n > 11) Picture(w, 10, w.S(9), w.S(8), w.S(7), w.S(6), w.S(5), w.S(4), w.S(3), w.S(2));
        break;
    case META_CREATEPENINDIRECT: {
        Object o;
        o.kind = OBJ_PEN;
        // The colour follows both words of the width point, of which only x is used. A short
        // record keeps the default pen so that later numbers still match.
        if (w.Has(5)) o.pen = LOGPEN{w.U(0), POINT{w.S(1), 0}, w.L(3)};
        Keep(o);
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        Object o;
        o.kind = OBJ_BRUSH;
        if (w.Has(4)) o.brush = LOGBRUSH{w.U(0), w.L(1), w.U(3)};
        Keep(o);
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        // Painted as a mid grey.
        Object o;
        o.kind = OBJ_BRUSH;
        o.brush = LOGBRUSH{BS_SOLID, 0x808080, 0};
        Keep(o);
        break;
    }
    case META_CREATEFONTINDIRECT: {
        Object o;
        o.kind = OBJ_FONT;
        if (w.Has(9)) {
            LOGFONTA& lf = o.font;
            lf.lfHeight = w.S(0);
            lf.lfWidth = w.S(1);
            lf.lfEscapement = w.S(2);
            lf.lfOrientation = w.S(3);
            lf.lfWeight = w.S(4);
            // Copies the eight one-byte fields from lfItalic through lfPitchAndFamily, bytes 10 to
            // 17; the face name starts at byte 18.
            std::memcpy(&lf.lfItalic, w.p + 10, 8);
            // Leaves room for the terminator: 25 words hold 32 name bytes, of which 31 are taken.
            size_t faceBytes = std::min<size_t>(w.n > 9 ? 2 * (w.n - 9) : 0, LF_FACESIZE - 1);
            std::memcpy(lf.lfFaceName, w.p + 18, faceBytes);
            lf.lfFaceName[faceBytes] = '\0';
        }
        Keep(o);
        break;
    }
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH:
    // Not painted, but each takes its number so that the objects after it are found.
    case META_CREATEREGION: Keep(Object{}); break;
    case META_SELECTOBJECT: {
        if (!w.Has(1) || w.U(0) >= objects_.size()) break;
        const Object& o = objects_[w.U(0)];
        if (o.kind == OBJ_PEN) state_.pen = o.pen;
        if (o.kind == OBJ_BRUSH) state_.brush = o.brush;
        if (o.kind == OBJ_FONT) state_.font = o.font;
        break;
    }
    default: break;
    }
}

}  // namespace

// One to three bytes per character are enough for a 16-bit code: 0xC0 is U+0410 and becomes D0 90,
// while the euro sign U+20AC becomes E2 82 AC.
std::string Utf8Of1251(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        const char16_t u = gdi::UnicodeOf1251(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

void PaintRecords(cairo_t* cr, const std::vector<uint8_t>& records) {
    // A fresh painter for each call, so objects, saves and selected tools do not carry over from
    // one page to the next.
    Painter painter(cr);
    EachRecord(records, [&](uint16_t function, const Words& w) { painter.Play(function, w); });
}

void DescribeRecords(const std::vector<uint8_t>& records, std::vector<std::string>& out) {
    // A return here ends only this record; the walk goes on. Records that are too short or not
    // listed give no line.
    EachRecord(records, [&](uint16_t function, const Words& w) {
        // Holds only a word and up to four 16-bit numbers; the text, which can be longer, is
        // appended outside it.
        char line[96];
        switch (function) {
        case META_TEXTOUT: {
            int count = w.Has(1) ? w.S(0) : -1;
            size_t words = (size_t(std::max(count, 0)) + 1) / 2;
            if (count < 0 || !w.Has(1 + words + 2)) return;
            std::snprintf(line, sizeof line, "TextOut %d %d ", w.S(1 + words + 1), w.S(1 + words));
            // The text bytes are passed on as recorded, without conversion to UTF-8.
            out.push_back(line + std::string(reinterpret_cast<const char*>(w.p + 2), size_t(count)));
            return;
        }
        case META_EXTTEXTOUT: {
            if (!w.Has(4)) return;
            size_t at = (w.U(3) & (ETO_OPAQUE | ETO_CLIPPED)) ? 8 : 4;
            int count = w.S(2);
            if (count < 0 || !w.Has(at + (size_t(count) + 1) / 2)) return;
            std::snprintf(line, sizeof line, "TextOut %d %d ", w.S(1), w.S(0));
            out.push_back(line + std::string(reinterpret_cast<const char*>(w.p + 2 * at), size_t(count)));
            return;
        }
        case META_MOVETO:
        case META_LINETO:
            if (!w.Has(2)) return;
            std::snprintf(line, sizeof line, "%s %d %d", function == META_MOVETO ? "MoveTo" : "LineTo", w.S(1), w.S(0));
            break;
        case META_RECTANGLE:
        case META_INTERSECTCLIPRECT:
            if (!w.Has(4)) return;
            std::snprintf(line, sizeof line, "%s %d %d %d %d", function == META_RECTANGLE ? "Rectangle" : "Clip",
                          w.S(3), w.S(2), w.S(1), w.S(0));
            break;
        case META_SELECTCLIPREGION: std::snprintf(line, sizeof line, "NoClip"); break;
        case META_PATBLT:
            if (!w.Has(6)) return;
            std::snprintf(line, sizeof line, "PatBlt %d %d %d %d", w.S(5), w.S(4), w.S(3), w.S(2));
            break;
        case META_STRETCHDIB:
            if (!w.Has(11)) return;
            std::snprintf(line, sizeof line, "Picture %d %d %d %d", w.S(10), w.S(9), w.S(8), w.S(7));
            break;
        default: return;
        }
        out.push_back(line);
    });
}

}  // namespace platform::print
