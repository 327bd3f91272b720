#include "sql/OdbcObjects.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "script/DateObj.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

using namespace platform::odbc;

ClassPtr ODBCsourcesClass("ODBCsources", nullptr);
ClassPtr ODBCsourceClass("ODBCsource", nullptr);
ClassPtr ODBCconnectClass("ODBCconnect", nullptr);
ClassPtr ODBCrequestClass("ODBCrequest", nullptr);
ClassPtr NumericClass("Number", nullptr);
ClassPtr DateStubClass("DateStub", nullptr);

namespace {

constexpr int32_t kOdbcFailed = 600;
constexpr uint32_t kMaxConnectionString = 255;
constexpr uint32_t kMaxErrorText = 495;
constexpr uint32_t kMaxCharBuffer = 65000;  // bytes bound for one text column

constexpr char kOdbcMembers[] = "Install\0Sources\0";
constexpr char kSourceMembers[] = "Name\0Description\0Connect\0Error\0";
constexpr char kConnectMembers[] = "Execute\0Tables\0";

bool Succeeded(Return code) { return code == kSuccess || code == kSuccessWithInfo; }

void OdbcAnswer(Executor& ex, const Val& value) {
    ex.Push(value);
    ex.ReturnFromCall();
}

void OdbcAnswerObject(Executor& ex, ValObj* object) {
    Val value;
    value.SetObject(object);
    object->Release();
    OdbcAnswer(ex, value);
}

// Argument i as text: absent gives "", anything but a string object 7002.
std::string TextArgument(const NativeArgs& args, uint32_t i, Executor& ex) {
    const Val& value = args.Get(i);
    if (value.IsUndefined()) return "";
    if (value.Tag() != kTagObject) ThrowError(kErrCannotCast);
    std::unique_ptr<char, FreeDeleter> text(value.ToString(&ex));
    return text.get();
}

bool HasConnectionSyntax(const std::string& part) { return part.find_first_of(";{}") != std::string::npos; }

ODBCobj* odbcInstance = nullptr;  // the one "ODBC", kept to the end

ValObj* MakeOdbc() { return ODBCobj::Acquire(); }

ObjGlobal odbcGlobal("ODBC", MakeOdbc);

}  // namespace

void LinkOdbcObjects() {}

// ---- The library

OdbcLibrary& OdbcLibrary::Instance() {
    static OdbcLibrary library;
    return library;
}

bool OdbcLibrary::Load() {
    if (tried) return available;
    tried = true;
    module = OpenDriverManager();
    if (!module) return false;
    auto take = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(EntryPoint(module, name));
        return slot != nullptr;
    };
    const bool all = take(rowCount, "SQLRowCount") && take(bindCol, "SQLBindCol") &&
                     take(describeCol, "SQLDescribeCol") && take(numResultCols, "SQLNumResultCols") &&
                     take(tables, "SQLTables") && take(getConnectOption, "SQLGetConnectOption") &&
                     take(getInfo, "SQLGetInfo") && take(dataSources, "SQLDataSources") && take(fetch, "SQLFetch") &&
                     take(execDirect, "SQLExecDirect") && take(freeStmt, "SQLFreeStmt") &&
                     take(allocStmt, "SQLAllocStmt") && take(freeConnect, "SQLFreeConnect") &&
                     take(driverConnect, "SQLDriverConnect") && take(allocConnect, "SQLAllocConnect") &&
                     take(error, "SQLError") && take(allocEnv, "SQLAllocEnv") && take(freeEnv, "SQLFreeEnv");
    take(disconnect, "SQLDisconnect");
    if (!all) return false;
    if (!environment && allocEnv(&environment) == kError) {
        environment = nullptr;
        return false;
    }
    available = true;
    return true;
}

void OdbcLibrary::Unload() {
    if (environment && freeEnv) freeEnv(environment);
    environment = nullptr;
    CloseDriverManager(module);
    module = nullptr;
    tried = available = false;
}

[[noreturn]] void RaiseOdbcError(Handle statement, Handle connection) {
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    std::string text = "[ODBC]\n";
    if (odbc.Available()) {
        // Each call hands out the next message; the bound guards a driver
        // that keeps answering.
        for (int i = 0; i < 64 && text.size() < kMaxErrorText; ++i) {
            Char state[8] = {}, message[512] = {};
            Integer native = 0;
            Small length = 0;
            const Return code = odbc.error(odbc.Environment(), connection, statement, state, &native, message,
                                           Small(sizeof message - 1), &length);
            if (code == kNoData || !Succeeded(code) || message[0] == 0) break;
            if (i > 0) text += '\n';
            text += reinterpret_cast<const char*>(message);
        }
    }
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    ThrowError(kOdbcFailed, 0, text.c_str());
}

// ---- Statements

void OdbcStatement::Allocate(Handle connection) {
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    if (!Succeeded(odbc.allocStmt(connection, &handle))) {
        handle = nullptr;
        RaiseOdbcError(nullptr, connection);
    }
}

void OdbcStatement::Close() { OdbcLibrary::Instance().freeStmt(handle, kClose); }

void OdbcStatement::Free() {
    if (!handle) return;
    OdbcLibrary::Instance().freeStmt(handle, kDrop);
    handle = nullptr;
}

void OdbcStatement::Unbind() { OdbcLibrary::Instance().freeStmt(handle, kUnbind); }

void OdbcStatement::Execute(const char* text) {
    Close();
    if (!Succeeded(OdbcLibrary::Instance().execDirect(handle, reinterpret_cast<Char*>(const_cast<char*>(text)), kNts)))
        RaiseOdbcError(handle, nullptr);
}

bool OdbcStatement::Fetch() {
    const Return code = OdbcLibrary::Instance().fetch(handle);
    if (Succeeded(code)) return true;
    if (code == kNoData) return false;
    RaiseOdbcError(handle, nullptr);
}

// ---- "ODBC"

ODBCobj::ODBCobj() : ValObj(nullptr) {}

ODBCobj* ODBCobj::Acquire() {
    if (!odbcInstance) odbcInstance = new ODBCobj();
    odbcInstance->AddRef();
    return odbcInstance;
}

int32_t ODBCobj::FindMember(const char* name, bool create) {
    const int32_t id = FindMemberName(kOdbcMembers, name);
    return id ? id : ValObj::FindMember(name, create);
}

void ODBCobj::GetMember(int32_t id, Val& out) {
    if (id == 1) {
        out.SetBool(OdbcLibrary::Instance().Load());
        return;
    }
    if (id == 2) {
        out.SetObject(new ODBCsources());
        out.Object()->Release();
        return;
    }
    ValObj::GetMember(id, out);
}

ODBCsources::ODBCsources() : Vars(ODBCsourcesClass.GetClass()) {
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    if (!odbc.Load()) return;
    USmall direction = kFetchFirst;
    for (;;) {
        Char name[32] = {}, description[256] = {};
        Small nameLength = 0, descriptionLength = 0;
        const Return code = odbc.dataSources(odbc.Environment(), direction, name, Small(sizeof name), &nameLength,
                                             description, 255, &descriptionLength);
        if (!Succeeded(code)) break;
        direction = kFetchNext;
        auto* source = new ODBCsource(reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(description));
        Val value;
        value.SetObject(source);
        source->Release();
        SetElement(uint32_t(FindMember(reinterpret_cast<const char*>(name), true)), value);
    }
}

// ---- Sources

ODBCsource::ODBCsource(const char* name, const char* description)
    : ValObj(ODBCsourceClass.GetClass()), name(name), description(description) {}

// Names outside the list are no members, not even the base's.
int32_t ODBCsource::FindMember(const char* member, bool /*create*/) {
    const int32_t id = FindMemberName(kSourceMembers, member);
    return id ? id : kIdUnknown;
}

void ODBCsource::GetMember(int32_t id, Val& out) {
    switch (id) {
    case 1: out.SetString(name.c_str()); return;
    case 2: out.SetString(description.c_str()); return;
    case 4: out.Clear(); return;
    default: ValObj::GetMember(id, out);
    }
}

std::string ODBCsource::ConnectionString(const char* user, const char* password, const char* extra) const {
    // A name, user or password could otherwise add attributes of its own
    // (another database, another driver): drivers differ in how they read
    // braces, so such text is refused, not quoted.
    if (HasConnectionSyntax(name) || HasConnectionSyntax(user) || HasConnectionSyntax(password))
        ThrowError(kErrInvalidArgument);
    std::string text = "DSN=" + name;
    if (*user) text += std::string(";UID=") + user;
    if (*password) text += std::string(";PWD=") + password;
    if (*extra) text += std::string(";") + extra;
    if (text.size() > kMaxConnectionString) ThrowError(kErrInvalidArgument);
    return text;
}

void ODBCsource::CallMethod(int32_t id, Executor& ex) {
    if (id != 3) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    const std::string user = TextArgument(args, 0, ex), password = TextArgument(args, 1, ex),
                      extra = TextArgument(args, 2, ex);
    std::string text = ConnectionString(user.c_str(), password.c_str(), extra.c_str());
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    if (!odbc.Load()) RaiseOdbcError(nullptr, nullptr);
    Handle connection = nullptr;
    if (!Succeeded(odbc.allocConnect(odbc.Environment(), &connection))) RaiseOdbcError(nullptr, nullptr);
    ODBCconnect* made = nullptr;
    try {
        Char out[256] = {};
        Small outLength = 0;
        if (!Succeeded(odbc.driverConnect(connection, nullptr, reinterpret_cast<Char*>(text.data()),
                                          Small(text.size()), out, 255, &outLength, kDriverNoPrompt)))
            RaiseOdbcError(nullptr, connection);
        memset(text.data(), 0, text.size());  // the password goes no further
        made = new ODBCconnect(connection);
    } catch (...) {
        memset(text.data(), 0, text.size());
        if (odbc.disconnect) odbc.disconnect(connection);
        odbc.freeConnect(connection);
        throw;
    }
    OdbcAnswerObject(ex, made);
}

// ---- Connections

ODBCconnect::ODBCconnect(Handle connection) : ValObj(ODBCconnectClass.GetClass()), connection(connection) {
    statement.Allocate(connection);
}

ODBCconnect::~ODBCconnect() {
    if (!connection) return;
    // The statement goes first and the connection is closed before it is
    // freed: a connected handle cannot be freed.
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    statement.Free();
    if (odbc.disconnect) odbc.disconnect(connection);
    odbc.freeConnect(connection);
}

int32_t ODBCconnect::FindMember(const char* name, bool create) {
    const int32_t id = FindMemberName(kConnectMembers, name);
    return id ? id : ValObj::FindMember(name, create);
}

void ODBCconnect::GetMember(int32_t id, Val& out) {
    if (id == 2) {
        auto* request = new ODBCrequest(this);
        out.SetObject(request);
        request->Release();
        return;
    }
    ValObj::GetMember(id, out);
}

void ODBCconnect::CallMethod(int32_t id, Executor& ex) {
    if (id != 1) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    if (args.Get(0).Tag() != kTagObject) ThrowError(kErrCannotCast);
    const std::string text = TextArgument(args, 0, ex);
    OdbcAnswerObject(ex, new ODBCrequest(this, text.c_str()));
}

// ---- Requests

ODBCrequest::ODBCrequest(ODBCconnect* connection, const char* sql)
    : Vars(ODBCrequestClass.GetClass()), connection(connection), text(sql) {
    connection->AddRef();
    try {
        connection->Statement().Execute(text.c_str());
        Small count = 0;
        if (!Succeeded(OdbcLibrary::Instance().numResultCols(connection->Statement().Get(), &count)))
            RaiseOdbcError(connection->Statement().Get(), nullptr);
        BindColumns(count);
    } catch (...) {
        DropConnection();
        throw;
    }
}

ODBCrequest::ODBCrequest(ODBCconnect* connection) : Vars(ODBCrequestClass.GetClass()), connection(connection) {
    connection->AddRef();
    try {
        OdbcStatement& statement = connection->Statement();
        statement.Close();
        // No texts at all: an empty text is a pattern that matches no name
        // for drivers that follow the standard.
        if (!Succeeded(OdbcLibrary::Instance().tables(statement.Get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)))
            RaiseOdbcError(statement.Get(), nullptr);
        BindColumns(1);
    } catch (...) {
        DropConnection();
        throw;
    }
}

ODBCrequest::~ODBCrequest() { DropConnection(); }

void ODBCrequest::DropConnection() {
    if (!connection) return;
    ODBCconnect* held = connection;
    connection = nullptr;
    held->Release();
}

void ODBCrequest::BindColumns(int16_t count) {
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    OdbcStatement& statement = connection->Statement();
    Handle h = statement.Get();
    // An earlier request on this statement left its columns bound to its
    // own buffers.
    statement.Unbind();
    columns.reserve(count > 0 ? size_t(count) : 0);
    for (int16_t i = 1; i <= count; ++i) {
        Char name[256] = {};
        Small nameLength = 0, type = 0, digits = 0, nullable = 0;
        ULen size = 0;
        if (!Succeeded(odbc.describeCol(h, USmall(i), name, Small(sizeof name), &nameLength, &type, &size, &digits,
                                        &nullable)))
            RaiseOdbcError(h, nullptr);
        const char* key = reinterpret_cast<const char*>(name);
        uint32_t element;
        if (Vars::FindMember(key, false) >= 0) {
            element = Count();  // the name is taken: an unnamed element at the end
            SetElement(element, Val::Undefined());
        } else {
            element = uint32_t(Vars::FindMember(key, true));
        }
        Column column{element, type, 0, {}, 0};
        switch (type) {
        case kTypeChar:
        case kTypeVarChar:
            column.cType = kCChar;
            column.buffer.resize(size == 0 || size >= kMaxCharBuffer ? kMaxCharBuffer : size_t(size) + 1);
            break;
        case kTypeNumeric:
        case kTypeDecimal:
        case kTypeInteger:
        case kTypeSmallInt:
        case kTypeDouble:
        case kTypeTinyInt:
            column.cType = kCULong;
            column.buffer.resize(4);
            break;
        case kTypeDate:
        case kTypeTime:
        case kTypeTimestamp:
            column.cType = type;
            column.buffer.resize(type == kTypeTimestamp ? 16 : 6);
            break;
        default: break;
        }
        columns.push_back(std::move(column));
        Column& bound = columns.back();
        if (bound.cType && !Succeeded(odbc.bindCol(h, USmall(i), bound.cType, bound.buffer.data(),
                                                   Len(bound.buffer.size()), &bound.indicator)))
            RaiseOdbcError(h, nullptr);
    }
    if (count > 0) {
        if (!statement.Fetch()) ThrowError(kOdbcFailed);
        current = true;
        return;
    }
    Len rows = 0;
    if (!Succeeded(odbc.rowCount(h, &rows))) RaiseOdbcError(h, nullptr);
    if (rows == 0) ThrowError(kOdbcFailed);
    DropConnection();
    current = true;
}

bool ODBCrequest::Next() {
    for (Column& column : columns) {
        std::fill(column.buffer.begin(), column.buffer.end(), uint8_t(0));
        column.indicator = 0;
    }
    if (!current) return false;
    if (!connection) {
        current = false;
        return false;
    }
    try {
        if (connection->Statement().Fetch()) return true;
    } catch (...) {
        DropConnection();
        throw;
    }
    DropConnection();
    current = false;
    return false;
}

int32_t ODBCrequest::FindMember(const char* name, bool create) {
    if (strcmp(name, "Status") == 0) return kIdStatus;
    if (strcmp(name, "Next") == 0) return kIdNext;
    return Vars::FindMember(name, create);
}

int32_t ODBCrequest::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    if (strcmp(name, "Status") == 0) return kIdStatus;
    if (strcmp(name, "Next") == 0) return kIdNext;
    return Vars::FindVarName(key, name, create, hint);
}

void ODBCrequest::Value(const Column& column, Val& out) const {
    out.Clear();
    switch (column.cType) {
    case kCChar: {
        const char* bytes = reinterpret_cast<const char*>(column.buffer.data());
        std::string value(bytes, strnlen(bytes, column.buffer.size()));
        out.SetString(value.c_str());
        return;
    }
    case kCULong: {
        uint32_t value = 0;
        memcpy(&value, column.buffer.data(), 4);
        auto* number = new NumericObj(value);
        out.SetObject(number);
        number->Release();
        return;
    }
    case kCDate:
    case kCTime:
    case kCTimestamp: DateStub(column.cType, column.buffer.data()).ToDate(out); return;
    default: return;
    }
}

void ODBCrequest::GetMember(int32_t id, Val& out) {
    if (id == kIdStatus) {
        out.SetBool(current);
        return;
    }
    for (const Column& column : columns) {
        if (id >= 0 && uint32_t(id) == column.element) {
            Value(column, out);
            return;
        }
    }
    Vars::GetMember(id, out);
}

void ODBCrequest::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdNext) {
        NativeArgs args(ex);
        Val result;
        result.SetBool(Next());
        OdbcAnswer(ex, result);
        return;
    }
    if (id == kIdToString) {
        ValObj::CallMethod(id, ex);
        return;
    }
    ThrowError(kErrUnknownMethod);
}

// ---- Values

NumericObj::NumericObj(uint32_t value) : ValObj(NumericClass.GetClass()), value(value) {}

bool NumericObj::GetAs(uint16_t wanted, ValPayload& out) {
    if (wanted == kTagInt) {
        out.w.i = int32_t(value);
        return true;
    }
    if (wanted == kTagDouble) {
        out.w.d = double(int32_t(value));
        return true;
    }
    return false;
}

void NumericObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdToString) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    char text[32];
    snprintf(text, sizeof text, "%li", long(int32_t(value)));
    Val result;
    result.SetString(text);
    OdbcAnswer(ex, result);
}

DateStub::DateStub(int16_t type, const uint8_t* bytes) : ValObj(DateStubClass.GetClass()), type(type) {
    uint16_t words[6] = {};
    memcpy(words, bytes, type == kTypeTimestamp ? 12 : 6);
    if (type == kTypeTime) {
        parts[3] = words[0];
        parts[4] = words[1];
        parts[5] = words[2];
    } else {
        memcpy(parts, words, sizeof parts);
    }
}

void DateStub::ToDate(Val& out) const {
    out.Clear();
    const bool time = type == kTypeTime;
    if (time ? (parts[3] | parts[4] | parts[5]) == 0 : (parts[0] | parts[1] | parts[2]) == 0) return;
    // A time alone gets the day that year 0, month 0, day 0 stands for in
    // script dates (31 December 1899); our Date refuses day 0 itself.
    auto* date = time ? new DateObj(1899, 11, 31, parts[3], parts[4], parts[5], 0)
                      : new DateObj(int16_t(parts[0]), int(parts[1]) - 1, parts[2], parts[3], parts[4], parts[5], 0);
    out.SetObject(date);
    date->Release();
}
