// The one start-up call of the script library.
//
// The library is a static archive, which leaves registration objects that
// nothing references out of the link; this call references every class and
// global function of the library and fills the registrations that the
// database and the search engine call: the process-wide scope
// (createGlobalScope, releaseGlobalScope, reloadChangedUnits), the volumes'
// "startup" and "shutdown" scripts (runVolumeScript), and the scripts of
// search-object definitions (runDefinition, entry 3).
//
// The volume script hook does the least its callers need until the script
// document library takes it over: it runs without a "Volume" object and
// without the database's script object.
#pragma once

class DataBase;
class DataBaseVolume;
class GlobalVars;
class ValObj;

// Registers everything above; calling it again changes nothing.
void InitScriptLibrary();

// Finds the script document called name (without regard to case) in
// volume's index of area 1010, attribute 1, reads it from its record in that
// volume and runs its binary field 3 into the process-wide scope. Answers 1
// when a script ran, 0 when there is no index, name, document, code or
// scope. Errors: 600 for an index whose keys are not shorter than 264
// bytes; 668 with the text when the script's result is a non-empty text;
// the run's errors. scope (null: the process-wide one) takes the run;
// makeThis, when given, makes the run's this-object (released after the
// run, also on failure).
int RunVolumeStartupScript(DataBase& database, DataBaseVolume& volume, const char* name, GlobalVars* scope = nullptr,
                           ValObj* (*makeThis)(DataBaseVolume& volume) = nullptr);
