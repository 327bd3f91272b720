// An embedded document list over 100,000 generated documents
// (TAVRIX_LIST_BENCH_COUNT sets another count) in a real viewer window on
// the headless backend: a query list of every document, sorted by its
// indexed name a window at a time. Printed: the time from the new viewer to
// its first painted screen, and paging down through the list (ScrollLines
// and the paint of the uncovered band; at most 300 pages), each as
// milliseconds per page and pages per second beside the yardstick of one
// frame (16 ms) per page. Then the first key in a freshly shown list (PgDn,
// End, Ctrl+End), each in a new viewer over a new list, beside the same
// frame. Each document carries a text of about TAVRIX_LIST_BENCH_TEXT bytes
// (2000 unless set), as acts do: a line must not read it.
// Fair because: the yardstick is the frame a user waits for, not another
// program's speed.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "BenchDocuments.h"
#include "BenchScreen.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/Update.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "gui/Gui.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/SysFont.h"
#include "platform/fonts.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "platform/window.h"
#include "search/SearchEngine.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerFontMetrics.h"

namespace list_bench {
namespace {

const int headless = setenv("TAVRIX_HEADLESS", "1", 0);

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;
constexpr uint16_t kBody = 4;
constexpr uint16_t kText = 3;
constexpr int kViewWidth = 800, kViewHeight = 1000;
constexpr double kFrameMs = 16.0;
constexpr int kMostPages = 300;

using bench_screen::SetStyles;
using bench_screen::Shell;

// The documents in a volume of a temporary folder.
struct Stored {
    std::filesystem::path folder;
    std::unique_ptr<myDataBase> database;
    DocArray all;

    Stored() {
        BindLanguage(0);
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterScreenFieldTypes();
        RegisterScrObjList();
        RegisterSearchEngine();
        folder = std::filesystem::temp_directory_path() / ("list_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::string host = (folder / "v.db4").string();
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("Act");
        fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kText, new DefNumField("text", kTextFieldType, 0));
        structure->AddArea(kArea, fields);
        const IndexedAttribute indexed[] = {{kArea, kName}};
        bench_docs::WriteVolumeFile(host, structure, indexed, 1);
        database = std::make_unique<myDataBase>();
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        std::mt19937 rng(41);
        const uint32_t count = bench_docs::DocumentCount("TAVRIX_LIST_BENCH_COUNT");
        const char* textSize = std::getenv("TAVRIX_LIST_BENCH_TEXT");
        const uint32_t textBytes = textSize ? uint32_t(std::strtoul(textSize, nullptr, 10)) : 2000;
        auto locks = std::make_unique<Locks>();
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = bench_docs::Word(rng) + " " + bench_docs::Word(rng) + " N " + std::to_string(i);
            Doc doc(database.get());
            doc.SetArea(kArea);
            doc.SetStringField(kName, name.c_str());
            auto text = std::make_unique<DocTextField>(kText);
            for (uint32_t written = 0; written < textBytes;) {
                std::string paragraph;
                while (paragraph.size() < 400) paragraph += bench_docs::Word(rng) + ' ';
                auto* p = new DocObjText(text.get(), int32_t(text->Count()));
                text->InsertObject(p, -1);
                p->Text().Write(paragraph.data(), uint32_t(paragraph.size()));
                written += uint32_t(paragraph.size());
            }
            doc.AddField(text.release());
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(locks.get());
            doc.EndSave();
            if (i % 1000 == 999) {
                database->FlushIndexes(nullptr);
                locks = std::make_unique<Locks>();
            }
            all.Insert(doc.Number());
        }
        database->FlushIndexes(nullptr);
        locks.reset();
        FlushDocUpdates();
    }
    ~Stored() {
        SetAppDataBase(nullptr);
        database.reset();
        std::filesystem::remove_all(folder);
        UnbindLanguage();
    }
};

Stored& TheDocuments() {
    static Stored stored;
    return stored;
}

// A search document of area 0 whose list holds every document, in a viewer
// of a popup window.
struct Scene {
    Shell shell;
    MDIframe frame{nullptr, "Frame", WS_OVERLAPPEDWINDOW};
    Window parent{nullptr, nullptr, WS_POPUP | WS_VISIBLE};
    std::unique_ptr<ScreenDoc> doc;
    std::unique_ptr<Viewer> view;

    Scene() {
        (void)headless;
        platform::headless::SetScreenSize(1280, 1100);
        RegisterAppClasses(GetModuleHandleA(nullptr));
        InitGui();
        SetStyles();
        frame.Create(RECT{0, 0, 200, 200}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        parent.Create(RECT{0, 0, kViewWidth, kViewHeight}, nullptr);
    }
    ~Scene() {
        view.reset();
        doc.reset();
        parent.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
    }
    void Make() {
        view.reset();
        Stored& stored = TheDocuments();
        doc = std::make_unique<ScreenDoc>(stored.database.get());
        doc->SetArea(0);
        auto* body = dynamic_cast<SDocTextField*>(doc->GetTextField(kBody, 1));
        auto* list = static_cast<ScrObjList*>(CreateScrObjList(body));
        list->SetQuery(kArea, 0, 0);
        list->Documents().Assign(stored.all);
        ShortArray byName;
        byName.area = kArea;
        byName.Append(kName);
        list->SetSortFields(byName);
        body->InsertObject(list, -1);
        list->SetDocument(doc.get());
    }
    void Show() {
        auto* field = dynamic_cast<SDocTextField*>(doc->GetTextField(kBody, 0));
        view = std::make_unique<Viewer>(&parent, doc.get(), field, nullptr);
        view->MoveChild(RECT{0, 0, kViewWidth, kViewHeight});
        ShowWindow(view->handle, SW_SHOW);
        UpdateWindow(view->handle);
    }
    // A key as the user presses it, and the paint it leaves.
    void Press(unsigned key, bool ctrl) {
        if (ctrl) platform::headless::KeyDown(VK_CONTROL);
        unsigned k = key;
        view->OnKeyDown(&k);
        UpdateWindow(view->handle);
        if (ctrl) platform::headless::KeyUp(VK_CONTROL);
    }
};

void Report(benchmark::State& state, double seconds, double pages) {
    const double ms = pages > 0 ? seconds * 1000.0 / pages : 0;
    state.counters["ms_per_page"] = ms;
    state.counters["yardstick_ms"] = kFrameMs;
    state.counters["pages_per_s"] = ms > 0 ? 1000.0 / ms : 0;
    state.counters["yardstick_pages_per_s"] = 1000.0 / kFrameMs;
    state.counters["documents"] = double(TheDocuments().all.Count());
}

void FirstPaintedScreen(benchmark::State& state) {
    Scene scene;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Make();
        state.ResumeTiming();
        seconds += bench_docs::Seconds([&] { scene.Show(); });
    }
    Report(state, seconds, double(state.iterations()));
}
BENCHMARK(FirstPaintedScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

void PageDownThroughTheList(benchmark::State& state) {
    Scene scene;
    scene.Make();
    scene.Show();
    Viewer& v = *scene.view;
    double seconds = 0, pages = 0;
    for (auto _ : state) {
        seconds += bench_docs::Seconds([&] {
            for (int page = 0; page < kMostPages; page++) {
                const int k = v.LinesInHeight(INT_MAX);
                const int distance = v.ScrollLines(k, k, 1);
                if (!distance) break;
                v.ScrollWindowBy(distance);
                pages++;
            }
        });
        state.counters["top_line_reached"] = v.topLine;
        state.PauseTiming();
        SendMessageA(v.handle, WM_VSCROLL, SB_TOP, 0);
        UpdateWindow(v.handle);
        state.ResumeTiming();
    }
    Report(state, seconds, pages);
    state.counters["pages"] = pages / double(state.iterations());
}
BENCHMARK(PageDownThroughTheList)->Unit(benchmark::kMillisecond)->Iterations(2);

// The first key in a list just shown (its texts never formatted beyond the
// first screen): the scroll, the current line's move and the paint.
void FirstKeyInAFreshList(benchmark::State& state, unsigned key, bool ctrl) {
    Scene scene;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Make();
        scene.Show();
        ::SetFocus(scene.view->handle);
        state.ResumeTiming();
        seconds += bench_docs::Seconds([&] { scene.Press(key, ctrl); });
    }
    Report(state, seconds, double(state.iterations()));
}
BENCHMARK_CAPTURE(FirstKeyInAFreshList, PageDown, VK_NEXT, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FirstKeyInAFreshList, End, VK_END, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FirstKeyInAFreshList, CtrlEnd, VK_END, true)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace list_bench
