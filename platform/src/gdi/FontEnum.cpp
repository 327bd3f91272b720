// Face families for EnumFontFamiliesA over fontconfig, and the notice that
// the installed faces changed.
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gdi/Font.h"
#include "platform/fonts.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace platform::gdi {

namespace {

// Lists the font families and styles a program may choose from, and tells windows when that list
// changes. EnumFontFamiliesA takes a sorted list from InstalledFaces, turns one entry at a time
// into the Windows structures with Describe, and hands them to the callback until it returns zero.
// The list comes from fontconfig or, when any are set, from the test faces alone. Describe
// realizes each reported face through RealFont::Get to obtain its metrics. CheckInstalledFaces
// reloads fontconfig and clears the face lookups before it notifies the windows.
struct Face {
    std::string family, style;
    int weight = FW_NORMAL;
    bool italic = false, fixedPitch = false, scalable = true, cyrillic = false;
    int pixelSize = 0;
};

// While this is not empty it replaces the fontconfig list entirely; the two are never mixed.
std::vector<TestFace> gTestFaces;

// One missing letter is enough to deny coverage. Ё and ё need their own test because they lie
// outside the contiguous range 0x410 to 0x44F. A null set counts as not covered.
bool CoversCyrillic(FcCharSet* set) {
    if (!set) return false;
    // А-я, Ё and ё of Windows-1251.
    for (FcChar32 c = 0x410; c <= 0x44F; ++c)
        if (!FcCharSetHasChar(set, c)) return false;
    return FcCharSetHasChar(set, 0x401) && FcCharSetHasChar(set, 0x451);
}

void ListInstalled(std::vector<Face>& faces);

std::vector<Face> InstalledFaces() {
    std::vector<Face> faces;
    if (!gTestFaces.empty()) {
        for (const TestFace& t : gTestFaces) {
            Face f;
            f.family = t.family;
            // Test faces carry no style name, so one is made up from weight and slant: 700 with
            // italic gives "Bold Italic", 600 without gives "Regular".
            f.style = t.italic ? (t.weight >= FW_BOLD ? "Bold Italic" : "Italic") : t.weight >= FW_BOLD ? "Bold" : "Regular";
            f.weight = t.weight;
            f.italic = t.italic;
            f.fixedPitch = t.fixedPitch;
            f.scalable = t.scalable;
            f.cyrillic = t.cyrillic;
            f.pixelSize = t.pixelSize;
            faces.push_back(f);
        }
    } else if (FontconfigReady()) {
        ListInstalled(faces);
    }
    // A stable order: by family, upright regular faces first.
    std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
        // Faces of one family must end up next to each other, because EnumFontFamiliesA recognises
        // a new family only by comparing with the previous entry.
        if (a.family != b.family) return a.family < b.family;
        if (a.italic != b.italic) return !a.italic;
        // Distance from the normal weight decides, so among 700, 400 and 500 the order becomes
        // 400, 500, 700 and the regular face represents its family.
        if (a.weight != b.weight) return std::abs(a.weight - FW_NORMAL) < std::abs(b.weight - FW_NORMAL);
        return a.pixelSize < b.pixelSize;
    });
    return faces;
}

void ListInstalled(std::vector<Face>& faces) {
    FcPattern* pattern = FcPatternCreate();
    // fontconfig returns only the properties named here, so a new FcPatternGet call below needs
    // its object added to this list. The variadic call must end in a null pointer, and the cast
    // gives it pointer size.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_SCALABLE,
                                            FC_CHARSET, FC_PIXEL_SIZE, static_cast<char*>(nullptr));
    // An empty pattern puts no condition on the fonts, and the null configuration means the
    // current one.
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* text = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, 0, &text) != FcResultMatch) continue;
        // Starts from the defaults in Face; a property the font does not state leaves its default
        // in place.
        Face f;
        f.family = reinterpret_cast<const char*>(text);
        if (FcPatternGetString(p, FC_STYLE, 0, &text) == FcResultMatch) f.style = reinterpret_cast<const char*>(text);
        int value = 0;
        if (FcPatternGetInteger(p, FC_WEIGHT, 0, &value) == FcResultMatch)
            f.weight = std::clamp(FcWeightToOpenType(value), 100, 900);
        // Oblique faces count as italic too, since anything but roman does.
        if (FcPatternGetInteger(p, FC_SLANT, 0, &value) == FcResultMatch) f.italic = value != FC_SLANT_ROMAN;
        // Character-cell fonts, whose value is above FC_MONO, are included as fixed; dual-width
        // ones lie below it and are not.
        if (FcPatternGetInteger(p, FC_SPACING, 0, &value) == FcResultMatch) f.fixedPitch = value >= FC_MONO;
        FcBool scalable = FcTrue;
        if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) == FcResultMatch) f.scalable = scalable == FcTrue;
        FcCharSet* chars = nullptr;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) == FcResultMatch) f.cyrillic = CoversCyrillic(chars);
        double pixels = 0;
        // Only bitmap faces get a size, rounded to whole pixels, so 12.5 becomes 13. Scalable
        // faces keep 0.
        if (!f.scalable && FcPatternGetDouble(p, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch)
            f.pixelSize = int(pixels + 0.5);
        faces.push_back(f);
    }
    // Safe to release here because the names were copied into std::string and the character set
    // was only examined inside the loop.
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
}

bool SameFamily(const std::string& a, const char* b) {
    // The length test is needed because strncasecmp looks at the first a.size() characters only;
    // without it "Arial" would equal "Arial Black".
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

void Describe(const Face& face, ENUMLOGFONTA& elf, NEWTEXTMETRICA& ntm) {
    // The caller reuses both structures for successive faces, so they are cleared first. The
    // strncpy calls below rely on this as well: they write at most size minus one bytes, and the
    // zero left behind ends a truncated name.
    elf = ENUMLOGFONTA{};
    ntm = NEWTEXTMETRICA{};
    LOGFONTA& lf = elf.elfLogFont;
    std::strncpy(lf.lfFaceName, face.family.c_str(), LF_FACESIZE - 1);
    lf.lfWeight = face.weight;
    lf.lfItalic = face.italic ? 1 : 0;
    lf.lfCharSet = face.cyrillic ? RUSSIAN_CHARSET : ANSI_CHARSET;
    lf.lfPitchAndFamily = face.fixedPitch ? BYTE(FIXED_PITCH | FF_MODERN) : BYTE(VARIABLE_PITCH);
    std::string full = face.family + (face.style.empty() ? "" : " " + face.style);
    std::strncpy(elf.elfFullName, full.c_str(), LF_FULLFACESIZE - 1);
    std::strncpy(elf.elfStyle, face.style.c_str(), LF_FACESIZE - 1);
    // Metrics of the face as it is realized: at 32 pixels for a scalable
    // face, at its own size for a bitmap face.
    const int height = face.scalable ? 32 : std::max(1, face.pixelSize);
    // A copy, so the probing height does not reach the caller's structure. The negative height
    // asks for the em, not the cell, to be 32 pixels.
    LOGFONTA probe = lf;
    probe.lfHeight = -height;
    auto real = RealFont::Get(probe, -height);
    const TEXTMETRICA& tm = real->metrics;
    ntm.tmHeight = tm.tmHeight;
    ntm.tmAscent = tm.tmAscent;
    ntm.tmDescent = tm.tmDescent;
    ntm.tmInternalLeading = tm.tmInternalLeading;
    ntm.tmExternalLeading = tm.tmExternalLeading;
    ntm.tmAveCharWidth = tm.tmAveCharWidth;
    ntm.tmMaxCharWidth = tm.tmMaxCharWidth;
    ntm.tmDigitizedAspectX = tm.tmDigitizedAspectX;
    ntm.tmDigitizedAspectY = tm.tmDigitizedAspectY;
    ntm.tmFirstChar = tm.tmFirstChar;
    ntm.tmLastChar = tm.tmLastChar;
    ntm.tmDefaultChar = tm.tmDefaultChar;
    ntm.tmBreakChar = tm.tmBreakChar;
    if (!face.scalable) {
        // A bitmap face's size is its em in pixels.
        ntm.tmHeight = face.pixelSize;
        ntm.tmInternalLeading = 0;
        // A fifth of the size, rounded down, goes below the baseline: 13 pixels give a descent of
        // 2 and an ascent of 11.
        ntm.tmAscent = face.pixelSize - face.pixelSize / 5;
        ntm.tmDescent = ntm.tmHeight - ntm.tmAscent;
    }
    // Weight, slant and character set come from the listed face, since the realized font may be a
    // substitute.
    ntm.tmWeight = face.weight;
    ntm.tmItalic = face.italic ? 1 : 0;
    ntm.tmCharSet = lf.lfCharSet;
    // TMPF_FIXED_PITCH is set for a variable pitch.
    int pitch = face.fixedPitch ? int(FF_MODERN) : int(TMPF_FIXED_PITCH);
    if (face.scalable) pitch |= TMPF_TRUETYPE | TMPF_VECTOR;
    ntm.tmPitchAndFamily = BYTE(pitch);
    ntm.ntmFlags = 0;
    if (face.italic) ntm.ntmFlags |= NTM_ITALIC;
    if (face.weight >= FW_BOLD) ntm.ntmFlags |= NTM_BOLD;
    // Regular means neither italic nor bold, so an upright face of weight 600 still counts as
    // regular.
    if (!face.italic && face.weight < FW_BOLD) ntm.ntmFlags |= NTM_REGULAR;
    ntm.ntmSizeEM = face.scalable ? 2048 : UINT(face.pixelSize);
    ntm.ntmCellHeight = UINT(ntm.tmHeight);
    ntm.ntmAvgWidth = UINT(ntm.tmAveCharWidth);
    // Written last, because probe was copied from lf. The positive value is the cell height, not
    // the em.
    lf.lfHeight = ntm.tmHeight;
    lf.lfWidth = ntm.tmAveCharWidth;
}

}  // namespace

void SetTestFaces(const TestFace* faces, int count) {
    // A count of zero or less empties the list, which returns InstalledFaces to fontconfig.
    gTestFaces.assign(faces, faces + std::max(0, count));
}

// Returns true only if a changed configuration was actually reloaded. It does nothing by itself
// between calls, so changes are noticed only when it is called.
bool CheckInstalledFaces() {
    if (!FontconfigReady() || FcConfigUptoDate(nullptr) == FcTrue) return false;
    if (FcInitBringUptoDate() != FcTrue) return false;
    // Must come before the messages: SendMessageA waits for the window, which may well create
    // fonts while handling WM_FONTCHANGE, and these should use fresh lookups.
    ForgetFaceLookups();
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL {
            SendMessageA(window, WM_FONTCHANGE, 0, 0);
            return TRUE;
        },
        0);
    return true;
}

}  // namespace platform::gdi

// With a family name it reports each face of that family, without one a single face per family.
// The result is the callback's last answer; it is 1 when no face was reported and 0 for a null
// callback.
int EnumFontFamiliesA(HDC, const char* family, FONTENUMPROCA proc, LPARAM lParam) {
    if (!proc) return 0;
    const std::vector<platform::gdi::Face> faces = platform::gdi::InstalledFaces();
    int answer = 1;
    // One pair of structures serves the whole enumeration, so a callback that wants to keep the
    // data has to copy it.
    ENUMLOGFONTA elf;
    NEWTEXTMETRICA ntm;
    if (family && *family) {
        for (const auto& face : faces) {
            if (!platform::gdi::SameFamily(face.family, family)) continue;
            platform::gdi::Describe(face, elf, ntm);
            answer = proc(&elf, &ntm, face.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, lParam);
            if (!answer) break;
        }
        return answer;
    }
    // The first face of each family (the sort put its regular face first).
    for (size_t i = 0; i < faces.size(); ++i) {
        // Depends on the sort: for Arial, Arial, Courier the entries 0 and 2 are reported. The
        // first entry has no predecessor, hence the test of i.
        if (i && faces[i].family == faces[i - 1].family) continue;
        platform::gdi::Describe(faces[i], elf, ntm);
        answer = proc(&elf, &ntm, faces[i].scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, lParam);
        if (!answer) break;
    }
    return answer;
}
