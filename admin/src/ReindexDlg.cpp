// The progress box and progress object of rebuilding a volume's indexes.
#include "admin/ReindexDlg.h"

#include <algorithm>
#include <cstdio>

#include "StatusProgress.h"
#include "core/Error.h"
#include "core/Percent.h"
#include "core/Resources.h"
#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"

ReindexYield::~ReindexYield() {
    if (shownPhase != -1) EndStatusProgress();
}

void ReindexYield::Progress(uint32_t phase, uint32_t done, uint32_t total) {
    if (int32_t(phase) != shownPhase) {
        if (shownPhase != -1) EndStatusProgress();
        BeginStatusProgress(LoadResString(int32_t(phase)), "999%", total);
        shownPhase = int32_t(phase);
    }
    const uint32_t percent = std::min<uint32_t>(total ? Percent(done, total) : 0, 100);
    char text[32];
    snprintf(text, sizeof text, "%d %%", int(percent));
    StepStatusProgress(text, done);
    // Stop and repainting work during the run.
    PumpMessage(0, nullptr);
    if (cancel && *cancel) throw ErrCancel();
}

ReindexDlg::ReindexDlg(DataBase& database_, DataBaseVolume& volume_) : database(database_), volume(volume_) {
    LoadResStringTo(kLabelText, text, sizeof text);
    captionText = text;
    messageText = text;
}

int ReindexDlg::RunModal() {
    try {
        ReindexYield yield(&cancelled);
        volume.Pack(&database, &yield, nullptr);
    } catch (const Error& e) {
        Shell().ShowError(e);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
    finished = 1;
    return 1;
}

void RunReindexDlg(DataBase& database, DataBaseVolume& volume) {
    ReindexDlg dialog(database, volume);
    dialog.Execute();
}
