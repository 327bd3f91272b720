// The document grid over 100,000 documents (TAVRIX_DOCGRID_BENCH_COUNT sets
// another count) on the headless backend: listing the set, the first paint,
// paging down through the whole unsorted list; sorting to the first sorted
// screen, Ctrl+Page Down and paging at the end; the bytes of the row table.
// The yardstick is the platform's LISTBOX filled with the same names and
// paged the same way.
// Fair because: both show the same names on the same backend and page the
// same way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "core/DocArray.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "gui/Gui.h"
#include "gui/MessageLoop.h"
#include "platform/controls.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/listbox.h"
#include "platform/modules.h"
#include "platform/paint.h"
#include "platform/paths.h"
#include "search/SearchEngine.h"
#include "searchcards/DocGrid.h"
#include "searchcards/SearchCards.h"

namespace {

// Times the grid and a LISTBOX step by step with a steady clock and reports the seconds as
// counters. One Bench, built at the first call of TheBench, holds the database, names and document
// numbers that the benchmarks share; each benchmark makes its own window inside its loop, so no
// position or sort order carries over. TheBench has to run before a Window is created, because the
// Bench constructor also registers the window classes and starts the GUI. A TAVRIX_HEADLESS
// already in the environment is kept, as setenv is told not to overwrite.
const int headlessMode = setenv("TAVRIX_HEADLESS", "1", 0);
constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;

struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<myDataBase> database;
    std::vector<std::string> names;  // in number order
    DocArray all;

    Bench() {
        (void)headlessMode;
        BindLanguage(0);
        RegisterSearchEngine();
        RegisterAppClasses(GetModuleHandleA(nullptr));
        InitGui();
        RegisterSearchCards();
        folder = std::filesystem::temp_directory_path() / "tavrix-docgrid-bench";
        // The folder name is fixed, so documents left by an interrupted run have to go before the
        // new volume is written.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string host = (folder / "v.db4").string();
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        structure->AddArea(kArea, fields);
        const IndexedAttribute indexed[] = {{kArea, kName}};
        bench_docs::WriteVolumeFile(host, structure, indexed, 1);
        database = std::make_unique<myDataBase>();
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        // A fixed seed, so that repeated runs draw the same random sequence.
        std::mt19937 rng(29);
        const uint32_t count = bench_docs::DocumentCount("TAVRIX_DOCGRID_BENCH_COUNT");
        auto locks = std::make_unique<Locks>();
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = bench_docs::Word(rng) + " " + bench_docs::Word(rng);
            Doc doc(database.get());
            doc.SetArea(kArea);
            doc.SetStringField(kName, name.c_str());
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(locks.get());
            doc.EndSave();
            // Flushes after documents 1000, 2000 and so on (i = 999, 1999), and one Locks object
            // serves at most 1000 stores.
            if (i % 1000 == 999) {
                database->FlushIndexes(nullptr);
                locks = std::make_unique<Locks>();
            }
            all.Insert(doc.Number());
            names.push_back(name);
        }
        // Writes out the incomplete last batch: with 2500 documents the loop flushes twice and
        // leaves 500 for this call. The locks are dropped only afterwards.
        database->FlushIndexes(nullptr);
        locks.reset();
    }
    // Runs at program exit, in a fixed order: the global pointer is cleared before the database it
    // points to dies, and the database is closed before its files are removed.
    ~Bench() {
        SetAppDataBase(nullptr);
        database.reset();
        std::filesystem::remove_all(folder);
        UnbindLanguage();
    }
};

// Built on first use. The benchmarks call this ahead of their loops, so filling the volume is in
// none of the timings.
Bench& TheBench() {
    static Bench bench;
    return bench;
}

// A top-level window with the grid filling it.
struct Scene {
    // The owner window has to exist before its child is created. The grid gets the same 620 by 580
    // as the LISTBOX, so that their pages are comparable, and the focus, so that key presses reach
    // it.
    Scene() {
        owner.Create(RECT{0, 0, 640, 600}, nullptr);
        grid.placeWidth = 620;
        grid.placeHeight = 580;
        grid.Create(RECT{}, nullptr);
        grid.SetFocus();
    }
    // Destroys the windows while both member objects are still alive.
    ~Scene() { owner.DestroyWindow(); }
    // Ctrl goes down before the key and up after it, ahead of the dispatch. The idle work and the
    // paint are forced here, so a caller's timing covers the whole step up to the painted screen.
    void Key(UINT vk, bool ctrl = false) {
        if (ctrl) platform::headless::KeyDown(VK_CONTROL);
        platform::headless::PressKey(vk);
        if (ctrl) platform::headless::KeyUp(VK_CONTROL);
        platform::headless::Pump();
        grid.OnIdle();
        UpdateWindow(grid.handle);
    }
    // Declared before the grid, which keeps to this order: the owner is constructed first and
    // destroyed last.
    Window owner{nullptr, nullptr, WS_POPUP | WS_VISIBLE};
    DocGrid grid{&owner, 1};
};

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DocGridUnsorted(benchmark::State& state) {
    Bench& bench = TheBench();
    for (auto _ : state) {
        Scene scene;
        auto t = std::chrono::steady_clock::now();
        // The grid gets its own heap copy, which leaves the shared array as it is for the next
        // benchmark. Making the copy counts in the measured time.
        scene.grid.SetDocuments(new DocArray(bench.all), nullptr, kArea);
        state.counters["set_documents_s"] = Since(t);
        t = std::chrono::steady_clock::now();
        scene.grid.OnIdle();
        UpdateWindow(scene.grid.handle);
        state.counters["first_paint_s"] = Since(t);
        t = std::chrono::steady_clock::now();
        int pages = 0;
        // Rows count from 0, so the last is rowCount - 1; both values are read anew before each
        // key.
        while (scene.grid.currentRow < scene.grid.rowCount - 1) {
            scene.Key(VK_NEXT);
            ++pages;
        }
        state.counters["page_down_all_s"] = Since(t);
        state.counters["pages"] = pages;
        const PagedRecords& rows = scene.grid.Rows();
        // Calculated, not measured: each counted entry adds 4096 bytes plus its own size. A count
        // of 10 with entries of 16 bytes gives 40960 + 160 = 41120.
        state.counters["row_table_bytes"] = double(rows.Count()) * 4096 + double(rows.Count()) * rows.EntrySize();
    }
}
// One iteration, as the counters are assigned and not summed: a further one would overwrite them.
BENCHMARK(BM_DocGridUnsorted)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DocGridSorted(benchmark::State& state) {
    Bench& bench = TheBench();
    for (auto _ : state) {
        Scene scene;
        // Listing and first paint are finished before the clock starts, so the first counter holds
        // only the sort and its screen.
        scene.grid.SetDocuments(new DocArray(bench.all), nullptr, kArea);
        scene.grid.OnIdle();
        UpdateWindow(scene.grid.handle);
        auto t = std::chrono::steady_clock::now();
        scene.grid.Resort(0);
        scene.grid.OnIdle();
        UpdateWindow(scene.grid.handle);
        state.counters["resort_first_screen_s"] = Since(t);
        t = std::chrono::steady_clock::now();
        scene.Key(VK_NEXT, true);
        state.counters["ctrl_page_down_s"] = Since(t);
        t = std::chrono::steady_clock::now();
        // Pages upwards, since the key before went towards the end. The counter is the total of
        // all twenty pages.
        for (int i = 0; i < 20; ++i) scene.Key(VK_PRIOR);
        state.counters["twenty_pages_at_end_s"] = Since(t);
    }
}
BENCHMARK(BM_DocGridSorted)->Iterations(1)->Unit(benchmark::kMillisecond);

// The yardstick: a LISTBOX with the same names, paged the same way.
void BM_ListBoxYardstick(benchmark::State& state) {
    Bench& bench = TheBench();
    for (auto _ : state) {
        Window owner{nullptr, nullptr, WS_POPUP | WS_VISIBLE};
        owner.Create(RECT{0, 0, 640, 600}, nullptr);
        auto t = std::chrono::steady_clock::now();
        // Without LBS_SORT the names stay in the order they are added, like the unsorted grid.
        // Creating the control counts in the fill time.
        HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0, 620, 580,
                                    owner.handle, nullptr, nullptr, nullptr);
        for (const std::string& name : bench.names) SendMessageA(list, LB_ADDSTRING, 0, LPARAM(name.c_str()));
        // Without a selection LB_GETCURSEL returns -1; this starts the paging at the first row.
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        state.counters["fill_s"] = Since(t);
        SetFocus(list);
        t = std::chrono::steady_clock::now();
        UpdateWindow(list);
        state.counters["first_paint_s"] = Since(t);
        t = std::chrono::steady_clock::now();
        const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
        int pages = 0;
        // Ends at the last row or after 1,000,000 pages, should the selection stop moving. An
        // empty list skips the loop, as -1 is not below 0 - 1.
        while (SendMessageA(list, LB_GETCURSEL, 0, 0) < count - 1 && pages < 1000000) {
            platform::headless::PressKey(VK_NEXT);
            platform::headless::Pump();
            UpdateWindow(list);
            ++pages;
        }
        state.counters["page_down_all_s"] = Since(t);
        state.counters["pages"] = pages;
        // Takes the LISTBOX with it, as a child window.
        owner.DestroyWindow();
    }
}
BENCHMARK(BM_ListBoxYardstick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
