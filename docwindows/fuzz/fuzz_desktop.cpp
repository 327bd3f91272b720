// Arbitrary bytes read as a saved desktop through RestoreSavedWindows (the
// document windows' restorer registered, over a small volume with one
// document), and as a window's history through the back list and GoBack.
// First byte: 0 the desktop's windows (after a valid head), else a history.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "database/app/AppDataBase.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "gui/Gui.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/Desktop.h"
#include "shell/MainWindow.h"
#include "shell/Mdi.h"
#include "shell/ToolBars.h"
#include "viewer/ScreenDoc.h"

namespace {

// Answers the two shell requests with no user present: errors to show are dropped, and the main
// window is null until the one-time setup below stores its frame.
class FuzzShell : public ShellServices {
public:
    MDIframe* MainWindow() override { return frame; }
    void ShowError(const Error&) override {}
    MDIframe* frame = nullptr;
};

class Frame : public MDIframe {
public:
    Frame() : MDIframe(nullptr, "Frame", WS_OVERLAPPEDWINDOW) {}
};

// Set once by the setup and read by each history input to open the stored document.
uint32_t gNumber = 0;

// Closes without the question about unsaved changes, so a document that an input left changed
// cannot hold up the run.
void CloseAll() {
    DestroyDocWindowsUnasked();
    DeleteQueuedWindows();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The mode byte counts towards the limit: 65536 bytes are accepted, leaving at most 65535 for
    // the payload.
    if (size < 1 || size > (1u << 16)) return 0;
    static FuzzShell shell;
    // Runs once, on the first input of accepted size; later inputs share the frame, the database
    // and the stored document.
    static Frame* frame = [] {
        // The last argument 0 keeps a value already set in the environment.
        setenv("TAVRIX_HEADLESS", "1", 0);
        BindLanguage(0);
        RegisterAppClasses(GetModuleHandleA(nullptr));
        InitGui();
        platform::gdi::SetTestFont(true);
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterScreenFieldTypes();
        RegisterDocWindowRestorer();
        auto* made = new Frame();
        made->Create(RECT{0, 0, 800, 600}, nullptr);
        shell.frame = made;
        SetShellServices(&shell);
        // A volume of one document in a folder of this process.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("fuzz-desktop-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(folder);
        // The folder goes with the process.
        static struct Remover {
            std::filesystem::path folder;
            // The error_code overload reports file errors without throwing, since an exception
            // leaving a destructor would end the process.
            ~Remover() {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        } remover{folder};
        const std::string path = platform::ToSystemPath((folder / "f.db4").string());
        {
            // Exists while the volume is created and is destroyed with this block, before the
            // application's own database is made.
            DataBase languageTables;
            link_corpus::CreateVolume(path);
        }
        auto* database = new myDataBase;
        database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database);
        Doc doc(database);
        doc.SetArea(1);
        doc.SetStringField(1, "Fuzz");
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        gNumber = doc.Number();
        return made;
    }();
    (void)frame;
    const uint8_t mode = data[0];
    data++, size--;
    try {
        if (mode == 0) {
            ConfigurationReader reader;
            reader.Write("TW40", 4);
            WriteU16(reader, 87);
            // With the 4-byte tag and the 16-bit number this makes 4 + 2 + 12 = 18 bytes of head;
            // the input follows directly.
            reader.Write(std::string(12, '\0').data(), 12);
            if (size) reader.Write(data, uint32_t(size));
            Placement placement;
            if (ReadDesktopHead(reader, &placement)) RestoreSavedWindows(&reader, 0, 0);
        } else {
            if (!OpenDocumentByNumber(1, gNumber, 0, nullptr, nullptr, 0, nullptr, 0, 0)) return 0;
            DocWindow* w = AllDocWindows().front();
            // The bytes go in raw from offset 0, bypassing PushHistory, so the entry structure is
            // whatever the input says.
            w->history.Seek(0);
            if (size) w->history.Write(data, uint32_t(size));
            BackBtn back;
            const int n = back.Fill(w);
            for (int i = 0; i < n; i++) back.GetItemText(i);
            // Odd modes show the entry in a new window, even ones do not: 1 opens one, 2 reuses w.
            // Step 0 follows no list line.
            w->GoBack(w->NewestEntry(), mode & 1, 0);
            if (n > 2) SendMessageA(w->handle, WM_USER, 2604, 2);
        }
    } catch (const Error&) {
    }
    // Also reached after a caught Error, so windows from a half-read input do not carry over to
    // the next.
    CloseAll();
    return 0;
}
