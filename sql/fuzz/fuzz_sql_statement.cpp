// Arbitrary bytes as a SELECT statement over a fixed structure: parse it
// (which rewrites it), write its plan, then run what compiled over a small
// volume and read every column of every row as text and as a stream. SQL
// exceptions and Errors are answers; anything else is a crash.
#include <cstdint>
#include <string>

#include "SQLErrors.h"
#include "SqlStructure.h"
#include "core/Arrays.h"
#include "core/Error.h"
#include "core/PackedDate.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "search/SearchEngine.h"
#include "sql/SQLParser.h"
#include "sql/SQLResultScanner.h"
#include "testsupport/TestFolder.h"

namespace {

// Five documents of area T with strings, a number, a date and a link.
void Fill(DataBase& database) {
    for (uint32_t k = 0; k < 5; ++k) {
        Doc doc(&database);
        doc.SetArea(sqltest::kAreaT);
        doc.SetStringField(1, k % 2 ? "x" : "Alpha");
        if (k != 3) doc.SetStringField(2, "y");
        doc.AddField(new NumberField(k % 2 ? "5" : "12", 5));
        doc.AddField(new DateField(4, MakePackedDate(2000 + int(k), 1 + int(k), 1)));
        doc.AddField(new LinkField(6, 100 + k));
        doc.BeginSave(nullptr, database.GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
    }
}

void Run(DataBase* database, const SQLQuery& query) {
    if (query.Count() == 0) return;
    ParamSet none;
    SQLOperatorExecuter executer(database, &query, &none);
    executer.Run();
    SQLResultScanner scanner(executer.TakeResult());
    for (int row = 0; row < 8 && scanner.Next(); ++row) {
        for (uint32_t i = 0; i <= scanner.List().Count(); ++i) {
            try {
                KString text;
                scanner.GetColumnText(i, text);
            } catch (const Error& e) {
                if (e.Code() != 600) __builtin_trap();
            }
            try {
                scanner.GetColumnStream(i);
            } catch (const Error& e) {
                if (e.Code() != 600) __builtin_trap();
            }
        }
    }
    scanner.Prev();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 4096) return 0;
    static DataBase* database = [] {
        static TestFolder folder;
        BindLanguage(0);
        RegisterSearchEngine();
        DataBase* made = sqltest::OpenDatabase(folder.SystemPath("fuzz.db4")).release();
        Fill(*made);
        return made;
    }();
    std::string text = size ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
    try {
        SQLQuery query(database);
        SQLParser(text.c_str(), query).ParseStatement();
        KString plan;
        WriteQueryPlan(query, plan);
        Run(database, query);
    } catch (const SQLErrorExeption&) {
    } catch (const Error& e) {
        // Only these are answers to a statement; anything else is a fault.
        if (e.Code() != 600 && e.Code() != 604 && e.Code() != 617 && e.Code() != 652) __builtin_trap();
    }
    return 0;
}
