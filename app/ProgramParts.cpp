// What the libraries offer the lower ones, registered before WinMain runs.
#include "ProgramParts.h"

#include <cstring>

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
#include "autolink/AutoHiperLink.h"
#include "core/DateTime.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/wordindex/TextWordSearch.h"
#include "docwindows/DocWindow.h"
#include "gui/Gui.h"
#include "output/OutsideFile.h"
#include "output/PdfText.h"
#include "output/print/Printing.h"
#include "output/RtfWriter.h"
#include "script/ScriptLibrary.h"
#include "search/SearchObjects.h"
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

// A search object's function, called in the kept run of the definition that
// gave it with (3, key, number, part): a list over its own documents gives
// them, any other list its query; no value leaves the object to its
// condition; anything else, or a failure, gives nothing.
SearchObjectHooks::FunctionAnswer CallSearchObjectFunction(DataBase&, const SearchObject& object, void*,
                                                           DocArray& documents, Template*& card) {
    using Answer = SearchObjectHooks::FunctionAnswer;
    Val arguments[4];
    arguments[0].SetInt(3);
    arguments[1].SetInt(object.id.key);
    arguments[2].SetInt(object.id.number);
    arguments[3].SetInt(object.id.part);
    Val result;
    if (!CallDefinitionFunction(object.document, object.function.offset, object.function.unit, arguments, 4, result))
        return Answer::kFailed;
    if (result.IsUndefined()) return Answer::kNothing;
    auto* list = result.Tag() == kTagObject ? dynamic_cast<DocList*>(result.Object()) : nullptr;
    if (!list) return Answer::kFailed;
    if (!list->Card() && !list->Templates()) {
        const DocArray& own = list->Docs();
        for (uint32_t i = 0; i < uint32_t(own.Count()); ++i) documents.Insert(own.GetAt(i));
        return Answer::kDocuments;
    }
    card = list->BuildTemplate().release();
    return Answer::kTemplate;
}

// A date among other words ("вступает в силу 12.03.2015 года"), read by the
// word rules of the database open at the time of the call.
int FindDateWithDatabaseWords(const char* text, PackedDate* date) {
    const LanguageSpecificInfo* language = CurrentLanguageInfo();
    if (!language || !text) return 0;
    VirtualText copy;
    copy.Write(text, uint32_t(strlen(text)));
    copy.Seek(0);
    return FindDateInText(copy, *language, date);
}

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
    // The scripts' automatic linking ("AutoHiperLink").
    LinkAutoHiperLink();
    LinkScriptUiClasses();
    SetAppHooks(AppHooks{GetUpdatePath});
    SetDateInTextFinder(FindDateWithDatabaseWords);
    SearchObjectHooks search = SetSearchObjectHooks(SearchObjectHooks{});
    search.callFunction = CallSearchObjectFunction;
    SetSearchObjectHooks(search);
}

void ReleaseProgramParts() {
    // The scripts' cached form objects, the "Application", the values they
    // kept on it and the sockets end with the program.
    ClearHashFormDocCache();
    ReleaseDefinitionRuns();
    EndScriptUi();
}
