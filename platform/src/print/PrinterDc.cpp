// Printer contexts: the paper of the device mode, the capabilities the
// programs ask, and the document: pages painted into PDF, sent to the
// destination as one job or written to a file.
#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gdi/Dc.h"
#include "gdi/Metafile.h"
#include "platform/paths.h"
#include "print/Print.h"

namespace platform::gdi {
// Gives programs a drawing context for a printer and turns the pages drawn on it into one PDF.
// CreatePrinterDc ties a PrinterContext to a Dc. StartDocA opens a cairo surface that streams into
// the context's pdf string, StartPage hangs a recorder on the Dc, EndPage replays its records onto
// the surface, and EndDoc closes the surface and sends the bytes to the CUPS job or writes them to
// a file. The started and inPage flags enforce that order. Test devices take the same path, but
// their calls are noted and no job is created for them.
HDC NewDc(Dc::Role role);
}

namespace platform::print {

namespace {

using gdi::Dc;

// Tenths of a millimetre to pixels, rounded to nearest: 2100 at 600 dpi is 2100 * 600 / 254 =
// 4960.6, so 4961.
int Px(int tenthsMm, int dpi) { return MulDiv(tenthsMm, dpi, 254); }

// Cairo's write callback. The closure is the string that receives the bytes, so it must outlive
// the surface: cairo still writes while the surface is being finished.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The context stays owned by its Dc, so the returned pointer is good only while that Dc keeps it.
// Null means the last error is already set.
PrinterContext* PrinterOf(HDC handle, Dc** dcOut = nullptr) {
    Dc* dc = Dc::From(handle);
    if (!dc || !dc->printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (dcOut) *dcOut = dc;
    return dc->printer.get();
}

// Sets the error and yields the -1 by which the document calls report failure, so that they can
// fail in one return.
int Failed(DWORD error) {
    SetLastError(error);
    return -1;
}

void Note(PrinterContext& p, const std::string& line) {
    if (p.test) TestDeviceCalls().push_back(line);
}

// Works out resolution, paper and printable area from the device mode. Papers are in tenths of a
// millimetre and margins in hundredths, hence the divisors 254 and 2540.
void SetPaper(PrinterContext& p) {
    const DEVMODEA& m = p.mode;
    // Zero and the negative quality codes name no resolution, so they become 600; without a
    // vertical value the horizontal one serves both ways.
    p.dpiX = m.dmPrintQuality > 0 ? m.dmPrintQuality : 600;
    p.dpiY = m.dmYResolution > 0 ? m.dmYResolution : p.dpiX;
    Media media;
    bool found = false;
    for (const Media& candidate : p.caps.papers)
        if (candidate.paper == m.dmPaperSize && m.dmPaperSize != DMPAPER_USER) {
            media = candidate;
            found = true;
            break;
        }
    // A user size or a paper the printer does not list: the size comes from the mode, each missing
    // side from A4. A width of 2105 and length of 2970 give "custom_210.5x297.0mm".
    if (!found) {
        media.width = m.dmPaperWidth > 0 ? m.dmPaperWidth : 2100;
        media.length = m.dmPaperLength > 0 ? m.dmPaperLength : 2970;
        char name[64];
        std::snprintf(name, sizeof name, "custom_%d.%dx%d.%dmm", media.width / 10, media.width % 10,
                      media.length / 10, media.length % 10);
        media.pwg = name;
    }
    p.media = media.pwg;
    int w = media.width, l = media.length;
    int left = media.left, top = media.top, right = media.right, bottom = media.bottom;
    // The margins turn with the sheet. This must come before the pixel sizes below, which use the
    // turned values.
    if (m.dmOrientation == DMORIENT_LANDSCAPE) {
        std::swap(w, l);
        std::swap(left, top);
        std::swap(right, bottom);
    }
    p.paper = SIZE{Px(w, p.dpiX), Px(l, p.dpiY)};
    // A left margin of 423 (4.23 mm) at 600 dpi is 423 * 600 / 2540, so 100 pixels.
    p.offset = POINT{MulDiv(left, p.dpiX, 2540), MulDiv(top, p.dpiY, 2540)};
    // What is left of the paper after both margins: 4961 - 100 - 100 = 4761 pixels across.
    p.printable = SIZE{p.paper.cx - p.offset.x - MulDiv(right, p.dpiX, 2540),
                       p.paper.cy - p.offset.y - MulDiv(bottom, p.dpiY, 2540)};
    // Back to whole millimetres: 4761 * 254 / 6000 = 201.5, so 202.
    p.printableMm = SIZE{MulDiv(p.printable.cx, 254, p.dpiX * 10), MulDiv(p.printable.cy, 254, p.dpiY * 10)};
}

// Needs p.test. The geometry is the test device's own, so size, orientation and resolution in the
// device mode do not change it.
void SetTestPaper(PrinterContext& p) {
    const TestDevice& t = *p.test;
    p.dpiX = t.dpiX, p.dpiY = t.dpiY;
    p.paper = t.paperPixels;
    p.offset = t.offset;
    p.printable = t.printable;
    p.printableMm = t.printableMm;
    p.physPageSize = t.physPageSize;
}

// Replaces the file with the bytes. On false, errno tells WriteError the reason.
bool WriteAll(const std::string& file, const std::string& bytes) {
    std::string host = ToHostPath(file.c_str());
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only a part, so the loop goes on from what is done; an interrupted call
        // is simply repeated.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == bytes.size();
    // Some file systems report a failed write only on close, so its result counts too.
    if (close(fd) != 0) ok = false;
    return ok;
}

// Reads errno, so call it right after the failed WriteAll, before any other call can change it.
DWORD WriteError() {
    switch (errno) {
    case ENOSPC:
    case EDQUOT: return ERROR_NO_SPOOL_SPACE;
    case ENOMEM: return ERROR_OUTOFMEMORY;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    default: return ERROR_PATH_NOT_FOUND;
    }
}

// Cuts the instance from a destination name, since jobs go to the queue: "office/draft" gives
// "office". Without a slash find returns npos and the whole name stays.
std::string QueueName(const std::string& name) { return name.substr(0, name.find('/')); }

// A destination that does not take jobs now.
bool Refuses(const std::string& name) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, QueueName(name).c_str(), nullptr);
    if (!dest) return true;
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    // State "5" is the IPP value for a stopped printer. An attribute that is absent does not count
    // as a refusal. Both strings belong to dest, so they are judged before it is freed.
    bool refuses = (accepting && strcasecmp(accepting, "false") == 0) || (state && std::strcmp(state, "5") == 0);
    cupsFreeDests(1, dest);
    return refuses;
}

// Creates an empty job with the settings as IPP options and returns its number, or 0 on failure.
// The PDF follows later, from SendJob.
int CreateJob(PrinterContext& p) {
    cups_option_t* options = nullptr;
    int n = 0;
    char text[64];
    n = cupsAddOption("media", p.media.c_str(), n, &options);
    // Undoes the numbering DC_BINS gives out: DMBIN_USER + 1 is index 1, the second source. A
    // number outside the list adds no option, which leaves the tray to the printer.
    const int source = p.mode.dmDefaultSource - DMBIN_USER;
    if (source >= 0 && static_cast<size_t>(source) < p.caps.sources.size())
        n = cupsAddOption("media-source", p.caps.sources[size_t(source)].c_str(), n, &options);
    std::snprintf(text, sizeof text, "%dx%ddpi", p.dpiX, p.dpiY);
    n = cupsAddOption("printer-resolution", text, n, &options);
    // IPP numbers: 3 is portrait, 4 is landscape.
    n = cupsAddOption("orientation-requested", p.mode.dmOrientation == DMORIENT_LANDSCAPE ? "4" : "3", n, &options);
    // Without our signature the extra bytes mean nothing here, and sides and colour stay at the
    // queue's defaults.
    if (p.extra.signature == kDevModeExtraSignature) {
        const char* sides = p.extra.duplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                            : p.extra.duplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                                 : "one-sided";
        n = cupsAddOption("sides", sides, n, &options);
        n = cupsAddOption("print-color-mode", p.extra.color == DMCOLOR_COLOR ? "color" : "monochrome", n, &options);
    }
    // The request is UTF-8; the document's title is not.
    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, QueueName(p.name).c_str(), Utf8Of1251(p.docName).c_str(), n, options);
    cupsFreeOptions(n, options);
    return job;
}

// Sends p.pdf as the last and only document of p.job. Start, write and finish must follow each
// other on the one default connection.
bool SendJob(PrinterContext& p) {
    const std::string queue = QueueName(p.name);
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), p.job, Utf8Of1251(p.docName).c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        return false;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, p.pdf.data(), p.pdf.size()) != HTTP_STATUS_CONTINUE) {
        // Ends the request that was begun, so that the connection can be used for the cancel that
        // follows.
        cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
        return false;
    }
    return cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) == IPP_STATUS_OK;
}

// Finishing makes cairo write the end of the PDF through Collect, so p.pdf is complete only after
// this call. A second call does nothing.
void CloseSurface(PrinterContext& p) {
    if (!p.surface) return;
    cairo_surface_finish(p.surface);
    cairo_surface_destroy(p.surface);
    p.surface = nullptr;
}

// Closing the surface still appends to p.pdf, so the string is cleared after it. The recorder
// belongs to the Dc and is left to the caller.
void Cancel(PrinterContext& p) {
    CloseSurface(p);
    if (p.job) cupsCancelJob2(CUPS_HTTP_DEFAULT, QueueName(p.name).c_str(), p.job, 0);
    p.job = 0;
    p.started = p.inPage = false;
    p.pdf.clear();
}

}  // namespace

// A context deleted with its document open: the job is cancelled.
PrinterContext::~PrinterContext() {
    if (started) Cancel(*this);
    CloseSurface(*this);
}

// Returns null with the last error set when the destination is unknown or its capabilities cannot
// be read.
HDC CreatePrinterDc(const char* device, const char* output, const void* devMode) {
    auto p = std::make_shared<PrinterContext>();
    p->test = FindTestDevice(device);
    std::vector<Destination> list = Destinations();
    const Destination* d = FindDestination(list, device);
    if (!d) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    p->name = d->name;
    p->port = d->ports.empty() ? "" : d->ports[0];
    if (p->test) {
        p->caps = TestCapabilities(*p->test);
    } else if (!CupsCapabilities(d->name, p->caps)) {
        SetLastError(CupsError());
        return nullptr;
    }
    p->mode = p->caps.defaults;
    p->extra = p->caps.extra;
    if (devMode) {
        const auto* m = static_cast<const DEVMODEA*>(devMode);
        // A mode of another size is ignored as a whole and the printer's defaults stand. Driver
        // bytes are taken only if they are long enough and carry our signature.
        if (m->dmSize == sizeof(DEVMODEA)) {
            p->mode = *m;
            if (m->dmDriverExtra >= sizeof(DEVMODE_EXTRA)) {
                DEVMODE_EXTRA e;
                std::memcpy(&e, reinterpret_cast<const char*>(m) + sizeof(DEVMODEA), sizeof e);
                if (e.signature == kDevModeExtraSignature) p->extra = e;
            }
        }
    }
    if (p->test)
        SetTestPaper(*p);
    else
        SetPaper(*p);
    // Programs may pass the printer's own port as output; only another name means a file.
    if (output && *output && strcasecmp(output, p->port.c_str()) != 0) p->outputFile = output;
    HDC h = gdi::NewDc(Dc::Role::Window);
    Dc* dc = Dc::From(h);
    dc->logPixels = p->dpiY;
    // The Dc now holds the context; when the last holder lets go, the destructor cancels a
    // document still open.
    dc->printer = p;
    Note(*p, "CreateDC " + p->name);
    return h;
}

// Sizes cover the printable area only, in millimetres for HORZSIZE and VERTSIZE and in pixels for
// HORZRES and VERTRES. The full sheet comes from Escape. An unknown index gives 0.
int PrinterCaps(const PrinterContext& p, int index) {
    switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZSIZE: return p.printableMm.cx;
    case VERTSIZE: return p.printableMm.cy;
    case HORZRES: return p.printable.cx;
    case VERTRES: return p.printable.cy;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case LOGPIXELSX: return p.dpiX;
    case LOGPIXELSY: return p.dpiY;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case TEXTCAPS:
    case LINECAPS:
    case POLYGONALCAPS:
    case CURVECAPS: return 0xFF;
    case CLIPCAPS: return 1;
    case ASPECTX:
    case ASPECTY: return p.dpiX;
    default: return 0;
    }
}

}  // namespace platform::print

using namespace platform::print;
using platform::gdi::Dc;

// Answers two questions and gives 0, not supported, to others. A null out pointer still gets the
// 1, so it can serve to probe for support.
int Escape(HDC handle, int escape, int, const void*, void* out) {
    PrinterContext* p = PrinterOf(handle);
    if (!p) return 0;
    auto* point = static_cast<POINT*>(out);
    switch (escape) {
    case GETPHYSPAGESIZE:
        if (!p->physPageSize) return 0;
        if (point) *point = POINT{p->paper.cx, p->paper.cy};
        return 1;
    case GETPRINTINGOFFSET:
        if (point) *point = p->offset;
        return 1;
    default: return 0;
    }
}

// Returns the CUPS job number, or 1 when there is no job (a file or a test device), and -1 on
// failure.
int StartDocA(HDC handle, const DOCINFOA* info) {
    PrinterContext* p = PrinterOf(handle);
    if (!p) return -1;
    if (p->started) return Failed(ERROR_INVALID_PARAMETER);
    p->docName = info && info->lpszDocName ? info->lpszDocName : "";
    // An output name other than the port sets the file. An empty name or the port clears a file
    // chosen at CreatePrinterDc, and a null one keeps it.
    if (info && info->lpszOutput && *info->lpszOutput && strcasecmp(info->lpszOutput, p->port.c_str()) != 0)
        p->outputFile = info->lpszOutput;
    else if (info && info->lpszOutput)
        p->outputFile.clear();
    Note(*p, "StartDoc " + p->docName);
    if (p->test && p->test->failStartDoc) return Failed(p->test->failStartDoc);
    // The job is created before any page is drawn, so that a refusing printer is reported here and
    // not at EndDoc.
    if (!p->test && p->outputFile.empty()) {
        if (Refuses(p->name)) return Failed(ERROR_INVALID_PRINTER_STATE);
        p->job = CreateJob(*p);
        if (p->job <= 0) {
            p->job = 0;
            return Failed(CupsError());
        }
    }
    p->pdf.clear();
    // Cairo wants points: 4961 pixels at 600 dpi are 4961 * 72 / 600 = 595.32.
    p->surface = cairo_pdf_surface_create_for_stream(Collect, &p->pdf, p->paper.cx * 72.0 / p->dpiX,
                                                     p->paper.cy * 72.0 / p->dpiY);
    if (cairo_surface_status(p->surface) != CAIRO_STATUS_SUCCESS) {
        Cancel(*p);
        return Failed(ERROR_OUTOFMEMORY);
    }
    cairo_pdf_surface_set_metadata(p->surface, CAIRO_PDF_METADATA_TITLE, Utf8Of1251(p->docName).c_str());
    // Set last, so a failed start leaves the context free for another StartDocA.
    p->started = true;
    return p->job > 0 ? p->job : 1;
}

int StartPage(HDC handle) {
    Dc* dc = nullptr;
    PrinterContext* p = PrinterOf(handle, &dc);
    if (!p) return -1;
    Note(*p, "StartPage");
    if (p->test && p->test->failStartPage) return Failed(p->test->failStartPage);
    if (!p->started || p->inPage) return Failed(ERROR_INVALID_PARAMETER);
    // EndPage takes the page's records from here.
    dc->recorder = std::make_unique<platform::gdi::Recorder>();
    p->inPage = true;
    return 1;
}

int EndPage(HDC handle) {
    Dc* dc = nullptr;
    PrinterContext* p = PrinterOf(handle, &dc);
    if (!p) return -1;
    if (!p->inPage || !dc->recorder) return Failed(ERROR_INVALID_PARAMETER);
    // The page is closed before anything can fail, so after a failed EndPage the next StartPage is
    // still accepted.
    std::vector<uint8_t> records = dc->recorder->Finish();
    dc->recorder.reset();
    p->inPage = false;
    if (p->test) DescribeRecords(records, TestDeviceCalls());
    Note(*p, "EndPage");
    if (p->test && p->test->failEndPage) return Failed(p->test->failEndPage);
    // Cairo takes a new page size only before the page is drawn on.
    cairo_pdf_surface_set_size(p->surface, p->paper.cx * 72.0 / p->dpiX, p->paper.cy * 72.0 / p->dpiY);
    cairo_t* cr = cairo_create(p->surface);
    // After the scale one unit is one device pixel, so the offset can be given in pixels; it puts
    // the origin at the corner of the printable area.
    cairo_scale(cr, 72.0 / p->dpiX, 72.0 / p->dpiY);
    cairo_translate(cr, p->offset.x, p->offset.y);
    PaintRecords(cr, records);
    cairo_show_page(cr);
    // Cairo keeps the first error of a context, so one check after the painting covers all its
    // steps. It must be read before the destroy.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS) return Failed(ERROR_OUTOFMEMORY);
    return 1;
}

int EndDoc(HDC handle) {
    Dc* dc = nullptr;
    PrinterContext* p = PrinterOf(handle, &dc);
    if (!p) return -1;
    if (!p->started) return Failed(ERROR_INVALID_PARAMETER);
    Note(*p, "EndDoc");
    // A page without its EndPage is dropped, not painted.
    if (p->inPage) {
        dc->recorder.reset();
        p->inPage = false;
    }
    CloseSurface(*p);
    // From here on the document is over whatever the result, and a new one may start.
    p->started = false;
    if (p->test && p->test->failEndDoc) {
        p->pdf.clear();
        return Failed(p->test->failEndDoc);
    }
    std::string pdf;
    pdf.swap(p->pdf);
    if (!p->outputFile.empty()) {
        if (!WriteAll(p->outputFile, pdf)) {
            DWORD error = WriteError();
            if (p->job) cupsCancelJob2(CUPS_HTTP_DEFAULT, QueueName(p->name).c_str(), p->job, 0);
            p->job = 0;
            return Failed(error);
        }
        return 1;
    }
    if (p->job) {
        // SendJob reads the bytes from the context, so they go back there for the call.
        p->pdf.swap(pdf);
        bool sent = SendJob(*p);
        p->pdf.clear();
        const int job = p->job;
        p->job = 0;
        if (!sent) {
            // Read before the cancel, which is a CUPS request of its own and could replace the
            // error.
            DWORD error = CupsError();
            cupsCancelJob2(CUPS_HTTP_DEFAULT, QueueName(p->name).c_str(), job, 0);
            return Failed(error);
        }
    }
    return 1;
}

// Succeeds also with no document open. The recorder goes first because Cancel sees only the
// context, not the Dc.
int AbortDoc(HDC handle) {
    Dc* dc = nullptr;
    PrinterContext* p = PrinterOf(handle, &dc);
    if (!p) return -1;
    Note(*p, "AbortDoc");
    dc->recorder.reset();
    Cancel(*p);
    return 1;
}
