// The program's entry: the libraries register what they offer the lower ones,
// then WinMain runs with the arguments joined into one command line.
#include <string>

#include "admin/OperUpdates.h"
#include "admin/UpdatePackages.h"
#include "docwindows/DocWindow.h"
#include "gui/Gui.h"
#include "output/OutsideFile.h"
#include "output/PdfText.h"
#include "output/RtfWriter.h"
#include "platform/modules.h"
#include "platform/window.h"
#include "script/ScriptLibrary.h"
#include "scriptui/AppObj.h"
#include "scriptui/ShellObj.h"
#include "search/DictionaryFromFile.h"
#include "search/SearchEngine.h"
#include "screentables/ScrObjTable.h"
#include "searchcards/SearchCards.h"
#include "searchui/SearchUi.h"
#include "sql/JDBCObjects.h"
#include "sql/OdbcObjects.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ViewerClipboard.h"

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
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
    RegisterSearchCards();
    InitScriptLibrary();
    RegisterPdfTextReader();
    RegisterRtfOutput();
    // Outside files: the insert-file command's builder, "Open file" (2101)
    // and the document windows that show what it opened.
    RegisterOutsideFiles();
    SetScreenDocShower(ShowScreenDocInWindow);
    // A file-bound window of the saved desktop reads its file again.
    SetOutsideFileLoader([](const char* name, uint32_t format) {
        uint32_t type = format;
        return LoadOutsideFile(name, type, 0, 0, 0);
    });
    GetShellCommands().openFile = OpenFileCommand;
    LinkJDBCObjects();
    LinkOdbcObjects();
    LinkScriptUiClasses();
    SetAppHooks(AppHooks{GetUpdatePath});
    const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, line.c_str(), SW_SHOWNORMAL);
    EndScriptUi();
    return exitCode;
}
