// What the libraries offer the lower ones, registered before WinMain runs.
#include "ProgramParts.h"

#include "admin/BuiltinDocs.h"
#include "admin/FormDocs.h"
#include "admin/ListCommands.h"
#include "admin/OperUpdates.h"
#include "admin/ReindexDlg.h"
#include "admin/SetupBaseDlg.h"
#include "admin/UpdateDlg.h"
#include "admin/UpdatePackages.h"
#include "admin/UpdateRuns.h"
#include "admin/VolumeDocFuns.h"
#include "admin/VolumeDocs.h"
#include "docwindows/DocWindow.h"
#include "gui/Gui.h"
#include "output/OutsideFile.h"
#include "output/PdfText.h"
#include "output/print/Printing.h"
#include "output/RtfWriter.h"
#include "script/ScriptLibrary.h"
#include "scriptlib/DocList.h"
#include "scriptlib/DocumentLibrary.h"
#include "scriptlib/FormObj.h"
#include "scriptui/AppObj.h"
#include "scriptui/ShellObj.h"
#include "search/DictionaryFromFile.h"
#include "search/SearchEngine.h"
#include "screentables/ScrObjTable.h"
#include "searchcards/SearchCards.h"
#include "searchui/SearchUi.h"
#include "sql/JDBCObjects.h"
#include "sql/OdbcObjects.h"
#include "shell/ClipboardContent.h"
#include "shell/Help.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "userfolders/Bookmarks.h"
#include "userfolders/UserFolders.h"
#include "userfolders/UserVolume.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ViewerClipboard.h"

namespace {

// The scripts' copy by key is the administration library's.
uint32_t CopyVolumeDocsWithAdmin(DataBaseVolume& target, DataBaseVolume& source, uint16_t area,
                                 uint16_t linkAttribute, DataBase& database) {
    return CopyVolumeDocsByKey(&target, &source, area, linkAttribute, database);
}

// The razdel functions take the scripts' own lists: a list's documents are
// its set as it stands (after Add and Delete), not what its card finds anew.
class ScriptLists : public ScriptListAccess {
public:
    bool Documents(const Val& value, DataBase&, DocArray& out) override {
        DocList* list = ListOf(value);
        if (!list) return false;
        out = list->Docs();
        return true;
    }
    ValObj* NewList(uint16_t area, DataBase& database, const DocArray& documents) override {
        return new DocList(area, &database, &documents, nullptr);
    }
};

ScriptLists scriptLists;

}  // namespace

void RegisterProgramParts() {
    InitGui();
    RegisterSearchEngine();
    RegisterDictionaryReader();
    RegisterScreenFieldTypes();
    RegisterViewerClipboard();
    // The main window holds the program's copies.
    SetClipboardContentMaker([]() { return new ClipboardContent; });
    RegisterScrObjList();
    RegisterListMenus();
    RegisterScrObjTable();
    RegisterTableCommands();
    RegisterSearchUi();
    RegisterDocWindows();
    GetShellCommands().openDocumentNumber = [](uint32_t number) {
        return OpenDocumentByNumber(0, number, 0, nullptr, nullptr, 0, nullptr, 0, 0);
    };
    RegisterUpdateHooks();
    RegisterUpdateRuns();
    // The administration dialog (2301) with the user's folders on its 1704,
    // and the update dialog (2302, the scripts' "ProcessOperUpdate").
    RegisterSetupBaseDlg();
    SetUserSetupRunner(RunUserSetupDlg);
    RegisterUpdateDialog();
    // The list commands 2352, 2377, 2935, 2936 and the razdel script functions.
    RegisterListCommands();
    // Built-in forms, script panes compiled on saving, list lines through
    // the forms, the forms dialog (2308) and the field picker.
    RegisterBuiltinDocuments();
    RegisterFormDialogs();
    RegisterSearchCards();
    RegisterUserFolders();
    RegisterBookmarks();
    SetVolumeReindexer(RunReindexDlg);
    InitScriptLibrary();
    InitDocumentLibrary();
    SetCopyVolumeDocsByKey(CopyVolumeDocsWithAdmin);
    SetScriptListAccess(&scriptLists);
    RegisterPdfTextReader();
    RegisterRtfOutput();
    RegisterPrinting();
    // Help topics of menu documents go to the help viewer.
    RegisterHelp();
    // Outside files: the insert-file command's builder, "Open file" (2101)
    // and the document windows that show what it opened.
    RegisterOutsideFiles();
    SetScreenDocShower(ShowScreenDocInWindow);
    GetShellCommands().openFile = OpenFileCommand;
    LinkJDBCObjects();
    LinkOdbcObjects();
    LinkScriptUiClasses();
    SetAppHooks(AppHooks{GetUpdatePath});
}

void ReleaseProgramParts() {
    // The scripts' cached form objects, the "Application", the values they
    // kept on it and the sockets end with the program.
    ClearHashFormDocCache();
    EndScriptUi();
}
