// A viewer page: the paragraphs that fill an 800 x 1000 window (Russian
// text in Liberation Serif, with links and bold runs) laid out from scratch
// and painted line by line into a memory bitmap, as the viewer does on the
// first paint of a document, and the same page painted again once laid out.
// The goal is a page in under 16 ms; the Time column is milliseconds per page.
//
// Then the real viewer window (headless backend) over a 1 MB Russian
// document stored in a volume: the documents of the corpus generator in the
// folder TAVRIX_CORPUS names (joined into one text field, with their links),
// else generated text of the same kinds (titles, headings, justified
// articles, links, box-character tables). Printed: the time to read it into
// screen objects, the first paint of the window, and paging down through
// the whole document (ScrollLines and the paint of the uncovered band) and
// thumb jumps, each as milliseconds per page and pages per second beside the
// yardstick of one frame (16 ms) per page.
//
// The same paging and thumb jumps run over the long codes of a small demo
// database (several hundred articles each, in the demo's own paragraph
// formats), each code in a viewer of its own, pages summed over them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "docmodel/DocTextField.h"
#include "gui/Gdi.h"
#include "gui/Gui.h"
#include "gui/SysFont.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/paint.h"
#include "viewer/ScreenText.h"
#include "viewer/ViewerFontMetrics.h"

#include <unistd.h>

#include <climits>
#include <random>

#include "BenchDocuments.h"
#include "BenchNamedDocuments.h"
#include "BenchPageOwner.h"
#include "CorpusDocument.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "demo/DemoDatabase.h"
#include "gui/MDIframe.h"
#include "linkcorpus/LinkCorpus.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/headless.h"
#include "platform/scrollbars.h"
#include "platform/window.h"
#include "viewer/Viewer.h"

namespace {

// Windows only: the benchmark draws into memory.
const int headless = setenv("TAVRIX_HEADLESS", "1", 0);

constexpr int kWidth = 800, kHeight = 1000;

class Paragraph : public DocObjText, public ScreenText {
public:
    Paragraph(DocObjOwner* owner, int32_t index)
        : DocObjText(owner, index), ScreenText(*static_cast<DocObjText*>(this)) {}
};

// Windows-1251 Cyrillic words of a legal text.
std::string Words(int seed, int count) {
    const std::vector<std::string>& words = corpus_document::LegalWords();
    std::string out;
    for (int i = 0; i < count; i++) {
        if (i) out += ' ';
        out += words[(seed * 7 + i * 5) % 12];
    }
    return out;
}

struct Page {
    DocTextField field{5};
    BenchPageOwner owner{&field, kWidth, kHeight};
    std::vector<Paragraph*> paragraphs;

    Page() {
        for (int p = 0; p < 40; p++) {
            auto* para = new Paragraph(&field, int32_t(field.Count()));
            field.InsertObject(para, -1);
            para->SetStyle(p % 5 == 0 ? kAlignLeftText : kAlignJustified);
            StringsUser& t = para->Text();
            const std::string head = Words(p, 30), link = Words(p + 1, 3), tail = Words(p + 2, 40);
            t.Write(head.data(), uint32_t(head.size()));
            para->AppendMarkedText(kRunMarker | kMarkLink, uint32_t(p), link.c_str());
            t.Write(tail.data(), uint32_t(tail.size()));
            para->SetOwner(&owner);
            paragraphs.push_back(para);
        }
    }
};

void SetStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) {
        LOGFONTA lf{};
        lf.lfHeight = s == kStyleTitle ? 14 : 12;
        lf.lfWeight = FW_NORMAL;
        lf.lfUnderline = s == kStyleLink || s == kStyleVisitedLink;
        lf.lfCharSet = RUSSIAN_CHARSET;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", s == kStyleUnformatted ? "Courier New" : "Times New Roman");
        DisplayStyles().Style(s)->SetLogFont(&lf);
    }
    DisplayStyles().Style(kStyleLink)->SetColor(2);
    ViewerFontMetrics::Update();
}

// Paints the paragraphs from the top until the page is full; answers the
// lines painted.
int PaintPage(Page& page, HDC dc) {
    int y = 0, lines = 0;
    for (Paragraph* p : page.paragraphs) {
        if (y >= kHeight) break;
        p->Paint(dc, 0, y, RECT{0, y, kWidth, kHeight}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        y += p->LinesHeight(0, -1, -1, nullptr, 1);
        lines += p->LineCount();
    }
    return lines;
}

void LayOutAndPaintPage(benchmark::State& state) {
    (void)headless;
    InitGui();
    SetStyles();
    Page page;
    MemoryDC dc;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    dc.SelectSaved(bitmap);
    int lines = 0;
    for (auto _ : state) {
        for (Paragraph* p : page.paragraphs) p->Invalidate(kInvalidateWidth, 0, 0);
        lines = PaintPage(page, dc.dc);
    }
    state.counters["lines_per_page"] = lines;
    dc.Restore();
    DeleteObject(bitmap);
}
BENCHMARK(LayOutAndPaintPage)->Unit(benchmark::kMillisecond);

void RepaintLaidOutPage(benchmark::State& state) {
    InitGui();
    SetStyles();
    Page page;
    MemoryDC dc;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    dc.SelectSaved(bitmap);
    PaintPage(page, dc.dc);
    for (auto _ : state) PaintPage(page, dc.dc);
    dc.Restore();
    DeleteObject(bitmap);
}
BENCHMARK(RepaintLaidOutPage)->Unit(benchmark::kMillisecond);

}  // namespace

namespace viewer_window_bench {

constexpr uint16_t kArea = 10;
constexpr uint16_t kTextField = 5;
constexpr int kViewWidth = 800, kViewHeight = 1000;
constexpr double kFrameMs = 16.0;

class Shell : public ShellServices {
public:
    MDIframe* MainWindow() override { return frame; }
    MDIframe* frame = nullptr;
};

// Text in the generator's layout: a title block, centred headings, articles
// indented by five blanks, and now and then a table drawn with +, - and |.
std::string GeneratedDecrees(size_t bytes, std::vector<corpus_document::CorpusLink>& links) {
    std::mt19937 random(7);
    std::string text;
    int document = 0;
    while (text.size() < bytes) {
        document++;
        text += Words(document, 6) + " N " + std::to_string(document) + "\n\"" + Words(document + 3, 8) + "\"\n\n";
        text += "                    " + Words(document + 1, 4) + "\n\n";
        for (int article = 1; article <= 12; article++) {
            std::string body = "     " + std::to_string(article) + ". " + Words(int(random() % 97), 14) + "\n" +
                               Words(int(random() % 89), 12) + "\n" + Words(int(random() % 83), 10) + ".\n";
            text += body;
            if (article % 5 == 0) {
                text += "\n+------+--------------------+----------+\n";
                for (int row = 0; row < 3; row++)
                    text += "|  " + std::to_string(row + 1) + ".  | " + Words(row + article, 2).substr(0, 18) +
                            std::string(19 - std::min<size_t>(18, Words(row + article, 2).substr(0, 18).size()), ' ') +
                            "| 2023     |\n+------+--------------------+----------+\n";
                text += "\n";
            }
        }
        text += "\n";
    }
    // The generated phrase of article links.
    links.push_back({5, Words(3, 3), 0});
    return text;
}

// The 1 MB document in a volume of a temporary folder, and the database.
struct Stored {
    std::filesystem::path folder;
    std::unique_ptr<myDataBase> database;
    uint32_t number = 0;
    size_t bytes = 0;
    int paragraphs = 0;

    Stored() {
        BindLanguage(0);
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterWordIndex();
        RegisterScreenFieldTypes();
        folder = std::filesystem::temp_directory_path() / ("viewer_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::string host = (folder / "v.db4").string();
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, 0));
        fields->AddAttribute(kTextField, new DefNumField("text", kTextFieldType, 0));
        structure->AddArea(kArea, fields);
        bench_docs::WriteVolumeFile(host, structure, nullptr, 0);
        database = std::make_unique<myDataBase>();
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());

        ScreenDoc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(1, "bench");
        auto* field = dynamic_cast<SDocTextField*>(doc.GetTextField(kTextField, 1));
        std::vector<std::string> files = bench_docs::CorpusFiles(100000);
        std::vector<corpus_document::CorpusLink> links;
        if (const char* corpus = std::getenv("TAVRIX_CORPUS"))
            links = corpus_document::ReadLinks((std::filesystem::path(corpus) / "links.tsv").string());
        if (!files.empty()) {
            for (size_t d = 0; d < files.size() && bytes < (1u << 20); d++) {
                std::vector<corpus_document::CorpusLink> own;
                for (const auto& l : links)
                    if (l.source == d + 1) own.push_back(l);
                paragraphs += corpus_document::AppendCorpusText(*field, files[d], own);
                bytes += files[d].size();
            }
        } else {
            std::vector<corpus_document::CorpusLink> made;
            const std::string text = GeneratedDecrees(1u << 20, made);
            paragraphs = corpus_document::AppendCorpusText(*field, text, made);
            bytes = text.size();
        }
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        number = doc.Number();
    }
    ~Stored() {
        SetAppDataBase(nullptr);
        database.reset();
        std::filesystem::remove_all(folder);
        UnbindLanguage();
    }
};

// The one T of the run, made at its first use; a failure says what could not
// be made before it ends the run.
template <class T>
T& MadeOnce(const char* what) {
    try {
        static T made;
        return made;
    } catch (const Error& e) {
        std::fprintf(stderr, "%s could not be made: error %d (%d)\n", what, int(e.code), int(e.argument));
        throw;
    }
}

Stored& TheDocument() { return MadeOnce<Stored>("the document"); }

// The long codes of a demo database in a temporary folder: the codes of
// the generated acts with more text than kLongBytes.
struct DemoCodes {
    static constexpr uint32_t kActs = 60, kSeed = 3;
    static constexpr size_t kLongBytes = 100000;
    std::filesystem::path folder;
    std::unique_ptr<myDataBase> database;
    std::vector<uint32_t> numbers;
    size_t bytes = 0;

    DemoCodes() {
        TheDocument();  // the language and the field types
        folder = std::filesystem::temp_directory_path() / ("viewer_bench_demo_" + std::to_string(getpid()));
        demo::MakeDemoDatabase(folder.string(), kActs, kSeed);
        database = std::make_unique<myDataBase>();
        database->AddVolume(platform::ToSystemPath((folder / demo::kVolumeName).string()).c_str(), kAppend,
                            kNextNumber, OpenAccess::kReadOnly, 0);
        std::map<std::string, size_t> codes;  // name, text bytes
        for (const demo::DemoAct& act : demo::GenerateActs(kActs, kSeed)) {
            if (act.kind != "кодекс") continue;
            size_t size = 0;
            for (const std::string& p : act.paragraphs) size += link_corpus::ToCp1251(p).size();
            if (size > kLongBytes) codes[link_corpus::ToCp1251(act.name)] = size;
        }
        bench_docs::ForEachDocumentName(*database, [&](uint32_t number, const char* title) {
            auto code = codes.find(title);
            if (code == codes.end()) return;
            numbers.push_back(number);
            bytes += code->second;
        });
    }
    ~DemoCodes() {
        database.reset();
        std::filesystem::remove_all(folder);
    }
};

DemoCodes& TheDemoCodes() { return MadeOnce<DemoCodes>("the demo database"); }

// A document to view: its database, number and text field.
struct Source {
    myDataBase* database;
    uint32_t number;
    uint16_t field;
};

Source GeneratedDocument() { return {TheDocument().database.get(), TheDocument().number, kTextField}; }

// A viewer in a popup window over a read document.
struct Scene {
    Shell shell;
    MDIframe frame{nullptr, "Frame", WS_OVERLAPPEDWINDOW};
    Window parent{nullptr, nullptr, WS_POPUP | WS_VISIBLE};
    std::unique_ptr<ScreenDoc> doc;
    std::unique_ptr<Viewer> view;

    Source source;

    explicit Scene(Source source_ = GeneratedDocument()) : source(source_) {
        (void)headless;
        platform::headless::SetScreenSize(1280, 1100);
        RegisterAppClasses(GetModuleHandleA(nullptr));
        InitGui();
        SetStyles();
        frame.Create(RECT{0, 0, 200, 200}, nullptr);
        shell.frame = &frame;
        SetShellServices(&shell);
        SetAppDataBase(source.database);
        parent.Create(RECT{0, 0, kViewWidth, kViewHeight}, nullptr);
        Read();
    }
    ~Scene() {
        view.reset();
        doc.reset();
        parent.DestroyWindow();
        frame.DestroyWindow();
        SetShellServices(nullptr);
        SetAppDataBase(TheDocument().database.get());
    }
    void Read() {
        view.reset();
        doc = std::make_unique<ScreenDoc>(source.database);
        doc->Read(source.number);
    }
    void Show() {
        auto* field = dynamic_cast<SDocTextField*>(doc->GetTextField(source.field, 0));
        view = std::make_unique<Viewer>(&parent, doc.get(), field, nullptr);
        view->MoveChild(RECT{0, 0, kViewWidth, kViewHeight});
        ShowWindow(view->handle, SW_SHOW);
        UpdateWindow(view->handle);
    }
};

void Report(benchmark::State& state, double seconds, double pages) {
    const double ms = pages > 0 ? seconds * 1000.0 / pages : 0;
    state.counters["ms_per_page"] = ms;
    state.counters["yardstick_ms"] = kFrameMs;
    state.counters["pages_per_s"] = ms > 0 ? 1000.0 / ms : 0;
    state.counters["yardstick_pages_per_s"] = 1000.0 / kFrameMs;
}

void OpenIntoScreenObjects(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.Read();
    state.counters["document_bytes"] = double(TheDocument().bytes);
    state.counters["objects"] = double(scene.doc->GetTextField(kTextField, 0) ? TheDocument().paragraphs : 0);
}
BENCHMARK(OpenIntoScreenObjects)->Unit(benchmark::kMillisecond);

void FirstPaint(benchmark::State& state) {
    Scene scene;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Read();
        state.ResumeTiming();
        seconds += bench_docs::Seconds([&] { scene.Show(); });
    }
    Report(state, seconds, double(state.iterations()));
}
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond);

// Page down through the whole document: each page is ScrollLines and the
// paint of the band it uncovered. Answers the pages.
double PageDown(benchmark::State& state, Viewer& v, double& seconds) {
    double pages = 0;
    seconds += bench_docs::Seconds([&] {
        for (;;) {
            const int k = v.LinesInHeight(INT_MAX);
            const int distance = v.ScrollLines(k, k, 1);
            if (!distance) break;
            v.ScrollWindowBy(distance);
            pages++;
        }
    });
    state.PauseTiming();
    SendMessageA(v.handle, WM_VSCROLL, SB_TOP, 0);
    UpdateWindow(v.handle);
    state.ResumeTiming();
    return pages;
}

void PageDownThroughTheDocument(benchmark::State& state) {
    Scene scene;
    scene.Show();
    double seconds = 0, pages = 0;
    for (auto _ : state) pages += PageDown(state, *scene.view, seconds);
    Report(state, seconds, pages);
    state.counters["pages"] = pages / double(state.iterations());
}
BENCHMARK(PageDownThroughTheDocument)->Unit(benchmark::kMillisecond)->Iterations(2);

// Thumb jumps to places spread over the document, each painted whole.
double ThumbJumps(Viewer& v, std::mt19937& random, int jumps, double& seconds) {
    for (int j = 0; j < jumps; j++) {
        const int at = int(random() % 990);
        seconds += bench_docs::Seconds([&] {
            SendMessageA(v.handle, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, at), 0);
            UpdateWindow(v.handle);
        });
    }
    return jumps;
}

void ThumbJumps(benchmark::State& state) {
    Scene scene;
    scene.Show();
    std::mt19937 random(11);
    double seconds = 0, pages = 0;
    for (auto _ : state) pages += ThumbJumps(*scene.view, random, 1, seconds);
    Report(state, seconds, pages);
}
BENCHMARK(ThumbJumps)->Unit(benchmark::kMillisecond);

// The demo's long codes, one viewer each.
std::vector<std::unique_ptr<Scene>> DemoScenes() {
    std::vector<std::unique_ptr<Scene>> scenes;
    DemoCodes& codes = TheDemoCodes();
    for (uint32_t number : codes.numbers) {
        scenes.push_back(std::make_unique<Scene>(Source{codes.database.get(), number, link_corpus::kText}));
        scenes.back()->Show();
    }
    return scenes;
}

void PageDownThroughTheDemoCodes(benchmark::State& state) {
    std::vector<std::unique_ptr<Scene>> scenes = DemoScenes();
    if (scenes.empty()) {
        state.SkipWithError("the demo database has no long code");
        return;
    }
    double seconds = 0, pages = 0;
    for (auto _ : state)
        for (auto& scene : scenes) pages += PageDown(state, *scene->view, seconds);
    Report(state, seconds, pages);
    state.counters["codes"] = double(scenes.size());
    state.counters["text_kb"] = double(TheDemoCodes().bytes) / 1024.0;
    state.counters["pages"] = pages / double(state.iterations());
}
BENCHMARK(PageDownThroughTheDemoCodes)->Unit(benchmark::kMillisecond)->Iterations(2);

void ThumbJumpsInTheDemoCodes(benchmark::State& state) {
    std::vector<std::unique_ptr<Scene>> scenes = DemoScenes();
    if (scenes.empty()) {
        state.SkipWithError("the demo database has no long code");
        return;
    }
    std::mt19937 random(11);
    double seconds = 0, pages = 0;
    for (auto _ : state)
        for (auto& scene : scenes) pages += ThumbJumps(*scene->view, random, 1, seconds);
    Report(state, seconds, pages);
}
BENCHMARK(ThumbJumpsInTheDemoCodes)->Unit(benchmark::kMillisecond);

}  // namespace viewer_window_bench
