// InitGui: the window library's start, reading the mouse timings and the date format and registering its hooks
// with the layers below.
#include "gui/Gui.h"

#include <cstdint>

#include "DateFormat.h"
#include "GuiState.h"
#include "core/LayerHooks.h"
#include "database/app/DataBaseHooks.h"
#include "gui/MenuCfg.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/SetupDialog.h"
#include "gui/Window.h"

namespace {

void PumpWithoutWaiting() { PumpMessage(0, nullptr); }

// The guard goes out as an untyped pointer. The caller must hand it to RestoreCursor, whose delete
// runs the BusyCursor destructor.
void* ShowWaitCursor() { return new BusyCursor(BusyCursor::kWait); }

void RestoreCursor(void* guard) { delete static_cast<BusyCursor*>(guard); }

int AskYesNo(int32_t id, int32_t argument) { return AskMessage(id, 0, argument); }

void StyleChanged(HWND hwnd, uint16_t id, intptr_t argument) {
    // A handle without a Window object is ignored.
    if (Window* w = Window::FromHandle(hwnd)) w->OnStyleChanged(id, argument);
}

}  // namespace

void InitGui() {
    gui_state::ReadMouseTimings();
    InitDateFormat();
    // The layers below call the window library through these pointers and so need not link to it;
    // before InitGui has run, these functions aren't in place.
    LayerHooks& layer = GetLayerHooks();
    layer.initMouseWheel = InitMouseWheel;
    layer.styleChanged = StyleChanged;
    layer.updateMenuShortcuts = UpdateMenuShortcuts;
    DataBaseHooks& database = GetDataBaseHooks();
    database.pumpMessage = PumpWithoutWaiting;
    database.askMessage = AskYesNo;
    database.showWaitCursor = ShowWaitCursor;
    database.restoreCursor = RestoreCursor;
    // Comes after the hooks are filled in.
    RegisterSetupPages();
}
