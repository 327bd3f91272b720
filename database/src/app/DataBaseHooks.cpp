// GetDataBaseHooks and the calls through it (PumpMessages, AskQuestion, ShowErrorBox, RunVolumeScript...) that
// do the least a caller can live with while no upper layer has registered.
#include "database/app/DataBaseHooks.h"

#include <string>

#include "core/Error.h"
#include "core/Resources.h"
#include "platform/window.h"

namespace {
// Forwards calls from the database code to functions that an upper layer keeps in one shared
// DataBaseHooks object. Each hook is looked up at the moment of the call, so setting or clearing
// one takes effect from the next call on. Without a hook, questions and errors go to a plain
// message box, a volume script yields 0, and the rest do nothing.
constexpr int32_t kErrorCaption = 9001;
}  // namespace

DataBaseHooks& GetDataBaseHooks() {
    static DataBaseHooks hooks;
    return hooks;
}

void PumpMessages() {
    if (auto pump = GetDataBaseHooks().pumpMessage) pump();
}

int AskQuestion(int32_t id, int32_t argument) {
    if (auto ask = GetDataBaseHooks().askMessage) return ask(id, argument);
    std::string text = FormatResString(id, argument);
    std::string caption = LoadResString(kErrorCaption);
    // Only Yes gives 1; a box that could not be shown returns 0 and so counts as No.
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ShowErrorBox(const Error& error) {
    if (auto show = GetDataBaseHooks().showError) {
        show(error);
        return;
    }
    char text[1024];
    Error::GetText(error, text, sizeof text);
    std::string caption = LoadResString(kErrorCaption);
    MessageBoxA(nullptr, text, caption.c_str(), MB_OK | MB_ICONERROR);
}

void SetSplashProgress(int value) {
    if (auto set = GetDataBaseHooks().setSplashProgress) set(value);
}

int RunVolumeScript(DataBase& database, DataBaseVolume& volume, const char* name) {
    auto run = GetDataBaseHooks().runVolumeScript;
    return run ? run(database, volume, name) : 0;
}

// shown is set only after the hook has supplied previous, so the destructor never restores a
// cursor that was not replaced.
DataBaseBusyCursor::DataBaseBusyCursor(int show) {
    const DataBaseHooks& hooks = GetDataBaseHooks();
    if (!show || !hooks.showWaitCursor) return;
    previous = hooks.showWaitCursor();
    shown = true;
}

DataBaseBusyCursor::~DataBaseBusyCursor() {
    if (!shown) return;
    if (auto restore = GetDataBaseHooks().restoreCursor) restore(previous);
}
