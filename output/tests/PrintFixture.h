// Verbs of the printing tests: the language and the program's pictures
// bound, a shell that records the errors it is asked to show, the printers
// reduced to test devices (or a cupsd of the test's own), the settings put
// back after each test, modal runs driven by a script of steps, and byte
// streams for the settings records.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "core/Stream.h"
#include "output/print/PrintJob.h"
#include "output/print/PrintSettings.h"
#include "platform/controls.h"
#include "platform/headless.h"
#include "platform/paint.h"
#include "platform/print.h"

namespace print_test {

namespace pp = platform::print;
using gui_test::GuiTest;
namespace headless = platform::headless;

inline std::string TextOf(HWND h) {
    char text[512] = "";
    if (h) GetWindowTextA(h, text, sizeof text);
    return text;
}

class ByteStream : public Stream {
public:
    ByteStream() = default;
    explicit ByteStream(std::string bytes) : data(std::move(bytes)) {}
    uint32_t Read(void* buffer, uint32_t n, MustFill) override {
        uint32_t k = std::min<uint32_t>(n, uint32_t(data.size() - at));
        std::memcpy(buffer, data.data() + at, k);
        at += k;
        return k;
    }
    uint32_t Write(const void* buffer, uint32_t n) override {
        data.append(static_cast<const char*>(buffer), n);
        return n;
    }
    void Seek(uint32_t p) override { at = p; }
    uint32_t Tell() override { return at; }
    uint32_t Size() override { return uint32_t(data.size()); }
    std::string data;
    uint32_t at = 0;
};

class ErrorShell : public ShellServices {
public:
    void ShowError(const Error& e) override {
        errors.push_back(e.Code() == 691 ? "691 " + std::to_string(e.Argument()) : std::to_string(e.Code()));
    }
    void ResetToolBarsOnIdle(int reason) override { toolbars.push_back(reason); }
    int ConfigMode() override { return config; }
    std::vector<std::string> errors;
    std::vector<int> toolbars;
    int config = 0;
};

// A test device: A4 at 600 dpi, printing offset 50/50, 300 and 600 x 300
// dpi, two papers and a custom range, two trays.
inline pp::TestDevice A4Device(const std::string& name = "Laser", bool isDefault = true) {
    pp::TestDevice d;
    d.name = name;
    d.isDefault = isDefault;
    d.papers = {DMPAPER_A4, DMPAPER_LETTER, DMPAPER_USER};
    d.paperSizes = {{2100, 2970}, {2159, 2794}, {1000, 1500}};
    d.paperNames = {"A4", "Letter", "Custom"};
    d.bins = {1, 2};
    d.binNames = {"Upper", "Lower"};
    d.resolutions = {{300, 300}, {600, 300}};
    d.minExtent = SIZE{500, 800};
    d.maxExtent = SIZE{3000, 4000};
    DEVMODEA& m = d.devMode;
    std::strcpy(m.dmDeviceName, name.c_str());
    m.dmSize = sizeof(DEVMODEA);
    m.dmOrientation = DMORIENT_PORTRAIT;
    m.dmPaperSize = DMPAPER_A4;
    m.dmPrintQuality = 600;
    m.dmYResolution = 600;
    m.dmDefaultSource = 1;
    return d;
}

class PrintTest : public GuiTest {
protected:
    static void SetUpTestSuite() {
        GuiTest::SetUpTestSuite();
        LoadMainResourceLibrary();
    }
    static void TearDownTestSuite() {
        FreeResourceLibraries();
        GuiTest::TearDownTestSuite();
    }
    void SetUp() override {
        GuiTest::SetUp();
        SetShellServices(&shell);
        pp::UseOnlyTestDevices(true);
        ThePrintCfg().Clear();
        ThePrinter().Free();
        ThePrinter().ReadDefaultDevice(0);
    }
    void TearDown() override {
        pp::RemoveTestDevices();
        ThePrintCfg().Clear();
        ThePrinter().Free();
        GuiTest::TearDown();
    }
    void AddDevice(const pp::TestDevice& d) {
        pp::AddTestDevice(d);
        ThePrinter().ReadDefaultDevice(0);
    }
    // The test devices are d alone.
    void ReplaceDevices(const pp::TestDevice& d) {
        pp::RemoveTestDevices();
        pp::UseOnlyTestDevices(true);
        AddDevice(d);
    }

    // Each time the queue runs dry the next step runs.
    void Script(std::vector<std::function<void()>> steps) {
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<size_t>(0);
        headless::SetIdleHook([shared, next] {
            if (*next < shared->size()) {
                (*shared)[(*next)++]();
                return true;
            }
            return EndStalledModalRun();
        });
    }
    static void Command(int id) {
        if (Window* modal = ModalDialog()) PostMessageA(modal->handle, WM_COMMAND, WPARAM(id), 0);
    }
    static HWND Item(int id) {
        Window* modal = ModalDialog();
        return modal ? GetDlgItem(modal->handle, id) : nullptr;
    }
    static void Click(int id) {
        if (HWND h = Item(id)) SendMessageA(h, BM_CLICK, 0, 0);
    }

    // A job opened through the print dialog, confirmed at once.
    void OpenConfirmed(PrintJob& job, const char* name, PartPrn* parts, std::function<void()> before = {}) {
        Script({[before] {
            if (before) before();
            Command(IDOK);
        }});
        int preview = 0;
        job.Open(name, parts, &preview);
        headless::SetIdleHook(EndStalledModalRun);
    }

    ErrorShell shell;
};

}  // namespace print_test
