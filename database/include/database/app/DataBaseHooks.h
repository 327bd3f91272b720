// What the database engine needs from the subsystems above it: the message
// pump and questions of the GUI class library, the splash, status bar and
// error box of the application shell, the script scope and the volumes'
// "startup" and "shutdown" scripts, the user's own volume, the clipboard
// formats of the areas, and the update and setup work of the database
// administration. Each subsystem registers its functions at start-up; a hook
// left null does the least its caller can live with, as each comment says.
#pragma once

#include <cstdint>

class DataBase;
class DataBaseVolume;
class Doc;
class Error;

struct DataBaseHooks {
    // --- GUI class library ---

    // Dispatches the window messages that wait. Null: nothing is pumped.
    void (*pumpMessage)() = nullptr;
    // A yes/no question with the text of string id (formatted with
    // argument); nonzero for yes. Null: a plain message box asks.
    int (*askMessage)(int32_t id, int32_t argument) = nullptr;
    // Shows the wait cursor and answers the cursor it replaced, which
    // restoreCursor puts back. Null: the cursor never changes.
    void* (*showWaitCursor)() = nullptr;
    void (*restoreCursor)(void* previous) = nullptr;

    // --- Application shell ---

    // Shows an error in a box captioned by string 9001. Null: a plain
    // message box shows it.
    void (*showError)(const Error& error) = nullptr;
    // Progress 0-49 of the start-up splash while the database opens; does
    // nothing without a splash. Null: no splash.
    void (*setSplashProgress)(int value) = nullptr;
    // The status-bar progress of the main window. Null: no main frame.
    void (*beginStatusProgress)(const char* text, const char* rightText, uint32_t total) = nullptr;
    void (*stepStatusProgress)(const char* text, uint32_t done) = nullptr;
    void (*endStatusProgress)() = nullptr;
    // 1 while a status-bar progress runs, 0 when none, -1 without a main
    // window. Null: as -1.
    int (*statusProgressActive)() = nullptr;
    // True when the program was started with the option "config": the volume
    // list is then not written into the configuration. Null: never.
    bool (*configOption)() = nullptr;

    // --- Script engine and script library ---

    // True once the script configuration record is loaded or defaulted; the
    // volume list waits for it. Null: there is no such record to wait for.
    bool (*scriptConfigLoaded)() = nullptr;
    // Creates / releases the process-wide script scope. Null: no scope.
    void (*createGlobalScope)() = nullptr;
    void (*releaseGlobalScope)() = nullptr;
    // Runs again the script units whose documents changed. Null: none.
    void (*reloadChangedUnits)() = nullptr;
    // Creates / deletes the script object that stands for the application's
    // database. Null: none.
    void (*createDataBaseObject)(DataBase& database) = nullptr;
    void (*deleteDataBaseObject)() = nullptr;
    // Finds the script document of that name ("startup", "shutdown") among
    // the documents of area 1010 of the volume (by their attribute 1) and
    // runs it in the process-wide scope; answers 0 when there is none. A
    // failing script raises Error (script failures are carried as Error).
    // Null: nothing runs, as for a volume without scripts.
    int (*runVolumeScript)(DataBase& database, DataBaseVolume& volume, const char* name) = nullptr;
    // Clears the process-wide cache of form documents of the scripts.
    // Null: there is none.
    void (*clearFormDocCache)() = nullptr;

    // --- Viewer ---

    // Registers the clipboard formats of the areas of the application's
    // database. Null: no clipboard formats.
    void (*registerAreaFormats)() = nullptr;

    // --- Document windows and user materials ---

    // Checks the user's own volume and rebuilds it when it lacks a folder
    // index. Null: no user volume.
    void (*checkUserVolume)() = nullptr;
    // Opens (creating when missing) the user's own volume. Null: none.
    void (*openUserVolume)(int ask) = nullptr;

    // --- Database administration ---

    // Attaches the update volumes of the update folder. Null: none.
    void (*attachUpdateVolumes)() = nullptr;
    // Applies the updates named on the command line. Null: none.
    void (*quickUpdateFromCommandLine)() = nullptr;
    // Fills document with the built-in document of that resource id; 1 when
    // done. Null: answers 0 (no built-in documents).
    int (*loadBuiltinDocument)(Doc* document, uint32_t id) = nullptr;
    // Runs the database setup dialog. Null: no dialog.
    void (*runSetupBaseDlg)() = nullptr;
    // Set while the setup dialog is open: tells it the volume list changed.
    // Null: no setup dialog open.
    void (*volumeListChanged)() = nullptr;
};
DataBaseHooks& GetDataBaseHooks();

// The hooks with their least behaviour where one is null.
void PumpMessages();
int AskQuestion(int32_t id, int32_t argument);
void ShowErrorBox(const Error& error);
void SetSplashProgress(int value);
int RunVolumeScript(DataBase& database, DataBaseVolume& volume, const char* name);

// The wait cursor for a scope (with show 0 nothing changes).
class DataBaseBusyCursor {
public:
    explicit DataBaseBusyCursor(int show = 1);
    ~DataBaseBusyCursor();
    DataBaseBusyCursor(const DataBaseBusyCursor&) = delete;
    DataBaseBusyCursor& operator=(const DataBaseBusyCursor&) = delete;

private:
    void* previous = nullptr;
    bool shown = false;
};
