// What printing remembers: the page settings (record 2002) and the chosen
// printer with its device mode (record 3275), and the printer list of the
// print dialogs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Saved.h"
#include "gui/Gdi.h"
#include "gui/Lists.h"
#include "platform/print.h"

class PrintCfg : public Saved {
public:
    static constexpr uint16_t kId = 2002;
    static constexpr uint16_t kVersion = 3;
    static constexpr int kMaxTemplate = 511;

    PrintCfg() : Saved(kId) { Clear(); }

    int SetDefaults() override {
        Clear();
        return 1;
    }
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;

    void Clear();
    // The stored print-to-file name, else "tavrix.prn".
    const char* FileName() const;

    std::unique_ptr<std::string> fileName, header, footer;
    int16_t leftMargin = 20, rightMargin = 20, topMargin = 0, bottomMargin = 20;
    int16_t lineBelowHeader = 0, lineAboveFooter = 0;
    int16_t noLeftMarginOnContinuation = 0;
    int16_t picturesToScale = 1;
};
PrintCfg& ThePrintCfg();

// The device mode as a block of dmSize + dmDriverExtra bytes.
using DevModeBlock = std::vector<uint8_t>;

class Printer : public SysObject, public Saved {
public:
    static constexpr uint16_t kId = 3275;
    static constexpr int kNotifyChanged = 20481;

    Printer();
    void OnSysChange(int code) override;
    int SetDefaults() override {
        Free();
        return 1;
    }
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;

    bool NoPrinter() const { return !hasPrinter; }
    void ReadDefaultDevice(int notify);
    // Makes the current printer agree with the system's (690 for spooler
    // failures).
    void LoadPrinters();
    void SelectDevice(std::string name);
    int DeviceCaps(WORD capability, char* output);
    void Free();
    // Runs the print settings dialog over copies of the name and mode.
    void RunSetupDialog();

    DEVMODEA* Mode() { return devMode.size() >= sizeof(DEVMODEA) ? reinterpret_cast<DEVMODEA*>(devMode.data()) : nullptr; }

    bool hasPrinter = false;
    std::string port, driver, device;
    DevModeBlock devMode;  // empty: none
};
Printer& ThePrinter();

// The current device mode for the length of a call (null when none).
class DevModeLock {
public:
    explicit DevModeLock(Printer& printer) : mode(printer.Mode()) {}
    DEVMODEA* mode;
};

// Reads the device mode of a printer from the spooler: an empty block for
// a name the spooler does not know; 690 for other failures.
DevModeBlock ReadDevModeFromSpooler(const char* device);

// The installed printers, one item per device and port; choosing one makes
// its device current.
class PrintersCombo : public ComboBox, public SysObject {
public:
    static constexpr int kMaxDevices = 20;
    PrintersCombo(Window* owner, int id) : ComboBox(owner, id) {}

    void OnCreate() override;
    void OnSelChange() override;
    // Enter on the closed list is the dialog's OK (the plain combo keeps it).
    void OnKeyDown(unsigned* key) override;
    virtual void OnPrinterChanged() {}
    void OnSysChange(int code) override;
    void Fill();

    struct Entry {
        std::string device;
        int port = 0;
    };
    std::vector<Entry> entries;
    int filling = 0;
};
