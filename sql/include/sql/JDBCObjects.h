// The script objects of SQL queries over the document database, named after
// the JDBC interfaces: "DriverManager" hands out a connection to the
// script's own database, a connection makes statements, a statement runs a
// SELECT and keeps its result, and a result walks the rows and gives column
// values as strings or as read-only streams.
//
// Member ids are 0xF0000000 plus the name's position in its class's list;
// the prepared statement's own members take 0xF1000001 on. Names known but
// not acting fall to the base script object (7010).
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "script/ClassObj.h"
#include "script/StreamObj.h"
#include "script/NativeArgs.h"
#include "script/Vars.h"
#include "sql/SQLResultScanner.h"

class DataBase;
class VirtualText;

extern ClassPtr JDBCConnectionClass;         // "JDBCconnection"
extern ClassPtr JDBCStatementClass;          // "JDBCstatement"
extern ClassPtr JDBCPreparedStatementClass;  // "JDBCPreparedStatment"
extern ClassPtr JDBCResultClass;             // "JDBCresult"
extern ClassPtr SQLJSStreamClass;            // "SQLJSStream"

constexpr int32_t kJDBCMemberBase = int32_t(0xF0000000u);
constexpr int32_t kJDBCPreparedBase = int32_t(0xF1000000u);

// The global "DriverManager": one instance for the process.
class JDBCManagerObj : public Vars {
public:
    // The instance, one more reference for the caller.
    static JDBCManagerObj* Acquire();

    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

private:
    JDBCManagerObj();
};

class JDBCConnection : public ValObj {
public:
    explicit JDBCConnection(ValObj* classObj) : ValObj(classObj) {}
    int32_t FindMember(const char* name, bool create) override;
};

class JDBC_TavrixConnection : public JDBCConnection {
public:
    explicit JDBC_TavrixConnection(DataBase* database);
    void CallMethod(int32_t id, Executor& ex) override;

private:
    DataBase* database;  // not owned
};

class JDBCResult;

class JDBCStatement : public ValObj {
public:
    explicit JDBCStatement(DataBase* database) : JDBCStatement(database, JDBCStatementClass.GetClass()) {}
    ~JDBCStatement() override;
    int32_t FindMember(const char* name, bool create) override;
    void CallMethod(int32_t id, Executor& ex) override;

protected:
    JDBCStatement(DataBase* database, ValObj* classObj) : ValObj(classObj), database(database) {}
    // Runs a compiled query with parameters; keeps a result when rows came.
    bool RunQuery(SQLExecuter& executer, const SQLQuery& query);
    void ReleaseKept();
    virtual bool Execute(NativeArgs& args);

    DataBase* database;          // not owned
    JDBCResult* kept = nullptr;  // counted, or null
};

class JDBCPreparedStatement : public JDBCStatement {
public:
    // Compiles sql once. Errors: the SQL exceptions, 617, 652.
    JDBCPreparedStatement(DataBase* database, const char* sql);
    int32_t FindMember(const char* name, bool create) override;
    void CallMethod(int32_t id, Executor& ex) override;

protected:
    bool Execute(NativeArgs& args) override;

private:
    std::unique_ptr<SQLQuery> query;
    ParamSet parameters;
    SQLOperatorExecuter executer;
};

class JDBCResult : public ValObj, public SQLResultScanner {
public:
    explicit JDBCResult(std::unique_ptr<SQLResult> result);
    int32_t FindMember(const char* name, bool create) override;
    void CallMethod(int32_t id, Executor& ex) override;

private:
    // The item a column argument names: by text, or by number less base.
    // Errors: 600 for an unknown name, 7002 for another kind.
    int64_t Item(const Val& column, int32_t base) const;
};

// A read-only script stream over a column's text.
class SQLJSStream : public StreamObj {
public:
    explicit SQLJSStream(std::unique_ptr<VirtualText> text);
    ~SQLJSStream() override;
    uint32_t ReadRaw(void* buffer, uint32_t n) override;

private:
    std::unique_ptr<VirtualText> text;
};

// Keeps the registrations linked into programs that use the SQL engine.
void LinkJDBCObjects();
