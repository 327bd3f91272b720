// Outside databases for scripts through ODBC: the global "ODBC" tells
// whether the driver manager is there and lists the data sources; a source
// connects, a connection runs SQL or lists tables, and a request shows the
// current row's columns as properties and moves with Next.
//
// Texts cross to the driver in UTF-16 through the wide calls, so every
// driver sees Unicode whatever it stores; scripts see Windows-1251, with '?'
// for a character the code page lacks. After each fetch the row's values are
// read with SQLGetData into values the request owns; a column read copies
// one into a new script value, so a value the script keeps never changes
// under it.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/odbc.h"
#include "script/ClassObj.h"
#include "script/ValObj.h"
#include "script/Vars.h"

extern ClassPtr ODBCsourcesClass;  // "ODBCsources"
extern ClassPtr ODBCsourceClass;   // "ODBCsource"
extern ClassPtr ODBCconnectClass;  // "ODBCconnect"
extern ClassPtr ODBCrequestClass;  // "ODBCrequest"
extern ClassPtr NumericClass;      // "Number"
extern ClassPtr DateStubClass;     // "DateStub"

// The driver manager: bound once, its environment made once, released at
// exit.
class OdbcLibrary {
public:
    static OdbcLibrary& Instance();
    ~OdbcLibrary() { Unload(); }

    // Binds the library and makes the environment on first use; answers
    // whether ODBC is available (every entry point there, the environment
    // made).
    bool Load();
    // Frees the environment and lets the library go; a later Load binds
    // again.
    void Unload();
    bool Available() const { return available; }
    platform::odbc::Handle Environment() const { return environment; }

    platform::odbc::RowCountFn rowCount = nullptr;
    platform::odbc::BindColFn bindCol = nullptr;
    platform::odbc::DescribeColFn describeCol = nullptr;
    platform::odbc::NumResultColsFn numResultCols = nullptr;
    platform::odbc::TablesFn tables = nullptr;
    platform::odbc::GetConnectOptionFn getConnectOption = nullptr;
    platform::odbc::GetInfoFn getInfo = nullptr;
    platform::odbc::DataSourcesFn dataSources = nullptr;
    platform::odbc::FetchFn fetch = nullptr;
    platform::odbc::ExecDirectFn execDirect = nullptr;
    platform::odbc::FreeStmtFn freeStmt = nullptr;
    platform::odbc::AllocStmtFn allocStmt = nullptr;
    platform::odbc::FreeConnectFn freeConnect = nullptr;
    platform::odbc::DriverConnectFn driverConnect = nullptr;
    platform::odbc::AllocConnectFn allocConnect = nullptr;
    platform::odbc::ErrorFn error = nullptr;
    platform::odbc::AllocEnvFn allocEnv = nullptr;
    platform::odbc::FreeEnvFn freeEnv = nullptr;
    // Not of the eighteen: the wide calls texts go through and the row
    // reader, all needed; a connection is closed with disconnect before it
    // is freed, when the library has it.
    platform::odbc::GetDataFn getData = nullptr;
    platform::odbc::DriverConnectWFn driverConnectW = nullptr;
    platform::odbc::ExecDirectWFn execDirectW = nullptr;
    platform::odbc::DescribeColWFn describeColW = nullptr;
    platform::odbc::ErrorWFn errorW = nullptr;
    platform::odbc::FreeConnectFn disconnect = nullptr;

private:
    OdbcLibrary() = default;

    bool tried = false;
    bool available = false;
    void* module = nullptr;
    platform::odbc::Handle environment = nullptr;
};

// Error 600 with "[ODBC]\n" and the driver's messages (at most 495
// characters in all).
[[noreturn]] void RaiseOdbcError(platform::odbc::Handle statement, platform::odbc::Handle connection);

class OdbcStatement {
public:
    void Allocate(platform::odbc::Handle connection);
    void Close();
    void Free();
    // Drops every column binding.
    void Unbind();
    // text in Windows-1251, sent as UTF-16.
    void Execute(const char* text);
    // True for a row, false at the end. Errors: the ODBC error.
    bool Fetch();
    platform::odbc::Handle Get() const { return handle; }

private:
    platform::odbc::Handle handle = nullptr;
};

class ODBCobj : public ValObj {
public:
    // The shared instance, one more reference for the caller.
    static ODBCobj* Acquire();
    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;

private:
    ODBCobj();
};

class ODBCsources : public Vars {
public:
    // The data sources at this moment; none without ODBC.
    ODBCsources();
};

class ODBCsource : public ValObj {
public:
    ODBCsource(const char* name, const char* description);
    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // The connection string of the arguments. Errors: 7001 for a name, user
    // or password holding ';', '{' or '}', or a string over 255 bytes.
    std::string ConnectionString(const char* user, const char* password, const char* extra) const;

private:
    std::string name, description;
};

class ODBCconnect : public ValObj {
public:
    // Takes connection; allocates its statement (on failure the caller
    // still frees the connection).
    explicit ODBCconnect(platform::odbc::Handle connection);
    ~ODBCconnect() override;
    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

    OdbcStatement& Statement() { return statement; }

private:
    platform::odbc::Handle connection;
    OdbcStatement statement;
};

class ODBCrequest : public Vars {
public:
    static constexpr int32_t kIdStatus = 2001;
    static constexpr int32_t kIdNext = 2002;

    // Runs text on connection's statement (tables: the table list) and
    // binds the columns. Errors: the ODBC error; 600 without text when the
    // statement gives no row or changes none.
    ODBCrequest(ODBCconnect* connection, const char* text);
    explicit ODBCrequest(ODBCconnect* connection);
    ~ODBCrequest() override;

    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

    bool Next();

    // How a column's values are read and shown.
    enum class Kind : uint8_t {
        Text,     // any character type and whatever has no better form
        Integer,  // shown as an integer when it fits 32 bits, else as a number
        Exact,    // NUMERIC and DECIMAL, read as their decimal text
        Real,     // approximate numbers
        Binary,   // shown as hexadecimal text
        Date,     // date, time or timestamp
    };
    static Kind KindOf(int16_t sqlType);
    // A NUMERIC or DECIMAL value from its decimal text: a "Number" when it is
    // an integer that fits 32 bits, a number while a double holds all its
    // digits, else the text itself; "" (NULL) reads 0.
    static void ExactValue(const std::string& text, Val& out);

private:
    struct Column {
        uint32_t element;  // property index
        Kind kind;
        int16_t dateType;  // 9, 10 or 11 for dates
        // The current row's value; all zero or empty before a row and after
        // the last (SQL NULL reads the same).
        std::string text;  // Windows-1251 text, decimal text or hexadecimal
        int64_t integer = 0;
        double real = 0;
        uint8_t date[16] = {};
        void Clear();
    };

    void BindColumns(int16_t count);
    void ReadRow();
    void ReadColumn(uint16_t number, Column& column);
    void DropConnection();
    void Value(const Column& column, Val& out) const;

    ODBCconnect* connection;  // counted while rows remain, else null
    std::string text;
    bool current = false;
    std::vector<Column> columns;
    std::vector<uint8_t> readBuffer;  // what SQLGetData writes long values into
};

// A 32-bit unsigned value read from a numeric column; scripts see a signed
// integer.
class NumericObj : public ValObj {
public:
    explicit NumericObj(uint32_t value);
    bool GetAs(uint16_t wanted, ValPayload& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

private:
    uint32_t value;
};

// A date, time or timestamp as the driver wrote it.
class DateStub : public ValObj {
public:
    // type 9, 10 or 11; bytes of the driver's structure (6, 6 or 16).
    DateStub(int16_t type, const uint8_t* bytes);
    // The script "Date" of the value, or undefined when it is all zero.
    void ToDate(Val& out) const;

private:
    int16_t type;
    uint16_t parts[6] = {};  // year, month, day, hour, minute, second
};

// Keeps the registrations linked into programs that use ODBC.
void LinkOdbcObjects();
