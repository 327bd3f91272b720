// Printing: the system's printers, their settings and capabilities, and
// printer device contexts whose pages become PDF print jobs.
//
// The printers are the CUPS destinations of the server libcups talks to
// (an instance is "name/instance"), plus the test devices below. WIN.INI
// [windows] "device" ("name,driver,port" of the default destination) and
// [devices] (one key per destination, "driver,port") are answered from that
// list (profile.h). When the list or the default changes, CheckPrinters
// sends WM_WININICHANGE to the top-level windows.
//
// A printer context (CreateDCA with a printer's name) measures text with
// the layer's fonts at the context's resolution; the drawing of a page
// (between StartPage and EndPage) is kept and painted into one PDF page of
// the paper's size: text as glyphs of the same faces at the measured
// advances, lines and fills as paths, pictures as images, clipping as
// clipping. StartDocA creates the job on the destination; EndDoc sends the
// PDF as its one document (or writes it to the DOCINFO output name, or for
// the port "FILE:"); AbortDoc sends nothing and cancels a created job.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/wintypes.h"

enum : DWORD {
    ERROR_OUTOFMEMORY = 14,
    ERROR_OUT_OF_PAPER = 28,
    ERROR_NO_SPOOL_SPACE = 62,
    ERROR_INVALID_LEVEL = 124,
    ERROR_INVALID_PRINTER_NAME = 1801,
    ERROR_INVALID_PRINTER_STATE = 1906,
};

// ---- Device mode ----

enum : WORD { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : short {
    DMPAPER_LETTER = 1,
    DMPAPER_LEGAL = 5,
    DMPAPER_EXECUTIVE = 7,
    DMPAPER_A3 = 8,
    DMPAPER_A4 = 9,
    DMPAPER_A5 = 11,
    DMPAPER_B4 = 12,
    DMPAPER_B5 = 13,
    DMPAPER_USER = 256,
};
enum : short { DMBIN_AUTO = 7, DMBIN_USER = 256 };
enum : DWORD {
    DM_ORIENTATION = 0x1,
    DM_PAPERSIZE = 0x2,
    DM_PAPERLENGTH = 0x4,
    DM_PAPERWIDTH = 0x8,
    DM_DEFAULTSOURCE = 0x200,
    DM_PRINTQUALITY = 0x400,
    DM_YRESOLUTION = 0x2000,
};
enum : short { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : short { DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2 };

// Our own record: the fields the programs use. The driver bytes that follow
// it (dmDriverExtra of them) hold what no field does: see DEVMODE_EXTRA.
struct DEVMODEA {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;    // DMPAPER_*, DMPAPER_USER for a size of its own
    short dmPaperLength;  // tenths of a millimetre
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;  // DMBIN_USER + n: the destination's n-th source
    short dmPrintQuality;   // dots per inch across
    short dmColor;
    short dmDuplex;
    short dmYResolution;  // dots per inch down
};
// The driver bytes.
struct DEVMODE_EXTRA {
    DWORD signature;  // 'TVPR'
    short duplex;     // DMDUP_*
    short color;      // DMCOLOR_*
};
constexpr DWORD kDevModeExtraSignature = 0x52505654;

// ---- Spooler ----

struct PRINTER_DEFAULTSA {
    char* pDatatype;
    DEVMODEA* pDevMode;
    DWORD DesiredAccess;
};
struct PRINTER_INFO_2A {
    char* pServerName;
    char* pPrinterName;
    char* pShareName;
    char* pPortName;
    char* pDriverName;
    char* pComment;
    char* pLocation;
    DEVMODEA* pDevMode;  // dmSize + dmDriverExtra bytes
    char* pSepFile;
    char* pPrintProcessor;
    char* pDatatype;
    char* pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

// 1801 for an unknown name.
BOOL OpenPrinterA(const char* name, HANDLE* printer, PRINTER_DEFAULTSA* defaults);
// Level 2 only. A buffer too small (or none) answers FALSE with 122 and the
// size needed in *needed.
BOOL GetPrinterA(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
BOOL ClosePrinter(HANDLE printer);
// A small sheet of our own over the printer's device mode: two-sided
// printing and colour mode. Answers TRUE when confirmed; the printer's mode
// (what GetPrinterA gives next) then holds the choice.
BOOL PrinterProperties(HWND owner, HANDLE printer);

enum : WORD {
    DC_PAPERS = 2,
    DC_PAPERSIZE = 3,
    DC_MINEXTENT = 4,
    DC_MAXEXTENT = 5,
    DC_BINS = 6,
    DC_ORIENTATION = 17,
    DC_BINNAMES = 12,
    DC_ENUMRESOLUTIONS = 13,
    DC_PAPERNAMES = 16,
};
// Answers the count (or the value), -1 for no list; with output, fills it:
// papers 16-bit numbers, sizes POINT pairs in tenths of a millimetre, bins
// 16-bit numbers, bin names 24 characters each, paper names 64 each,
// resolutions pairs of 32-bit dots per inch; extents as MAKELONG(width,
// height) in tenths of a millimetre; orientation nonzero when landscape is
// possible.
int DeviceCapabilitiesA(const char* device, const char* port, WORD capability, char* output,
                        const DEVMODEA* devMode);

// ---- Printer contexts ----

enum : int { GETPHYSPAGESIZE = 12, GETPRINTINGOFFSET = 13 };
// GETPHYSPAGESIZE and GETPRINTINGOFFSET fill a POINT; answers > 0 when done.
int Escape(HDC dc, int escape, int inSize, const void* in, void* out);

struct DOCINFOA {
    int cbSize;
    const char* lpszDocName;
    const char* lpszOutput;  // a file to write instead of the destination
    const char* lpszDatatype;
    DWORD fwType;
};
int StartDocA(HDC dc, const DOCINFOA* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

namespace platform::print {

// Looks for a change of the printers (list or default) and, when there is
// one, sends WM_WININICHANGE to every top-level window. The program calls it
// when it is activated and on a slow timer (StartWatching).
void CheckPrinters();
// A timer of the given period that runs CheckPrinters; 0 stops it.
void StartWatching(UINT periodMs);
// Forgets what libcups cached (tests that point it elsewhere).
void SetServer(const char* server);

// The printers come from the server's answer, kept: it is asked on a thread
// of its own and waited for a bounded time (about a second when it answered
// before, less the first time, not at all when it did not answer), so that
// nothing waits on a server that does not answer.
enum class ServerState { Unknown, Answered, NoAnswer };
// Asks the server now and waits at most waitMs for its answer; Unknown
// when it did not come in that time (it is kept when it comes).
ServerState AskServer(UINT waitMs);
ServerState LastServerState();
// The next look at the printers asks the server again (waiting as above)
// instead of taking an answer of the last second: a print command's.
void AskAgainOnNextLook();
// Where the printers come from: the CUPS server libcups asks.
std::string ServerName();

// ---- Test devices ----

struct TestDevice {
    std::string name;
    std::string driver = "test";
    std::vector<std::string> ports{"LPT1:"};
    bool isDefault = false;
    int dpiX = 600, dpiY = 600;
    SIZE paperPixels{4960, 7016};    // A4 at 600 dpi
    POINT offset{50, 50};            // the printing offset
    SIZE printable{4860, 6916};      // HORZRES, VERTRES
    SIZE printableMm{206, 293};      // HORZSIZE, VERTSIZE
    bool physPageSize = true;        // answers GETPHYSPAGESIZE
    // Capability tables; empty answers -1 (no list).
    std::vector<WORD> papers;
    std::vector<POINT> paperSizes;   // tenths of a millimetre
    std::vector<std::string> paperNames;
    std::vector<WORD> bins;
    std::vector<std::string> binNames;
    std::vector<std::pair<int, int>> resolutions;
    SIZE minExtent{}, maxExtent{};
    int orientation = 90;
    DEVMODEA devMode{};              // dmSize 0: no device mode
    // Failures: 0 none, else the call fails with this last error.
    DWORD failStartDoc = 0, failStartPage = 0, failEndPage = 0, failEndDoc = 0;
};
// The calls made on a test device's contexts, one line each
// ("StartDoc name", "StartPage", "TextOut x y text", "LineTo x y", ...).
void AddTestDevice(const TestDevice& device);
void RemoveTestDevices();
// Test devices only; CUPS destinations are left out while it is set.
void UseOnlyTestDevices(bool on);
std::vector<std::string>& TestDeviceCalls();

}  // namespace platform::print

namespace platform::print {

// A CUPS server of a test's own: cupsd started from a temporary folder
// with its own configuration, socket, spool and a filter that passes PDF
// through, queues made with lpadmin whose device is a file in the folder.
// libcups is pointed at its socket while it runs.
class TestCupsServer {
public:
    TestCupsServer() = default;
    TestCupsServer(const TestCupsServer&) = delete;
    TestCupsServer& operator=(const TestCupsServer&) = delete;
    ~TestCupsServer();

    // false, with the reason, when cupsd is missing or does not answer.
    bool Start(std::string* why);
    // Ends cupsd (by its process id) and forgets the server.
    void Stop();
    bool AddQueue(const std::string& name, bool makeDefault = false);
    bool RemoveQueue(const std::string& name);
    bool Reject(const std::string& name);
    // The file the queue's device writes.
    std::string OutputOf(const std::string& name) const;
    // Waits until no job is pending or processing; false after timeoutMs.
    bool WaitIdle(int timeoutMs);
    // Jobs the server has completed.
    int CompletedJobs();

    std::string folder, socket;

private:
    bool Run(const std::vector<std::string>& argv);
    int pid = 0;
};

}  // namespace platform::print
