// What this library registers with the libraries below it.
#include "userfolders/UserFolders.h"

#include <cstdio>
#include <string>

#include "VisitedDocs.h"
#include "database/app/DataBaseHooks.h"
#include "docwindows/DocWindow.h"
#include "docwindows/SaveDocument.h"
#include "gui/Window.h"
#include "platform/input.h"
#include "shell/MainWindow.h"
#include "userfolders/FolderDialogs.h"
#include "userfolders/UserVolume.h"
#include "viewer/ScrObjList.h"
#include "viewer/ViewerHooks.h"
#include "gui/CommandIds.h"

namespace {

constexpr uint16_t kArticleArea = 5;
constexpr int kArticleCaption = 9096;  // "Choose article"

// GetKeyState sets the high bit 0x8000 while the key is down. The toggle bit 0x0001 lies outside
// the mask, so an earlier press and release of Shift does not count as held.
int ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8080) ? 1 : 0; }

// Number 0 is dropped here, because AddVisit itself would record it like any other number.
void RecordVisit(uint32_t number, uint16_t area) {
    if (number) TheVisitedDocs().AddVisit(number, area);
}

void UserCommand(int id) {
    switch (id) {
    case cmd::kCustomFolders:
        OpenDocumentByNumber(ShiftHeld(), user_volume::kRootFolder, 0, nullptr, nullptr, 0, nullptr, 0, 0);
        break;
    case cmd::kNewFolder: RunNewFolderDlg(0); break;
    case cmd::kReviewedDocuments: OpenVisitedDocs(ShiftHeld()); break;
    default: break;
    }
}

// The save dialog's article: a document of area 5 chosen in a grid.
int BrowseArticle(Window*, char* name, int size) {
    std::string chosen;
    // The size is tested only after the dialog has run. On a return of 0 the caller's buffer is
    // left as it was.
    if (!RunBrowserDlg(nullptr, kArticleArea, kArticleCaption, &chosen) || size <= 0) return 0;
    // A name of size bytes or more is cut to size - 1 and still ends with a zero byte; the result
    // is 1 even then.
    snprintf(name, size_t(size), "%s", chosen.c_str());
    return 1;
}

}  // namespace

void RegisterUserFolders() {
    // The settings records exist before the configuration loads.
    GetUserStyle();
    FolderHistory();
    ParentFolderHistory();

    DataBaseHooks& hooks = GetDataBaseHooks();
    hooks.openUserVolume = OpenUserVolume;
    hooks.checkUserVolume = CheckUserVolume;

    ShellCommands& commands = GetShellCommands();
    // Wrapped in a lambda so that each call reads the flag anew: OpenUserVolume sets it and a
    // failed reopening clears it.
    commands.userVolumeReady = []() { return UserVolumeReady(); };
    commands.userVolumeCommand = UserCommand;

    UserMaterialHooks& user = GetUserMaterialHooks();
    user.recordVisit = RecordVisit;
    // Every call builds another BrowsedDoc, so visits made since the last one appear in it.
    user.makeVisitedDoc = []() -> ScreenDoc* { return new BrowsedDoc; };
    user.ready = []() { return UserVolumeReady(); };
    user.newFolder = RunNewFolderDlg;
    user.putInFolder = RunAddFolderDlg;

    SetVisitedDocHook([](uint32_t document, uint16_t area) {
        return TheVisitedDocs().ContainsDoc(document, area) != 0;
    });
    SetMakeFolderDialog(RunMakeFolderDlg);
    SetArticleBrowser(BrowseArticle);
}
