// The printing layer's inner parts: the destinations (CUPS and test
// devices), what a destination supports, printer contexts and the painter
// of recorded pages into PDF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/print.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::gdi {
class Dc;
}

namespace platform::print {

constexpr const char* kCupsDriver = "CUPS";
constexpr const char* kCupsPort = "CUPS:";

// One printer as WIN.INI shows it.
struct Destination {
    std::string name;  // "name" or "name/instance"
    std::string driver;
    std::vector<std::string> ports;
    bool isDefault = false;
    bool test = false;
};
std::vector<Destination> Destinations();
const Destination* FindDestination(const std::vector<Destination>& list, const std::string& name);
// A copy of the test device of that name, or null.
std::unique_ptr<TestDevice> FindTestDevice(const std::string& name);

// Answers WIN.INI [windows] "device" and the [devices] keys and values from
// the destinations; false for anything else.
bool ProfileAnswer(const char* section, const char* key, std::string& value, std::vector<std::string>& names,
                   bool& isList);

struct Media {
    std::string pwg;  // the keyword sent with a job
    short paper = DMPAPER_USER;
    std::string name;
    int width = 0, length = 0;                       // tenths of a millimetre
    int left = 0, top = 0, right = 0, bottom = 0;  // hardware margins, hundredths of a millimetre
};
// What a destination supports and its defaults.
struct Capabilities {
    std::vector<Media> papers;
    SIZE minExtent{}, maxExtent{};  // custom sizes, tenths of a millimetre; 0 when none
    std::vector<std::string> sources, sourceNames;
    std::vector<std::pair<int, int>> resolutions;
    bool landscape = false;
    DEVMODEA defaults{};
    DEVMODE_EXTRA extra{};
};
// false when the destination is unknown.
bool CupsCapabilities(const std::string& name, Capabilities& out);
// The device mode a destination starts with (dmDriverExtra bytes follow).
std::vector<uint8_t> DefaultDevMode(const std::string& name, const Capabilities& caps);
// The capabilities of a test device, in the same shape.
Capabilities TestCapabilities(const TestDevice& device);

// A printer context: its device, paper, job and the page being drawn.
struct PrinterContext {
    std::string name;
    std::string port;
    std::unique_ptr<TestDevice> test;
    Capabilities caps;
    DEVMODEA mode{};
    DEVMODE_EXTRA extra{};
    int dpiX = 600, dpiY = 600;
    SIZE paper{};      // pixels
    POINT offset{};    // pixels
    SIZE printable{};  // pixels
    SIZE printableMm{};
    bool physPageSize = true;
    std::string media;  // what the job asks for
    // The document.
    bool started = false, inPage = false;
    int job = 0;
    std::string docName, outputFile;
    std::string pdf;
    cairo_surface_t* surface = nullptr;
    ~PrinterContext();
};

HDC CreatePrinterDc(const char* device, const char* output, const void* devMode);
int PrinterCaps(const PrinterContext& printer, int index);

// Paints one page's metafile records (logical = device pixels of the
// printer) onto cr, whose user space is the printer's device pixels.
void PaintRecords(cairo_t* cr, const std::vector<uint8_t>& records);
// The drawing calls of the records, one line each, for the test devices.
void DescribeRecords(const std::vector<uint8_t>& records, std::vector<std::string>& out);

// Windows-1251 text as UTF-8.
std::string Utf8Of1251(const std::string& text);

// CUPS status of the last failed call as a Win32 error number.
DWORD CupsError();

}  // namespace platform::print

namespace platform::print {
// CheckPrinters while StartWatching runs (the program's activation).
void CheckPrintersWhenWatched();
// Our own properties sheet: two-sided printing and colour mode; true when
// confirmed (extra then holds the choice).
bool RunPropertiesSheet(HWND owner, const char* printer, DEVMODE_EXTRA& extra);
}  // namespace platform::print
