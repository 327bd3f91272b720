// TextPagePdf: lines of text drawn onto a PDF page with the cairo PDF surface, in a face embedded with its
// Unicode map, so that any viewer (and pdftotext) reads the Russian back.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "gdi/Font.h"
#include "platform/fonts.h"
#include "platform/textpdf.h"
#include "print/Print.h"

namespace platform::print {

namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The serif face the layer's fonts take for "Times New Roman", loaded once
// through FreeType (not through fontconfig again); null when none is
// installed. Kept for the process: cairo's caches hold on to it.
cairo_font_face_t* SerifFace() {
    static cairo_font_face_t* made = [] () -> cairo_font_face_t* {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) return nullptr;
        LOGFONTA lf{};
        lf.lfHeight = -16;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = RUSSIAN_CHARSET;
        std::strcpy(lf.lfFaceName, "Times New Roman");
        std::string path;
        int index = 0;
        FT_Face face = nullptr;
        if (!gdi::InstalledFaceFile(lf, path, index) || FT_New_Face(library, path.c_str(), index, &face) != 0)
            return nullptr;
        return cairo_ft_font_face_create_for_ft_face(face, 0);
    }();
    return made;
}

}  // namespace

std::string TextPagePdf(const std::vector<std::string>& lines) {
    constexpr double kWidth = 595, kHeight = 842, kLeft = 56, kTop = 72, kSize = 12, kLine = 18;
    // One face: each face drawn embeds a subset of its own.
    cairo_font_face_t* serif = SerifFace();
    if (!serif) return {};
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Append, &pdf, kWidth, kHeight);
    // A fixed date: the file depends on its lines alone.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2024-06-01T12:00:00");
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    double y = kTop;
    for (size_t i = 0; i < lines.size(); ++i, y += kLine) {
        cairo_set_font_face(cr, serif);
        cairo_set_font_size(cr, i ? kSize : kSize + 4);
        cairo_move_to(cr, kLeft, y);
        cairo_show_text(cr, Utf8Of1251(lines[i]).c_str());
    }
    cairo_show_page(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return drawn && finished ? pdf : std::string();
}

}  // namespace platform::print
