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

#include <cstdint>

class DataBase;
class DataBaseVolume;
class GlobalVars;
class Val;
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

// The run of a search-object definition is kept until the definition runs
// again, so that the functions it gave its objects can be called later.
// Calls the function at offset of unit in the kept run of the definition
// document with the arguments; false, and nothing runs, when no run of it
// is kept. Errors: the function's, as ErrorVM.
bool CallDefinitionFunction(uint32_t definition, uint32_t offset, uint16_t unit, const Val* arguments, uint32_t count,
                            Val& result);
// Ends every kept definition run (at exit, before the scripts' scope goes).
void ReleaseDefinitionRuns();
