// Arbitrary bytes as a SELECT statement over a fixed structure: parse it
// (which rewrites it) and write its plan. SQL exceptions and Errors are
// answers; anything else is a crash.
#include <cstdint>
#include <string>

#include "SqlStructure.h"
#include "core/Arrays.h"
#include "core/Error.h"
#include "sql/SQLErrors.h"
#include "sql/SQLParser.h"
#include "testsupport/TestFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 4096) return 0;
    static DataBase* database = [] {
        static TestFolder folder;
        BindLanguage(0);
        return sqltest::OpenDatabase(folder.SystemPath("fuzz.db4")).release();
    }();
    std::string text = size ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
    try {
        SQLQuery query(database);
        SQLParser(text.c_str(), query).ParseStatement();
        KString plan;
        WriteQueryPlan(query, plan);
    } catch (const SQLErrorExeption&) {
    } catch (const Error& e) {
        // Only these are answers to a statement; anything else is a fault.
        if (e.Code() != 600 && e.Code() != 604 && e.Code() != 617 && e.Code() != 652) __builtin_trap();
    }
    return 0;
}
