// Font realization: face choice through fontconfig, metrics and glyphs
// through FreeType, and the fixed-metric test font.
#include "gdi/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <strings.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <optional>

namespace platform::gdi {

namespace {

// Turns a logical font and a device height into a shared font object that holds text metrics and
// one glyph image per character code. RealFont::Get looks in its own cache first, then lets
// ChooseFace pick a file through fontconfig and MakeFtFont open it with FreeType; when that yields
// nothing, or the test flag is set, TestFont takes its place. FinishMetrics then fills in the
// fields that both kinds share, before the font enters the cache. Glyphs of FreeType fonts are
// rendered on first use. The test flag, the face lookups and the font cache are state shared by
// all callers.
bool gTestFont = false;

enum class Family { Sans, Serif, Mono };

// Faces of the system the programs were written for, by their lower-case
// name, and the kind of face that stands in for each.
const std::pair<const char*, Family> kKnownFaces[] = {
    {"arial", Family::Sans},         {"helvetica", Family::Sans},
    {"ms sans serif", Family::Sans}, {"microsoft sans serif", Family::Sans},
    {"tahoma", Family::Sans},        {"verdana", Family::Sans},
    {"segoe ui", Family::Sans},      {"system", Family::Sans},
    {"ms shell dlg", Family::Sans},  {"ms shell dlg 2", Family::Sans},
    {"small fonts", Family::Sans},   {"times new roman", Family::Serif},
    {"times", Family::Serif},        {"ms serif", Family::Serif},
    {"georgia", Family::Serif},      {"courier new", Family::Mono},
    {"courier", Family::Mono},       {"fixedsys", Family::Mono},
    {"terminal", Family::Mono},      {"lucida console", Family::Mono},
    {"consolas", Family::Mono},
};

// Metric-compatible faces first.
const std::array<const char*, 2>& Candidates(Family f) {
    // ChooseFace tries the names from left to right and takes the first one installed, so the
    // order within a pair is the preference.
    static const std::array<const char*, 2> sans{"Liberation Sans", "DejaVu Sans"},
        serif{"Liberation Serif", "DejaVu Serif"}, mono{"Liberation Mono", "DejaVu Sans Mono"};
    return f == Family::Serif ? serif : f == Family::Mono ? mono : sans;
}

// One face inside a font file. The index matters for collections, where one file holds several
// faces, and must travel with the path to FT_New_Face.
struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
};

// The lambda initialises the static once, so FcInit runs a single time. A failure is remembered as
// well, and later calls return false without trying again.
bool FcReady() {
    static bool ready = [] {
        if (FcInit() != FcTrue) return false;
        // fontconfig frees what it allocated while reading its configuration
        // only in FcFini; without it every run reports that memory as lost.
        std::atexit(FcFini);
        return true;
    }();
    return ready;
}

// The installed face of exactly this family (fontconfig's nearest style),
// or nothing; generic names ("sans-serif") take whatever fontconfig gives.
std::map<std::string, std::optional<FaceFile>>& LookupCache() {
    // Kept behind a function so that Lookup and ForgetFaceLookups work on the same map. An empty
    // optional is a stored answer too: it records that the family was not found.
    static std::map<std::string, std::optional<FaceFile>> cache;
    return cache;
}

std::optional<FaceFile> Lookup(const std::string& family, bool bold, bool italic, bool generic) {
    auto& cache = LookupCache();
    // The style is part of the key because bold and italic variants may live in different files:
    // bold italic "tahoma" becomes "tahoma|bi", the regular face "tahoma|".
    std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::optional<FaceFile> found;
    if (FcReady()) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        // Both substitutions have to run before FcFontMatch: the first applies the configured
        // rules, the second fills in the properties the pattern still lacks.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result;
        // A match is only the nearest face, not necessarily the family asked for. Without the name
        // check below, an absent family would silently come back as some unrelated font.
        FcPattern* match = FcFontMatch(nullptr, pat, &result);
        if (match) {
            FcChar8* fam = nullptr;
            bool same = generic;
            // A face can carry several family names, for instance in different languages, so they
            // are tried by index until one agrees, ignoring case, or the list ends. For a generic
            // request the loop does not run at all.
            for (int i = 0; !same && FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
                same = strcasecmp(reinterpret_cast<const char*>(fam), family.c_str()) == 0;
            FcChar8* file = nullptr;
            int index = 0;
            if (same && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                FcChar8* first = nullptr;
                FcPatternGetString(match, FC_FAMILY, 0, &first);
                // The file and family strings belong to the match pattern, so they are copied into
                // FaceFile before that pattern is destroyed. A generic request reports the real
                // name of the face found instead of "serif" or the like.
                found = FaceFile{reinterpret_cast<const char*>(file), index,
                                 generic && first ? reinterpret_cast<const char*>(first) : family};
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
    }
    // Stored even when nothing was found, which spares a repeated fontconfig match for a missing
    // family until ForgetFaceLookups clears the map.
    cache[key] = found;
    return found;
}

// Changes ASCII letters only and does not depend on the locale; bytes of Cyrillic names pass
// through unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Goes from the most to the least specific choice: the name itself, the candidates for its kind,
// then a generic family. A name listed in kKnownFaces skips the first step, so "Arial" leads to
// the Sans candidates even where a face called Arial is installed. The result is empty only when
// the generic lookup fails as well.
std::optional<FaceFile> ChooseFace(const LOGFONTA& lf, bool bold, bool italic) {
    // One byte longer than lfFaceName and zeroed, so the copy ends in a zero even when the name
    // fills its whole field.
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
    // Lower case is needed because the table is compared exactly. With the suffix removed, "Arial
    // Cyr" becomes "arial cyr" and then "arial"; the length test keeps a bare " cyr" from turning
    // into an empty name.
    std::string requested = Lower(name);
    // "Arial Cyr" and the like name the Cyrillic half of the same face.
    if (requested.size() > 4 && requested.compare(requested.size() - 4, 4, " cyr") == 0)
        requested.resize(requested.size() - 4);
    std::optional<Family> kind;
    for (const auto& [known, family] : kKnownFaces)
        if (requested == known) kind = family;
    if (!kind && !requested.empty())
        if (auto f = Lookup(name, bold, italic, false)) return f;
    if (!kind) {
        // The low two bits hold the pitch and the high four the family. Either a fixed pitch or
        // FF_MODERN is enough for Mono, and this is tested before FF_ROMAN, so a fixed-pitch roman
        // request gives Mono.
        BYTE pitch = lf.lfPitchAndFamily & 3, family = lf.lfPitchAndFamily & 0xF0;
        kind = pitch == FIXED_PITCH || family == FF_MODERN ? Family::Mono
               : family == FF_ROMAN                        ? Family::Serif
                                                           : Family::Sans;
    }
    for (const char* candidate : Candidates(*kind))
        if (auto f = Lookup(candidate, bold, italic, false)) return f;
    const char* generic = *kind == Family::Mono ? "monospace" : *kind == Family::Serif ? "serif" : "sans-serif";
    return Lookup(generic, bold, italic, true);
}

// One FreeType library serves all faces. It is null when initialisation failed, which MakeFtFont
// tests before opening a face.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Glyph images larger than this are not made: a stored picture may ask for
// a font far taller than any target, and an image takes memory and time in
// proportion to its area. Such a glyph keeps its advance and shows nothing.
constexpr long long kMaxGlyphPixels = 2048 * 2048;

// ---- The fixed-metric test font ----

class TestFont : public RealFont {
public:
    // A height of 16 gives a width of 8, an ascent of 12, a descent of 4 and a box of 7 x 15
    // pixels. The descent is a quarter rounded down and the ascent is the rest, so the two add up
    // to the height.
    explicit TestFont(const LOGFONTA& lf, int deviceHeight) {
        // The sign is dropped, so -16 and 16 give the same font, unlike in MakeFtFont. Zero means
        // 16.
        int h = deviceHeight == 0 ? 16 : std::abs(deviceHeight);
        int w = std::max(1, h / 2);
        TEXTMETRICA& m = metrics;
        m.tmHeight = h;
        m.tmAscent = h - h / 4;
        m.tmDescent = h / 4;
        m.tmAveCharWidth = m.tmMaxCharWidth = w;
        face = "Tavrix Test";
        underlineOffset = m.tmDescent > 1 ? 1 : 0;
        strikeOffset = m.tmAscent / 2;
        (void)lf;
        // The advances are set before the size check, so a font too large for images still
        // measures text. At height 4096 the width is 2048, over the pixel limit, and the box stays
        // empty.
        box_.advance = w;
        blank_.advance = w;
        if (static_cast<long long>(w) * h > kMaxGlyphPixels) return;
        box_.top = m.tmAscent - 1;
        // One column and one row less than the cell, so that neighbouring boxes stay apart; max
        // keeps at least one pixel in tiny fonts.
        box_.width = std::max(1, w - 1);
        box_.height = std::max(1, h - 1);
        box_.coverage.assign(static_cast<size_t>(box_.width) * box_.height, 255);
    }
    // Control codes, the space and the no-break space 0xA0 show nothing but advance like the box,
    // which keeps the font fixed-pitch.
    const Glyph& GlyphOf(unsigned char c) override { return c <= 0x20 || c == 0xA0 ? blank_ : box_; }

private:
    Glyph box_, blank_;
};

// ---- FreeType faces ----

class FtFont : public RealFont {
public:
    // Takes ownership of the face, which the destructor releases. The pixel size must already be
    // set, because the emboldening is derived from it.
    FtFont(FT_Face face, bool bold, bool italic) : face_(face), emboldenBy_(0), slant_(false) {
        // Emboldening is done only when the file has no bold style of its own. The strength is in
        // 1/64 pixel: at 32 pixels per em it is 128, which is 2 pixels, or a sixteenth of the em.
        if (bold && !(face->style_flags & FT_STYLE_FLAG_BOLD)) emboldenBy_ = face->size->metrics.y_ppem * 4;
        slant_ = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    }
    ~FtFont() override { FT_Done_Face(face_); }

    // The code is marked as loaded even if Load gave up halfway, so a glyph that cannot be
    // rendered is tried once and then stays empty. The reference points into glyphs_ and is valid
    // as long as the font lives.
    const Glyph& GlyphOf(unsigned char c) override {
        if (!loaded_[c]) {
            Load(c);
            loaded_[c] = true;
        }
        return glyphs_[c];
    }
    unsigned GlyphIndex(unsigned char c) override { return FT_Get_Char_Index(face_, c < 0x80 ? c : UnicodeOf1251(c)); }
    bool Emboldened() const { return emboldenBy_ != 0; }
    bool Slanted() const { return slant_; }

private:
    void Load(unsigned char c) {
        Glyph& g = glyphs_[c];
        char16_t u = c < 0x80 ? c : UnicodeOf1251(c);
        // A character the face lacks gives index 0, which is loaded like any other and normally
        // draws the face's missing-glyph shape.
        FT_UInt index = FT_Get_Char_Index(face_, u);
        // Embedded bitmaps are refused because emboldening and slanting need an outline. On
        // failure the glyph keeps its zero advance and empty image.
        if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return;
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Both changes must come before the box is measured and the glyph rendered, or the
            // size check and the image would describe the unchanged outline.
            if (emboldenBy_) FT_Outline_Embolden(&slot->outline, emboldenBy_);
            if (slant_) {
                // The factors are 16.16 fixed point. 0x366A is about 0.2126, so a point 10 pixels
                // above the baseline moves about 2.1 pixels to the right, while points on the
                // baseline stay put.
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
                FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        // The advance is in 1/64 pixel and is rounded to the nearest: 650 becomes 10 and 672,
        // exactly 10.5, becomes 11. It is set before the returns below, so an oversized glyph
        // still moves the pen.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        // Makes room for the thicker strokes. Glyphs with zero advance, such as combining marks,
        // must keep it to stay over their neighbour.
        if (emboldenBy_ && g.advance) g.advance += 1;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            // The lower edge is rounded down and the upper one up to whole pixels: xMin -10 and
            // xMax 130 give -1 and 3, a width of 4. Checking before FT_Render_Glyph avoids the
            // memory and time the limit is there to save.
            long long w = ((box.xMax + 63) >> 6) - (box.xMin >> 6), h = ((box.yMax + 63) >> 6) - (box.yMin >> 6);
            if (w * h > kMaxGlyphPixels) return;
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.coverage.assign(static_cast<size_t>(g.width) * g.height, 0);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                // Rows lie pitch bytes apart, which can differ from the width, so the source
                // cannot be copied as one block into the tightly packed coverage.
                const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                // In a one-bit bitmap the leftmost pixel is the highest bit: x = 10 reads bit 5 of
                // byte 1 and is widened to 0 or 255.
                uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
                g.coverage[static_cast<size_t>(y) * g.width + x] = v;
            }
    }

    FT_Face face_;
    FT_Pos emboldenBy_;
    bool slant_;
    std::array<Glyph, 256> glyphs_{};
    std::array<bool, 256> loaded_{};
};

// Returns null when no face, library, readable file or usable size is available, and RealFont::Get
// then falls back to the test font. Metrics are computed in font units and multiplied by scale, so
// they follow the design values and not hinted ones.
std::shared_ptr<RealFont> MakeFtFont(const LOGFONTA& lf, int deviceHeight) {
    // ChooseFace asks for a bold file from FW_SEMIBOLD upwards; FtFont synthesises the weight if
    // the chosen file is not bold.
    bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
    std::optional<FaceFile> file = ChooseFace(lf, bold, italic);
    if (!file || !Library()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), file->path.c_str(), file->index, &face) != 0) return nullptr;
    // GlyphIndex and Load pass Unicode values, so the Unicode map has to be the active one.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    double upem = face->units_per_EM ? face->units_per_EM : 2048;
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // Both values count away from the baseline as positive numbers; the face's own descender is
    // normally negative and is therefore negated.
    double winAscent = os2 ? os2->usWinAscent : face->ascender;
    double winDescent = os2 ? os2->usWinDescent : -face->descender;
    if (winAscent + winDescent <= 0) winAscent = upem * 0.9, winDescent = upem * 0.2;
    // With 2048 units per em, ascent 1854 and descent 434, height -16 scales by 16/2048 and the em
    // is 16 pixels. Height 16 scales by 16/2288, and the em shrinks to about 14.3 so that the
    // whole cell fits.
    int h = deviceHeight == 0 ? -16 : deviceHeight;
    // A negative height is the em, a positive one the whole cell.
    double scale = h < 0 ? -h / upem : h / (winAscent + winDescent);
    double em = scale * upem;
    // At 72 dpi a point equals a pixel, so the em in pixels is passed directly, in 1/64 units. No
    // FtFont owns the face yet, hence the explicit FT_Done_Face on failure.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto font = std::make_shared<FtFont>(face, bold, italic);
    TEXTMETRICA& m = font->metrics;
    m.tmAscent = Round(winAscent * scale);
    // For a positive height the descent is the remainder, so rounding cannot make the cell differ
    // from the height asked for. In the example above -16 gives 14 + 3 = 17, while 16 gives 13 + 3
    // = 16.
    m.tmDescent = h > 0 ? h - m.tmAscent : Round(winDescent * scale);
    m.tmHeight = m.tmAscent + m.tmDescent;
    m.tmInternalLeading = std::max(0, static_cast<int>(m.tmHeight) - Round(em));
    if (hhea) {
        // The part of the line gap that the Windows cell already covers is taken off: with a gap
        // of 100, a cell of 2288 and hhea extents of 2200, 12 units remain. A negative result
        // counts as zero.
        double gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        m.tmExternalLeading = std::max(0, Round(gap * scale));
    }
    double avg = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    m.tmAveCharWidth = std::max(1, Round(avg * scale));
    m.tmMaxCharWidth = std::max<int>(m.tmAveCharWidth, Round(face->max_advance_width * scale));
    font->face = file->family;
    font->file = file->path;
    font->fileIndex = file->index;
    font->em = em;
    font->synthBold = font->Emboldened();
    font->synthItalic = font->Slanted();
    font->underlineSize = std::max(1, Round(face->underline_thickness * scale));
    // FreeType gives the middle of the underline, negative below the baseline, so half the
    // thickness is subtracted to reach its top row. The line stays at least one row below the
    // baseline.
    font->underlineOffset = std::max(1, Round(-face->underline_position * scale - font->underlineSize / 2.0));
    if (os2 && os2->yStrikeoutSize > 0) {
        font->strikeSize = std::max(1, Round(os2->yStrikeoutSize * scale));
        font->strikeOffset = Round(os2->yStrikeoutPosition * scale);
    } else {
        font->strikeSize = font->underlineSize;
        font->strikeOffset = m.tmAscent / 3;
    }
    return font;
}

void FinishMetrics(RealFont& f, const LOGFONTA& lf) {
    TEXTMETRICA& m = f.metrics;
    m.tmWeight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
    m.tmDigitizedAspectX = m.tmDigitizedAspectY = 96;
    m.tmFirstChar = 0x20;
    m.tmLastChar = 0xFF;
    m.tmDefaultChar = 0x1F;
    m.tmBreakChar = 0x20;
    m.tmItalic = lf.lfItalic ? 1 : 0;
    m.tmUnderlined = lf.lfUnderline ? 1 : 0;
    m.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // Pitch is measured, not taken from the request: a narrow and a wide letter with equal advance
    // mean a fixed font. This already loads two glyphs, so the font must be fully built before
    // FinishMetrics is called.
    bool fixed = f.GlyphOf('i').advance == f.GlyphOf('W').advance;
    BYTE family = lf.lfPitchAndFamily & 0xF0;
    if (family == FF_DONTCARE) family = fixed ? FF_MODERN : FF_SWISS;
    // The flag works against its name: set means variable pitch, so a fixed font gets zero here.
    BYTE pitch = fixed ? BYTE(0) : BYTE(TMPF_FIXED_PITCH);
    m.tmPitchAndFamily = static_cast<BYTE>(family | TMPF_TRUETYPE | TMPF_VECTOR | pitch);
    m.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? BYTE(RUSSIAN_CHARSET) : lf.lfCharSet;
}

}  // namespace

std::shared_ptr<RealFont> RealFont::Get(const LOGFONTA& lf, int deviceHeight) {
    // A small cache of recently used fonts, most recent first.
    struct Entry {
        std::string key;
        std::shared_ptr<RealFont> font;
    };
    static std::list<Entry> cache;
    // The key is the raw bytes of what affects realization. lfHeight, lfWidth, lfEscapement and
    // lfOrientation come before lfWeight in the structure and are left out; deviceHeight stands
    // for the size.
    std::string key(reinterpret_cast<const char*>(&lf.lfWeight), sizeof lf.lfWeight);
    key.append(reinterpret_cast<const char*>(&lf.lfItalic), sizeof(LOGFONTA) - offsetof(LOGFONTA, lfItalic));
    key.append(reinterpret_cast<const char*>(&deviceHeight), sizeof deviceHeight);
    // With the flag in the key, fonts of both modes can share the cache, and SetTestFont need not
    // empty it.
    key.push_back(gTestFont ? 'T' : 'F');
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->key == key) {
            // Moves the node to the front without copying, which keeps the list ordered by last
            // use for the eviction below.
            cache.splice(cache.begin(), cache, it);
            return cache.front().font;
        }
    std::shared_ptr<RealFont> font;
    if (!gTestFont) font = MakeFtFont(lf, deviceHeight);
    // Without any installed face the test font's boxes still show text.
    if (!font) font = std::make_shared<TestFont>(lf, deviceHeight);
    // Done before the font is stored, since later callers receive the same object straight from
    // the cache.
    FinishMetrics(*font, lf);
    cache.push_front(Entry{key, font});
    // Beyond 48 fonts the least recently used one goes. Only the cache's reference is dropped; a
    // caller still holding the pointer keeps the font alive.
    if (cache.size() > 48) cache.pop_back();
    return font;
}

void SetTestFont(bool on) { gTestFont = on; }

// Uses the same weight and italic tests as MakeFtFont, so both arrive at the same file. On false,
// path and index are left untouched.
bool InstalledFaceFile(const LOGFONTA& lf, std::string& path, int& index) {
    const std::optional<FaceFile> file = ChooseFace(lf, lf.lfWeight >= FW_SEMIBOLD, lf.lfItalic != 0);
    if (!file) return false;
    path = file->path;
    index = file->index;
    return true;
}

void ForgetFaceLookups() { LookupCache().clear(); }

bool FontconfigReady() { return FcReady(); }

}  // namespace platform::gdi
