// Running a script source over a database in the benchmarks of the script
// classes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchDocuments.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "script/Compiler.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/ScriptProgram.h"
#include "script/ScriptLibrary.h"
#include "script/Vars.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"
#include "platform/paths.h"
#include "scriptlib/DocumentLibrary.h"

namespace bench_docs {

// Compiles and runs source with library over database; what it returned as
// an integer, -1 when it failed.
inline int32_t RunScript(const char* source, GlobalVars* library, DataBase* database) {
    VirtualText text, code;
    text.Write(source, uint32_t(strlen(source)));
    text.Seek(0);
    ScriptCompiler compiler(text, code);
    compiler.CompileUnit();
    Vars* scope = new Vars();
    int32_t answer = -1;
    try {
        ScriptProgram program(scope, library);
        RunContext context;
        context.database = database;
        Executor ex(program, context);
        program.AddUnit(code, 0, nullptr, 0);
        ex.RunProgram();
        Val result;
        ex.Pop(result);
        result.GetInt(answer);
    } catch (const Error&) {
        answer = -1;
    }
    scope->Release();
    return answer;
}

// The scene of a script benchmark: the script libraries, one volume of
// structure in a temporary folder, its database and an SQLite file of rows
// made with sqlSchema beside it.
struct ScriptBench {
    ScriptBench(const char* folderName, DefAreas* structure, const IndexedAttribute* indexed, uint32_t count,
                const char* sqlSchema) {
        BindLanguage(0);
        InitScriptLibrary();
        InitDocumentLibrary();
        library = new GlobalVars();
        folder = std::filesystem::temp_directory_path() / folderName;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string host = (folder / "v.db4").string();
        WriteVolumeFile(host, structure, indexed, count);
        database = std::make_unique<DataBase>();
        database->AddVolume(platform::ToSystemPath(host).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        sqlite3_open((folder / "rows.sqlite").string().c_str(), &sql);
        sqlite3_exec(sql, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
        sqlite3_exec(sql, sqlSchema, nullptr, nullptr, nullptr);
    }
    ~ScriptBench() {
        library->Release();
        database.reset();
        sqlite3_close(sql);
        std::filesystem::remove_all(folder);
        UnbindLanguage();
    }
    ScriptBench(const ScriptBench&) = delete;
    ScriptBench& operator=(const ScriptBench&) = delete;

    int32_t Run(const char* source) { return RunScript(source, library, database.get()); }

    std::filesystem::path folder;
    std::unique_ptr<DataBase> database;
    sqlite3* sql = nullptr;
    GlobalVars* library = nullptr;
};

}  // namespace bench_docs
