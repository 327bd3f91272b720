// Realized fonts: a logical font at a pixel size, bound to an installed
// face (FreeType, found through fontconfig) or to the fixed-metric test
// font, with its metrics and glyph images for the 256 Windows-1251 codes.
// Realized fonts are cached; a pointer stays valid while held. Glyph images
// above 2048 x 2048 pixels are not made: such a glyph keeps its advance and
// shows nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fonts.h"

namespace platform::gdi {

struct Glyph {
    int advance = 0;
    int left = 0;  // bitmap's left edge from the pen position
    int top = 0;   // bitmap's top row above the baseline
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width x height, 0..255
};

class RealFont {
public:
    virtual ~RealFont() = default;

    // The font of lf with its height in device pixels (sign as lfHeight).
    static std::shared_ptr<RealFont> Get(const LOGFONTA& lf, int deviceHeight);

    TEXTMETRICA metrics{};
    std::string face;         // the face used
    int underlineOffset = 1;  // rows below the baseline
    int underlineSize = 1;
    int strikeOffset = 1;  // rows above the baseline
    int strikeSize = 1;
    // The face file behind the font (empty for the test font), the em in
    // device pixels and what is synthesised, for painting it elsewhere.
    std::string file;
    int fileIndex = 0;
    double em = 0;
    bool synthBold = false, synthItalic = false;
    // The face's glyph of a Windows-1251 code (0 when none).
    virtual unsigned GlyphIndex(unsigned char) { return 0; }

    int Advance(unsigned char c) { return GlyphOf(c).advance; }
    virtual const Glyph& GlyphOf(unsigned char c) = 0;
};

// The file and index of the installed face that lf names (the test font
// aside), as the layer's fonts take it; false when none is installed.
bool InstalledFaceFile(const LOGFONTA& lf, std::string& path, int& index);

// fontconfig is initialised (once; false when it cannot be).
bool FontconfigReady();
// The installed faces changed: faces are looked up again.
void ForgetFaceLookups();

}  // namespace platform::gdi
