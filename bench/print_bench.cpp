// Printing a long act: the demo database's code (over 200 KB of Russian
// text, headings and paragraphs in the demo's own formats) opened in a
// document window on the headless backend and cut into A4 pages of a
// 300-dpi test printer, as the print run's counting pass does (layout
// without output), then as its output pass does (layout and drawing on the
// printer's device context), each page with the header and footer.
// Printed: milliseconds per page and pages per second beside the yardstick
// of one frame (16 ms) per page, the viewer's own goal for a screen page.
// Fair because: the yardstick is the frame a user waits for when paging the
// preview, not another program; both passes start from the document's first
// page with the objects laid out anew, as every print run does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "BenchNamedDocuments.h"
#include "BenchScreen.h"

#include "core/LangDll.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "demo/DemoDatabase.h"
#include "docwindows/DocWindow.h"
#include "gui/Gui.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "linkcorpus/LinkCorpus.h"
#include "output/print/PrintJob.h"
#include "output/print/PrintProcess.h"
#include "output/print/PrintSettings.h"
#include "platform/headless.h"
#include "platform/paint.h"
#include "platform/paths.h"
#include "platform/print.h"
#include "platform/window.h"
#include "screentables/ScrObjTable.h"
#include "shell/Mdi.h"
#include "testsupport/TestPrinter.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"

namespace {

// Windows only: the benchmark draws into memory.
const int headless = setenv("TAVRIX_HEADLESS", "1", 0);

constexpr double kFrameMs = 16.0;
constexpr uint32_t kActs = 60, kSeed = 3;

namespace pp = platform::print;
namespace lc = link_corpus;

using bench_screen::SetStyles;
using bench_screen::Shell;

// The demo database of a temporary folder with the code open in a document
// window, and a print job over its panes.
struct Scene {
    std::filesystem::path folder;
    std::unique_ptr<myDataBase> database;
    Shell shell;
    MDIframe frame{nullptr, "Frame", WS_OVERLAPPEDWINDOW};
    DocWindow* window = nullptr;
    PartPrn parts;
    PrintJob job;
    size_t bytes = 0;

    Scene() {
        (void)headless;
        BindLanguage(0);
        folder = std::filesystem::temp_directory_path() / ("print_bench_" + std::to_string(getpid()));
        demo::MakeDemoDatabase(folder.string(), kActs, kSeed);
        LoadMainResourceLibrary();
        LoadResDll();
        RegisterAppClasses(GetModuleHandleA(nullptr));
        InitGui();
        RegisterScreenFieldTypes();
        RegisterScrObjList();
        RegisterScrObjTable();
        SetStyles();
        database = std::make_unique<myDataBase>();
        database->AddVolume(platform::ToSystemPath((folder / demo::kVolumeName).string()).c_str(), kAppend,
                            kNextNumber, OpenAccess::kReadOnly, 0);
        SetAppDataBase(database.get());
        frame.Create(RECT{0, 0, 1000, 800}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        const uint32_t code = TheCode();
        if (!code) return;
        OpenDocumentByNumber(1, code, 0, nullptr, nullptr, 0, nullptr, 0, 0);
        for (int i = 0; i < 8; ++i) PumpMessage(0, nullptr);
        auto all = AllDocWindows();
        if (all.empty()) return;
        window = all.front();
        pp::UseOnlyTestDevices(true);
        pp::AddTestDevice(TestLaser300());
        PrintCfg& cfg = ThePrintCfg();
        cfg.Clear();
        cfg.header = std::make_unique<std::string>("%n");
        cfg.footer = std::make_unique<std::string>("%p");
        ThePrinter().Free();
        ThePrinter().ReadDefaultDevice(0);
        window->FillPrintParts(parts);
        parts.what = 0;
        job.documentName = "code";
        job.parts = &parts;
        job.ReopenPrinter(nullptr);
        job.Prepare();
    }
    ~Scene() {
        if (job.printerDc) DeleteDC(job.printerDc);
        job.printerDc = job.dc = job.measure = nullptr;
        pp::RemoveTestDevices();
        ThePrintCfg().Clear();
        ThePrinter().Free();
        DestroyDocWindowsUnasked();
        DeleteQueuedWindows();
        frame.DestroyWindow();
        SetShellServices(nullptr);
        SetAppDataBase(nullptr);
        database.reset();
        std::filesystem::remove_all(folder);
        FreeResourceLibraries();
        UnbindLanguage();
    }
    // The code the start document names first; its text's size.
    uint32_t TheCode() {
        const std::vector<demo::DemoAct> acts = demo::GenerateActs(kActs, kSeed);
        const demo::DemoAct& code = acts[demo::StartExamples(acts)[0].act];
        for (const std::string& p : code.paragraphs) bytes += lc::ToCp1251(p).size();
        const std::string name = lc::ToCp1251(code.name);
        uint32_t found = 0;
        bench_docs::ForEachDocumentName(*database, [&](uint32_t number, const char* title) {
            if (!found && name == title) found = number;
        });
        return found;
    }
    // One pass over the whole document; answers its pages.
    int Pass(int output) {
        PrintProcess box(job, nullptr, window);
        PrintPos position;
        job.pageNumber = 1;
        job.continuation = 0;
        if (output) job.StartDoc();
        int pages = 1;
        while (box.PrintPages(position, output)) ++pages;
        if (output) job.EndDoc();
        return pages;
    }
};

void Paginate(benchmark::State& state, int output) {
    Scene scene;
    if (!scene.window || !scene.job.printerDc) {
        state.SkipWithError("the code could not be opened or printed");
        return;
    }
    int pages = 0;
    double seconds = 0, total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pages = scene.Pass(output);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += pages;
        pp::TestDeviceCalls().clear();
    }
    const double ms = total > 0 ? seconds * 1000.0 / total : 0;
    state.counters["pages"] = pages;
    state.counters["text_kb"] = double(scene.bytes) / 1024.0;
    state.counters["ms_per_page"] = ms;
    state.counters["yardstick_ms"] = kFrameMs;
    state.counters["pages_per_s"] = ms > 0 ? 1000.0 / ms : 0;
    state.counters["yardstick_pages_per_s"] = 1000.0 / kFrameMs;
}

void CountingPass(benchmark::State& state) { Paginate(state, 0); }
BENCHMARK(CountingPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void OutputPass(benchmark::State& state) { Paginate(state, 1); }
BENCHMARK(OutputPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
