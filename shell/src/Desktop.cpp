// The saved desktop: MainWindow::SaveDesktop writes the main window's placement, the find histories and one
// record per document window to the per-user file, and RestoreSavedWindows and ReloadDesktop bring them back.
#include "shell/Desktop.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "StartDocument.h"
#include "TestHooks.h"
#include "core/ConfigFile.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/FileReplacing.h"
#include "core/Saved.h"
#include "core/StreamInts.h"
#include "core/UserConfig.h"
#include "gui/Draw.h"
#include "gui/MessageLoop.h"
#include "gui/SavedRect.h"
#include "gui/SplitWindow.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "searchui/FindBtn.h"
#include "shell/MainWindow.h"
#include "shell/Splash.h"
#include "viewer/ContextHits.h"

namespace {

constexpr char kDesktopSignature[4] = {'T', 'W', '4', '0'};
// Sent through Notify to the windows inside the MDI client; a nonzero answer marks a document
// window.
constexpr int kDocWindowRequest = 0x6008;
void (*gDesktopWriteHook)(Stream&) = nullptr;

std::string ConfigName(char letter) { return UserConfigFileName(letter); }

struct DesktopImage {
    VirtualText* image;
};

// The callback WriteFileReplacing gets from SaveDesktop: it copies the finished image in one
// write. The hook runs last, when the image's bytes are already in the file.
void CopyImage(Stream& file, void* data) {
    VirtualText& image = *static_cast<DesktopImage*>(data)->image;
    std::vector<uint8_t> bytes(image.Size());
    image.Seek(0);
    if (!bytes.empty()) image.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    if (!bytes.empty()) file.Write(bytes.data(), uint32_t(bytes.size()));
    if (gDesktopWriteHook) gDesktopWriteHook(file);
}

}  // namespace

void SetDesktopWriteHook(void (*hook)(Stream& file)) { gDesktopWriteHook = hook; }

// Reading the desktop is the second half of the splash progress. At byte 25 of 100 the value is 12
// and the splash shows 62. The product is taken in 64 bits because a position times 50 can
// overflow 32, and the splash is told only when the value changes.
uint32_t ConfigurationReader::Read(void* buffer, uint32_t n, MustFill mustFill) {
    const uint32_t got = VirtualText::Read(buffer, n, mustFill);
    if (const uint32_t size = Size()) {
        const int value = int(uint64_t(Tell()) * 50 / size);
        if (value != last) {
            last = value;
            if (HeaderWnd* splash = Splash()) splash->SetProgress(value + 50);
        }
    }
    return got;
}

// The whole file is taken into memory and closed, so a later save can replace it while windows are
// still being restored from the reader. Null means it could not be opened or read; an empty file
// gives an empty reader, which callers must check for.
std::unique_ptr<ConfigurationReader> LoadDesktopFile(char letter) {
    const std::string name = ConfigName(letter);
    try {
        File file;
        OpenConfigFile(file, name.c_str(), &HomeFolder());
        const uint32_t size = file.Size();
        std::vector<uint8_t> bytes(size);
        file.Seek(0);
        if (size) file.Read(bytes.data(), size, MustFill::Yes);
        file.Close();
        auto reader = std::make_unique<ConfigurationReader>();
        if (size) reader->Write(bytes.data(), size);
        reader->Seek(0);
        // No progress value equals -1, so the first read reports even a 0.
        reader->last = -1;
        return reader;
    } catch (const Error&) {
        return nullptr;
    }
}

// On success the reader stands just behind the placement, where RestoreSavedWindows must start. A
// short file, another signature or version and a read error all give 0.
int ReadDesktopHead(Stream& reader, void* placement) {
    try {
        reader.Seek(0);
        if (reader.Size() < 18) return 0;
        char signature[4];
        reader.Read(signature, 4, MustFill::Yes);
        if (std::memcmp(signature, kDesktopSignature, 4) != 0 || ReadU16(reader) != kDesktopVersion) return 0;
        reader.Read(placement, sizeof(Placement), MustFill::Yes);
        return 1;
    } catch (const Error&) {
        return 0;
    }
}

int AnyDocumentWindow() {
    MainWindow* main = TheMainWindow();
    if (!main || !main->client.handle) return 0;
    for (HWND c = GetWindow(main->client.handle, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (Window* w = Window::FromHandle(c); w && w->Notify(kDocWindowRequest, 0, 0)) return 1;
    return 0;
}

// The marker file 'L' exists while windows are being restored. If the program dies in between, it
// stays, and MainWindow::Create then starts without the saved desktop instead of failing on it
// again. The result is 0 when a record was malformed or an error cut the restore short; without a
// reader it is 1.
int RestoreSavedWindows(ConfigurationReader* reader, int noSavedDesktop, int takeHistories) {
    const std::string marker = ConfigName('L');
    int whole = 1;
    if (reader) {
        try {
            File file;
            CreateConfigFile(file, marker.c_str(), &HomeFolder());
            file.Close();
        } catch (const Error&) {
            // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
        }
        MainWindow* main = TheMainWindow();
        Window* last = nullptr;
        try {
            BusyCursor busy;
            // The order must match SaveDesktop: histories, the CntIDs table, then the window
            // records. The histories are read even when they are not taken, as the table follows
            // them in the stream.
            ReadFindHistories(*reader, takeHistories != 0);
            CntIDs::Table().Read(*reader);
            while (reader->Tell() < reader->Size()) {
                const uint32_t at = reader->Tell();
                const uint32_t length = ReadU32(*reader);
                if (!length) break;
                // A record holds at least its length and kind, inside the file.
                if (length < 6 || length > reader->Size() - at) {
                    whole = 0;
                    break;
                }
                const uint16_t kind = ReadU16(*reader);
                // The window reads its own record only.
                VirtualText record;
                // A record of length 6 has no body, and the window gets an empty stream.
                if (const uint32_t n = length - 6) {
                    std::vector<uint8_t> bytes(n);
                    reader->Read(bytes.data(), n, MustFill::Yes);
                    record.Write(bytes.data(), n);
                }
                record.Seek(0);
                // A null result skips this record alone and does not make the restore incomplete.
                if (Window* w = CreateCfgWindow(main, kind, &record)) last = w;
                reader->Seek(at + length);
            }
        } catch (const Error&) {
            // Windows restored before the error stay open; the records after it are not read.
            whole = 0;
        }
        // An open modal dialog keeps the focus. Otherwise it goes to the last restored window,
        // which was the topmost one, since SaveDesktop writes from the bottom up.
        if (Window* modal = ModalDialog(); modal && modal->handle) {
            SetFocus(modal->handle);
        } else if (last && last->handle) {
            if (main && main->client.handle) SendMessageA(main->client.handle, WM_MDIACTIVATE, WPARAM(last->handle), 0);
            SetFocus(last->handle);
        } else if (main && main->client.handle) {
            SetFocus(main->client.handle);
        }
    }
    try {
        // This runs without a reader too: a start that skipped the desktop because of a leftover
        // marker clears it here, so the following start restores again.
        RemoveConfigFile(marker.c_str(), &HomeFolder());
    } catch (const Error&) {
        // The marker stays; the next start removes it.
    }
    if (noSavedDesktop && !AnyDocumentWindow()) OpenStartDocument();
    return whole;
}

// Brings back the kept desktop 'T' or the ordinary one 'W' into a running main window, overwriting
// its placement but leaving the find histories alone. A missing or unreadable file is thrown to
// the handler below, and the start document opens if no document window results.
void ReloadDesktop(MainWindow& main, int kept) {
    const char letter = kept ? 'T' : 'W';
    try {
        std::unique_ptr<ConfigurationReader> reader = LoadDesktopFile(letter);
        if (!reader || !ReadDesktopHead(*reader, &main.placement)) ThrowError(600, 0);
        int whole;
        {
            // Redrawing is held back only while the windows are created.
            RedrawLock lock(&main);
            whole = RestoreSavedWindows(reader.get(), 0, 0);
        }
        // The kept desktop goes only once it came back whole.
        if (kept && whole) RemoveConfigFile(ConfigName(letter).c_str(), &HomeFolder());
    } catch (const Error&) {
        // The kept desktop stays for the next start.
    }
    if (!AnyDocumentWindow()) OpenStartDocument();
}

// ---- The main window's part ----

RECT DefaultFrameRect() {
    // Three quarters of the screen, centred, but not below the system's least frame size. A 1920
    // by 1080 screen gives 1440 by 810 at 240, 135.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    const int width = std::max(w * 3 / 4, GetSystemMetrics(SM_CXMINTRACK));
    const int height = std::max(h * 3 / 4, GetSystemMetrics(SM_CYMINTRACK));
    const int left = std::max(0, (w - width) / 2), top = std::max(0, (h - height) / 2);
    return RECT{left, top, left + width, top + height};
}

// Chooses the frame's placement and leaves the reader, when there is a usable desktop, positioned
// for RestoreSavedWindows. The windows themselves are not restored here.
void MainWindow::Create(const RECT&, HWND parent) {
    placement = Placement{0, 0, 0, 0, 3, 1};
    noSavedDesktop = 0;
    desktopReader.reset();
    bool marker = false;
    try {
        File file;
        // Opened only to learn whether the marker exists.
        OpenConfigFile(file, ConfigName('L').c_str(), &HomeFolder());
        marker = true;
    } catch (const Error&) {
        // No marker: the desktop is not restored.
    }
    if (marker) {
        noSavedDesktop = 1;
    } else {
        desktopReader = LoadDesktopFile('W');
        if (!desktopReader || desktopReader->Size() < 6) {
            noSavedDesktop = 1;
            desktopReader.reset();
        } else {
            // The version follows the 4 signature bytes; the size test above guarantees that both
            // are there.
            desktopReader->Seek(4);
            if (ReadU16(*desktopReader) != kDesktopVersion) {
                noSavedDesktop = 1;
                desktopReader.reset();
            }
        }
    }
    if (desktopReader && !ReadDesktopHead(*desktopReader, &placement)) desktopReader.reset();
    // Reading the head has already moved the progress value, so it is reset for the records.
    if (desktopReader) desktopReader->last = -1;

    RECT r{placement.left, placement.top, placement.left + placement.width, placement.top + placement.height};
    if (desktopReader) {
        ScaleSavedRect(r, 1);
    } else {
        // No saved placement: Restore must give a usable frame, not the
        // clamps' least one in the screen's corner.
        r = DefaultFrameRect();
        placement.left = int16_t(r.left);
        placement.top = int16_t(r.top);
        placement.width = int16_t(r.right - r.left);
        placement.height = int16_t(r.bottom - r.top);
    }
    // (Visibility stays as the first show asked: the window library shows
    // the frame through its style.)
    if (placement.showState == 3) style |= WS_MAXIMIZE;
    // The base class takes width and height in the places of right and bottom.
    MDIframe::Create(RECT{r.left, r.top, r.right - r.left, r.bottom - r.top}, parent);
}

// The image is built whole in memory and reaches the disk in one replacing write. Its layout is
// signature, version, placement, find histories, CntIDs table, one record per window and a zero
// length. Any change here needs the same change in the readers and a new kDesktopVersion.
void MainWindow::SaveDesktop(int kept) {
    VirtualText image;
    try {
        image.Write(kDesktopSignature, 4);
        WriteU16(image, kDesktopVersion);
        image.Write(&placement, sizeof placement);
        WriteFindHistories(image);
        CntIDs::Table().Write(image);
        if (client.handle)
            for (HWND c = GetWindow(GetWindow(client.handle, GW_CHILD), GW_HWNDLAST); c; c = GetWindow(c, GW_HWNDPREV)) {
                auto* saved = dynamic_cast<SavedWindow*>(Window::FromHandle(c));
                // Children that are not a SavedWindow, or report kind 0, get no record.
                if (!saved || !saved->SavedKind()) continue;
                const uint32_t at = image.Size();
                try {
                    // The length is known only after the state is written, so a 0 holds its place.
                    // A state of 20 bytes makes the final length 26.
                    WriteU32(image, 0);
                    WriteU16(image, saved->SavedKind());
                    saved->SaveState(image);
                    const uint32_t length = image.Size() - at;
                    image.Seek(at);
                    image.Erase(4);  // the text inserts: the placeholder goes first
                    WriteU32(image, length);
                    // Back to the end, or the next record would be inserted into this one.
                    image.Seek(image.Size());
                } catch (const Error&) {
                    // A window that can't write itself is left out whole.
                    image.Seek(at);
                    image.Erase(image.Size() - at);
                }
            }
        // The zero length ends the list: RestoreSavedWindows stops at it.
        WriteU32(image, 0);
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s", NewConfigFilePath(ConfigName(kept ? 'T' : 'W').c_str(), &HomeFolder()));
        DesktopImage data{&image};
        WriteFileReplacing(path, CopyImage, &data);
    } catch (const Error& e) {
        // The old desktop file stays as it was. No box: this runs while the
        // program closes and on the autosave timer; the log keeps why the
        // windows will not come back as they were.
        char text[1024];
        std::string line = "The desktop could not be saved:\n";
        line += Error::GetText(e, text, sizeof text);
        WriteLog(line.c_str(), 1);
    }
}
