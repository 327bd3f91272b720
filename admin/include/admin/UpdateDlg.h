// "Update database" (dialog 12): the update list applied entry by entry as
// soon as the dialog runs, one grid row per entry showing its state, then
// waiting for Close. Started by the command 2302 (packages, else the
// quick-update files of the chosen folder) and by the scripts' function
// "ProcessOperUpdate" (the quick-update files of a folder).
//
// One thread.
#pragma once

#include <string>
#include <vector>

#include "admin/UpdatePackages.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"

class NewUpdDlg : public Dialog {
public:
    static constexpr int kTemplate = 12, kGridId = 1101, kStateId = 1601, kNoteId = 1602;
    static constexpr int kComplete = 6542, kCancelled = 6543, kCompleteWithErrors = 6549, kClose = 3;
    // Pictures of the small-picture strip: done, failed, being applied.
    static constexpr int kDoneFrame = 0, kFailedFrame = 1, kActiveFrame = 4;

    class UpdGrid : public Grid {
    public:
        class ProcCol : public PictCol {
        public:
            explicit ProcCol(UpdGrid* grid);
            int FrameOf(int row) override;
        };
        class NameCol : public TextCol {
        public:
            explicit NameCol(UpdGrid* grid);
            const char* Text(int row) override;
        };
        explicit UpdGrid(NewUpdDlg* dialog);
        void OnCurrentChanged() override;

        NewUpdDlg* dialog;
        ProcCol proc{this};
        NameCol name{this};
    };

    // folder: without a closing '\'.
    NewUpdDlg(NUpdArray& list, std::string folder, int deleteFlag);
    void OnCreate() override;
    // The run, then the wait for Close.
    int RunModal() override;
    // The row's text built anew and repainted.
    void ResetRow(uint32_t row);
    // The text of a row: the target volume's title ("???" when the database
    // has no such volume) and the file name, then the error text.
    std::string RowText(uint32_t row) const;

    NUpdArray& list;
    UpdGrid grid;
    Label state, note;
    uint32_t applying = 0;  // the entry being applied; past the end when done
    int deleteFlag;
    std::string folder;
    std::vector<std::string> texts;
    int result = -1;        // 1 complete, 0 cancelled
};

// 2302: asks for the update folder, finds the packages (else the
// quick-update files) and runs them in the dialog with the windows closed.
// Errors are shown.
void RunUpdateDlg();
// The scripts' run over the quick-update files named in folder (ending in
// '\'), delete flag 0. Errors pass on.
void RunUpdateDlgForFiles(const char* folder, const std::vector<std::string>& files, int flag);

// Fills the shell's 2302 and the scripts' update runner.
void RegisterUpdateDialog();
