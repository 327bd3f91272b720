// One database of generated documents (sqlrows::Fill) shared by a suite,
// with its SQLite twin, the search engine and the document field types.
#pragma once

#include <gtest/gtest.h>

#include "SQLErrors.h"
#include "SQLRows.h"
#include "core/LangDll.h"
#include "database/app/Update.h"
#include "docmodel/DocTextField.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "search/SearchEngine.h"
#include "testsupport/TestFolder.h"

// Builds a volume file and an in-memory SQLite table with the same rows before a suite's first
// test, and frees both after its last. Tests reach them through static pointers, so a document
// that one test saves stays changed for the next unless the test puts it back.
class SQLRowsFixture : public ::testing::Test {
protected:
    // RowOf gives B = 'x' where k % 12 is below 3, so 240 rows hold 60 of them.
    static constexpr uint32_t kRows = 240;

    static void SetUpTestSuite() {
        BindLanguage(0);
        RegisterSearchEngine();
        RegisterDocFieldTypes();
        folder = new TestFolder;
        platform::SetConfigFolder(folder->HostPath("").string());
        platform::ReloadUserLocale();
        sqlrows::MakeVolume(folder->SystemPath("rows.db4"));
        database = new DataBase();
        database->AddVolume(folder->SystemPath("rows.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        sqlite3_open(":memory:", &lite);
        numbers = new std::vector<uint32_t>(sqlrows::Fill(*database, lite, kRows));
    }
    static void TearDownTestSuite() {
        delete numbers;
        sqlite3_close(lite);
        // The volume file lies in folder, so the database must go before folder does.
        delete database;
        UpdList::Instance().Free();
        platform::SetConfigFolder("");
        platform::ReloadUserLocale();
        delete folder;
        UnbindLanguage();
    }

    // The Error code, or the SQL exception's code plus 100000, or 0.
    template <class F>
    static int32_t Raised(F f) {
        try {
            f();
        } catch (const SQLErrorExeption& e) {
            // The offset keeps the two kinds apart: SQL code 17 gives 100017, Error code 600 stays
            // 600.
            return 100000 + e.code;
        } catch (const Error& e) {
            return e.Code();
        }
        return 0;
    }

    static inline TestFolder* folder = nullptr;
    static inline DataBase* database = nullptr;
    static inline sqlite3* lite = nullptr;
    // Entry k is the number of the document made from RowOf(k).
    static inline std::vector<uint32_t>* numbers = nullptr;
};
