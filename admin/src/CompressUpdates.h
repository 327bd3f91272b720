// Compressing the update volumes: the operative updates that later section
// versions have superseded are found from the section (razdel) documents,
// their documents left out of the update volumes by packing each update
// volume without them, and update volumes left without any description are
// removed from the set and their files deleted.
//
// A description of area 1015 is superseded by the first of its sections
// (attribute 5 links) that the database holds and that is newer: its date
// (attribute 9) is later than the description's (7), or its number (5) is
// above the description's (6). Superseded descriptions take themselves and
// the documents they brought (attribute 11, else 8) into the set; a current
// one takes the documents it brought out again, so later descriptions
// override earlier ones.
//
// Progress: a status-bar gauge of 100 over all update volumes, each volume
// one equal step, the stages of its pack sharing the step 25/50/25. The work
// can't be cancelled (what the message loop raises is dropped).
//
// One thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/Arrays.h"
#include "database/app/DataBaseYield.h"
#include "gui/ProcessDlg.h"

class DataBase;
class DocArray;

// One section document.
struct RazdelInfo {
    uint32_t number;  // document number
    uint16_t update;  // attribute 5, decimal text
    uint32_t date;    // attribute 9, packed; 0 without one
};
class RazdelTable : public Core<RazdelInfo> {
public:
    int Compare(const void* key, const RazdelInfo& element) const override;
    const RazdelInfo* FindNumber(uint32_t number) const;
};

// Where the compression shows its progress: the status bar of the main
// window while nothing else is given. A progress window puts itself here.
class CompressDisplay {
public:
    virtual ~CompressDisplay() = default;
    virtual void Begin(const char* text, const char* sample, uint32_t total);
    virtual void Step(const char* text, uint32_t value);
    virtual void End();
    // One pass of the message loop.
    virtual void Pump();
};

class UpdateCompressYield : public DataBaseYield {
public:
    static constexpr int32_t kTextId = 6505;  // "Compressing update files"

    // Begins the display with 6505, "999%%" and 100. display: null for the
    // status bar.
    UpdateCompressYield(DataBase* database, uint32_t steps, CompressDisplay* display = nullptr);
    // Ends the display.
    ~UpdateCompressYield() override;
    UpdateCompressYield(const UpdateCompressYield&) = delete;
    UpdateCompressYield& operator=(const UpdateCompressYield&) = delete;

    // The stage's share of the step (6655: p/4, 6656: p/2 + 25, 9032:
    // p/4 + 75, any other 100), shown as share / steps + the steps done, in
    // percent ("%u%%"); then one pass of the message loop whose exceptions
    // are dropped.
    void Progress(uint32_t stage, uint32_t done, uint32_t total) override;
    int KeyPressed() override { return 0; }
    // The value shown by the last Progress.
    uint32_t Shown() const { return shown; }

    DataBase* database;
    uint32_t steps;
    uint32_t step = 0;

private:
    CompressDisplay statusBar;
    CompressDisplay* display;
    uint32_t shown = 0;
};

// The superseded descriptions and the documents they brought (above).
void CollectSupersededDocuments(DataBase* database, DocArray& set);

// The free bytes of the temporary folder's drive (-1 unknown); tests put
// their own in.
using CompressFreeSpaceProbe = int64_t (*)(const char* path);
extern CompressFreeSpaceProbe compressFreeSpace;

// The whole compression over database (the application's when null).
// Errors: those of packing (volumes packed before stay packed); ErrCancel
// when the user refuses to free disk space (nothing changed then).
void CompressUpdateVolumes(DataBase* database = nullptr, CompressDisplay* display = nullptr);

// The progress box of the compression: caption and message 6505, the
// animation running while the work pumps, and Stop disabled; OK, Cancel and
// Esc do nothing, since a volume can't be left half packed. The gauge stays
// on the status bar.
class UpdateCompressDlg : public ProcessDlg, public CompressDisplay {
public:
    // database: null for the application's.
    explicit UpdateCompressDlg(DataBase* database = nullptr);

    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override { return 0; }
    void OnCancel() override {}
    // The compression; an error that ends it is shown. The box closes when
    // it returns.
    int RunModal() override;

    // Keeps the value as well as showing it on the status bar.
    void Step(const char* text, uint32_t value) override;

    DataBase* database;
    int compressing = 0;  // 1 while the compression runs
    uint32_t shown = 0;   // the last value stepped to

private:
    std::string text;
};

// Runs the compression in its progress box, then rebuilds the main menus.
int RunUpdateCompressDlg();
