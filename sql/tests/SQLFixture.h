// A database of the areas T, T1, T2 and X, with a fixed locale (dd.MM.yyyy),
// and verbs: compile a statement, its plan, the SQL error it raises.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SQLErrors.h"
#include "SqlStructure.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "sql/SQLParser.h"
#include "testsupport/TestFolder.h"

// Opens one database for a whole suite and compiles SQL texts against it. Tests share the folder
// and the database, while each Compile makes a new query, so what one test compiles does not reach
// the next.
class SQLFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BindLanguage(0);
        folder = new TestFolder;
        // The configuration folder is set before the locale is reloaded, so that the reload reads
        // the test folder's settings and not the user's.
        platform::SetConfigFolder(folder->HostPath("").string());
        platform::ReloadUserLocale();
        database = sqltest::OpenDatabase(folder->SystemPath("sql.db4")).release();
    }
    static void TearDownTestSuite() {
        // The database goes before the folder, because its file lies in there.
        delete database;
        platform::SetConfigFolder("");
        platform::ReloadUserLocale();
        delete folder;
        UnbindLanguage();
    }

    std::unique_ptr<SQLQuery> Compile(const std::string& text) {
        auto query = std::make_unique<SQLQuery>(database);
        SQLParser(text.c_str(), *query).ParseStatement();
        return query;
    }
    static std::string Plan(const CompiledExpression& code) {
        KString out;
        WriteQueryPlan(code, out);
        return out.CStr();
    }
    std::string Plan(const std::string& text) { return Plan(*Compile(text)); }

    // Only syntax errors carry an offset; for the other kinds it stays 0.
    struct SQLRaised {
        std::string kind;  // "syntax", "escape", "sql", "error" or "" for none
        int32_t code = 0;
        int32_t offset = 0;
        std::string sqlstate;
    };
    SQLRaised RaisedFor(const std::string& text) {
        // Handlers are tried from top to bottom, so a more general type must stay behind the types
        // derived from it.
        try {
            Compile(text);
        } catch (const SQLSyntaxError& e) {
            return {"syntax", e.code, e.offset, e.sqlstate};
        } catch (const SQLEscapeError& e) {
            return {"escape", e.code, 0, e.sqlstate};
        } catch (const SQLErrorExeption& e) {
            return {"sql", e.code, 0, e.sqlstate};
        } catch (const Error& e) {
            return {"error", e.Code(), 0, ""};
        }
        return {};
    }

    static inline TestFolder* folder = nullptr;
    static inline DataBase* database = nullptr;
};
