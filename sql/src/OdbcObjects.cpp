// Outside databases for scripts through ODBC: the global "ODBC" (ODBCobj) with its data sources, OdbcLibrary
// bound at run time, and the "ODBCconnect" connections and "ODBCrequest" statements over it.
#include "sql/OdbcObjects.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "platform/locale.h"
#include "script/DateObj.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

using namespace platform::odbc;

// Lets scripts list ODBC data sources, connect to one, run SQL or ask for the tables, and step
// through the rows. OdbcLibrary binds the driver manager's functions once and holds the
// environment that connections are made in. A connection owns a single statement handle that its
// requests share, so starting a request closes the cursor of the one before. A request reads a
// whole row into its Column entries when it moves, and GetMember converts a value when a script
// asks for it. Driver failures end in RaiseOdbcError, which raises a script error with the
// driver's messages.
ClassPtr ODBCsourcesClass("ODBCsources", nullptr);
ClassPtr ODBCsourceClass("ODBCsource", nullptr);
ClassPtr ODBCconnectClass("ODBCconnect", nullptr);
ClassPtr ODBCrequestClass("ODBCrequest", nullptr);
ClassPtr NumericClass("Number", nullptr);
ClassPtr DateStubClass("DateStub", nullptr);

namespace {

constexpr int32_t kOdbcFailed = 600;
// A longer connection text is refused by ConnectionString and never cut, since a cut could fall
// inside a value.
constexpr uint32_t kMaxConnectionString = 255;
constexpr uint32_t kMaxErrorText = 495;
constexpr size_t kMaxText = 64999;  // characters of one value a script gets

// Numbers are places counted from 1, and the methods below use them bare: Install is 1, Sources 2,
// Connect 3 in its list, Execute 1 and Tables 2. Changing the order here changes what those
// numbers mean there.
constexpr char kOdbcMembers[] = "Install\0Sources\0";
constexpr char kSourceMembers[] = "Name\0Description\0Connect\0Error\0";
constexpr char kConnectMembers[] = "Execute\0Tables\0";

// Success with information counts as success; a value cut to its buffer is reported that way.
// kNoData does not count, so callers for which it is a normal end test for it separately.
bool Succeeded(Return code) { return code == kSuccess || code == kSuccessWithInfo; }

void OdbcAnswer(Executor& ex, const Val& value) {
    ex.Push(value);
    ex.ReturnFromCall();
}

// Gives up the caller's reference from new; the value on the stack then keeps the object alive.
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

// Windows-1251 to UTF-16 with its terminating zero. The one byte the code
// page leaves unassigned keeps its value, as it does on Windows, instead of
// ending the text.
std::vector<WChar> Wide(const std::string& text) {
    // One unit for each byte and one for the zero, so the result is always one longer than the
    // text. ODBCsource::CallMethod counts on this when it passes size() - 1 as the length.
    std::u16string wide(text.size() + 1, u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size() + 1), wide.data(), int(wide.size()));
    for (size_t i = 0; i < text.size(); ++i)
        if (wide[i] == 0) wide[i] = char16_t(uint8_t(text[i]));
    return std::vector<WChar>(wide.begin(), wide.end());
}

// UTF-16 to Windows-1251; a character the code page lacks becomes one '?',
// also when it takes two units.
std::string Narrow(const WChar* text, size_t length) {
    std::u16string wide;
    wide.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char16_t unit = char16_t(text[i]);
        const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
                          text[i + 1] < 0xE000;
        // U+FFFD is not in the code page, so a pair ends as one '?' and not two: "A" followed by a
        // two-unit character is three units here and "A?" in the result.
        wide += pair ? u'\uFFFD' : unit;
        if (pair) ++i;
    }
    // The code page has one byte for a character, so the output needs as many bytes as there are
    // units left.
    std::string out(wide.size(), '\0');
    if (!wide.empty())
        WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), out.data(), int(out.size()), nullptr, nullptr);
    return out;
}

// The bound matters when a text fills its buffer and leaves no zero in it.
size_t WideLength(const WChar* text, size_t room) {
    size_t n = 0;
    while (n < room && text[n]) ++n;
    return n;
}

// In a connection string a semicolon separates attributes and braces enclose values.
bool HasConnectionSyntax(const std::string& part) { return part.find_first_of(";{}") != std::string::npos; }

ODBCobj* odbcInstance = nullptr;  // the one "ODBC", kept to the end

ValObj* MakeOdbc() { return ODBCobj::Acquire(); }

ObjGlobal odbcGlobal("ODBC", MakeOdbc);

}  // namespace

// Empty: a reference to it is enough for a linker to take this object file from a static library,
// together with odbcGlobal and its registration.
void LinkOdbcObjects() {}

// ---- The library

OdbcLibrary& OdbcLibrary::Instance() {
    static OdbcLibrary library;
    return library;
}

// Tries once. The flag is set before the work, so a failure is remembered and later calls answer
// false without searching again, until Unload resets it.
bool OdbcLibrary::Load() {
    if (tried) return available;
    tried = true;
    module = OpenDriverManager();
    if (!module) return false;
    // Stores one function under its slot's own pointer type and tells whether it was found. The &&
    // chains below stop at the first missing name and leave later slots null, so slots may be used
    // only once Load has answered true.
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
    const bool wide = take(getData, "SQLGetData") && take(driverConnectW, "SQLDriverConnectW") &&
                      take(execDirectW, "SQLExecDirectW") && take(describeColW, "SQLDescribeColW") &&
                      take(errorW, "SQLErrorW");
    // Not required: its result is ignored, and the callers test the pointer before they use it.
    take(disconnect, "SQLDisconnect");
    if (!all || !wide) return false;
    if (!environment && allocEnv(&environment) == kError) {
        environment = nullptr;
        return false;
    }
    available = true;
    return true;
}

// The environment goes first because freeEnv is code inside the module. Connections must be gone
// by then, as their destructors call through the same module.
void OdbcLibrary::Unload() {
    if (environment && freeEnv) freeEnv(environment);
    environment = nullptr;
    CloseDriverManager(module);
    module = nullptr;
    tried = available = false;
}

// Collects what the driver has to say about the given handle and throws. It must run while the
// handle still exists, so callers raise first and free afterwards. Without a loaded library the
// text is just the heading.
[[noreturn]] void RaiseOdbcError(Handle statement, Handle connection) {
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    std::string text = "[ODBC]\n";
    if (odbc.Available()) {
        // Each call hands out the next message; the bound guards a driver
        // that keeps answering.
        for (int i = 0; i < 64 && text.size() < kMaxErrorText; ++i) {
            WChar state[8] = {}, message[512] = {};
            Integer native = 0;
            Small length = 0;
            const Return code = odbc.errorW(odbc.Environment(), connection, statement, state, &native, message,
                                            Small(std::size(message) - 1), &length);
            if (code == kNoData || !Succeeded(code) || message[0] == 0) break;
            if (i > 0) text += '\n';
            // The length is taken from the buffer, since the length a driver reports can be that
            // of the uncut message.
            text += Narrow(message, WideLength(message, std::size(message)));
        }
    }
    // The loop checks the size before it adds a message, so the last one can overshoot: 400
    // characters, a line break and 300 more make 701, cut here to 495.
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    ThrowError(kOdbcFailed, 0, text.c_str());
}

// ---- Statements

void OdbcStatement::Allocate(Handle connection) {
    // On failure the handle is null again, so a later Free does nothing. The messages are asked
    // from the connection, there being no statement to ask.
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    if (!Succeeded(odbc.allocStmt(connection, &handle))) {
        handle = nullptr;
        RaiseOdbcError(nullptr, connection);
    }
}

// Ends the open cursor but keeps the handle for the next query. With no cursor open it has no
// effect.
void OdbcStatement::Close() { OdbcLibrary::Instance().freeStmt(handle, kClose); }

// Gives the handle itself back and clears it, so that a second call is harmless.
void OdbcStatement::Free() {
    if (!handle) return;
    OdbcLibrary::Instance().freeStmt(handle, kDrop);
    handle = nullptr;
}

void OdbcStatement::Unbind() { OdbcLibrary::Instance().freeStmt(handle, kUnbind); }

// A handle with an open cursor cannot run another statement, hence the Close. kNts tells the
// driver to look for the closing zero, which Wide supplies.
void OdbcStatement::Execute(const char* text) {
    Close();
    std::vector<WChar> wide = Wide(text);
    if (!Succeeded(OdbcLibrary::Instance().execDirectW(handle, wide.data(), kNts))) RaiseOdbcError(handle, nullptr);
}

// Tells the end of the rows (false) from a failure (thrown). No return follows the last line
// because RaiseOdbcError never returns.
bool OdbcStatement::Fetch() {
    const Return code = OdbcLibrary::Instance().fetch(handle);
    if (Succeeded(code)) return true;
    if (code == kNoData) return false;
    RaiseOdbcError(handle, nullptr);
}

// ---- "ODBC"

ODBCobj::ODBCobj() : ValObj(nullptr) {}

// The first reference is kept by odbcInstance for good, and each caller gets one of its own to
// release.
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
        // Reading Install does the loading and answers whether ODBC can be used; it is a value,
        // not a call.
        out.SetBool(OdbcLibrary::Instance().Load());
        return;
    }
    if (id == 2) {
        // A new list is made at each read, so it shows the sources as they are then. After the
        // release, out holds the only reference.
        out.SetObject(new ODBCsources());
        out.Object()->Release();
        return;
    }
    ValObj::GetMember(id, out);
}

ODBCsources::ODBCsources() : Vars(ODBCsourcesClass.GetClass()) {
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    // Without a driver manager the list is simply empty and no error is raised.
    if (!odbc.Load()) return;
    USmall direction = kFetchFirst;
    for (;;) {
        Char name[32] = {}, description[256] = {};
        Small nameLength = 0, descriptionLength = 0;
        const Return code = odbc.dataSources(odbc.Environment(), direction, name, Small(sizeof name), &nameLength,
                                             description, 255, &descriptionLength);
        // Whatever is not success ends the list, a failure as well as the normal end, and the
        // sources found so far stay.
        if (!Succeeded(code)) break;
        direction = kFetchNext;
        auto* source = new ODBCsource(reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(description));
        Val value;
        value.SetObject(source);
        source->Release();
        // The element is created under the source's name, so a script reaches it by that name or
        // by index.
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
    // Empty parts are left out: name Sales, user u1 and no password give "DSN=Sales;UID=u1". The
    // last part is appended as written and may hold several attributes with their own separators.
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
    std::vector<WChar> wide = Wide(text);
    memset(text.data(), 0, text.size());
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    if (!odbc.Load()) RaiseOdbcError(nullptr, nullptr);
    // Named so that it lives until the method ends; an unnamed temporary would be gone before the
    // connection calls below.
    const NarrowTextsInUtf8 narrowTexts;
    Handle connection = nullptr;
    // With both handles null the messages come from the environment, as there is no connection
    // yet.
    if (!Succeeded(odbc.allocConnect(odbc.Environment(), &connection))) RaiseOdbcError(nullptr, nullptr);
    ODBCconnect* made = nullptr;
    try {
        WChar out[256] = {};
        Small outLength = 0;
        // The length leaves out the closing zero that Wide added. kDriverNoPrompt keeps the driver
        // from opening a dialog for missing details.
        const Return code = odbc.driverConnectW(connection, nullptr, wide.data(), Small(wide.size() - 1), out, 255,
                                                &outLength, kDriverNoPrompt);
        // The password goes no further.
        std::fill(wide.begin(), wide.end(), WChar(0));
        std::fill(std::begin(out), std::end(out), WChar(0));
        // Raised inside the try, so the messages are read before the handler frees the connection
        // they belong to.
        if (!Succeeded(code)) RaiseOdbcError(nullptr, connection);
        // The object owns the handle once its constructor has finished. If the constructor throws,
        // its destructor does not run, and the handler below is what frees the handle; nothing
        // after this line can throw inside the try, so it is not freed twice.
        made = new ODBCconnect(connection);
    } catch (...) {
        std::fill(wide.begin(), wide.end(), WChar(0));
        if (odbc.disconnect) odbc.disconnect(connection);
        odbc.freeConnect(connection);
        throw;
    }
    OdbcAnswerObject(ex, made);
}

// ---- Connections

ODBCconnect::ODBCconnect(Handle connection) : ValObj(ODBCconnectClass.GetClass()), connection(connection) {
    // The one statement of this connection, used by its requests one after the other.
    statement.Allocate(connection);
}

// Requests hold a reference while they have rows to read, so this runs only after the last of them
// has let go, even if the script dropped the connection long before.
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
        // Tables is a value: each read asks the driver again and gives a new request, closing the
        // cursor of an earlier one.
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
    // Tested here because TextArgument would accept an absent argument as an empty text.
    if (args.Get(0).Tag() != kTagObject) ThrowError(kErrCannotCast);
    const std::string text = TextArgument(args, 0, ex);
    OdbcAnswerObject(ex, new ODBCrequest(this, text.c_str()));
}

// ---- Requests

ODBCrequest::ODBCrequest(ODBCconnect* connection, const char* sql)
    : Vars(ODBCrequestClass.GetClass()), connection(connection), text(sql) {
    // Keeps the connection alive for as long as rows remain, whatever the script does with its own
    // reference.
    connection->AddRef();
    try {
        connection->Statement().Execute(text.c_str());
        Small count = 0;
        if (!Succeeded(OdbcLibrary::Instance().numResultCols(connection->Statement().Get(), &count)))
            RaiseOdbcError(connection->Statement().Get(), nullptr);
        BindColumns(count);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the reference has to be given back
        // here. If BindColumns dropped it already, this does nothing.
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

// Clears the member before the release and may be called repeatedly. A null connection is also the
// sign for Next that no more rows can come.
void ODBCrequest::DropConnection() {
    if (!connection) return;
    ODBCconnect* held = connection;
    connection = nullptr;
    held->Release();
}

// The kind decides both how ReadColumn asks for a value and how Value shows it. Exact numbers are
// fetched as text, so no digit is lost before ExactValue has looked at them.
ODBCrequest::Kind ODBCrequest::KindOf(int16_t sqlType) {
    switch (sqlType) {
    case kTypeTinyInt:
    case kTypeSmallInt:
    case kTypeInteger:
    case kTypeBigInt:
    case kTypeBit: return Kind::Integer;
    case kTypeNumeric:
    case kTypeDecimal: return Kind::Exact;
    case kTypeFloat:
    case kTypeReal:
    case kTypeDouble: return Kind::Real;
    case kTypeBinary:
    case kTypeVarBinary:
    case kTypeLongVarBinary: return Kind::Binary;
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeDateOf3:
    case kTypeTimeOf3:
    case kTypeTimestampOf3: return Kind::Date;
    default: return Kind::Text;  // the driver gives every type as text
    }
}

// Sets what SQL NULL reads as: 0 for numbers, an empty text, and for dates the zero bytes that
// DateStub leaves empty. The column's element and kind stay.
void ODBCrequest::Column::Clear() {
    text.clear();
    integer = 0;
    real = 0;
    memset(date, 0, sizeof date);
}

// Describes the columns, makes a script element for each and loads the first row. A statement
// without columns takes the lower path, where the number of changed rows decides.
void ODBCrequest::BindColumns(int16_t count) {
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    OdbcStatement& statement = connection->Statement();
    Handle h = statement.Get();
    // Values are read with SQLGetData; nothing may stay bound from before.
    statement.Unbind();
    columns.reserve(count > 0 ? size_t(count) : 0);
    for (int16_t i = 1; i <= count; ++i) {
        WChar name[256] = {};
        Small nameLength = 0, type = 0, digits = 0, nullable = 0;
        ULen size = 0;
        if (!Succeeded(odbc.describeColW(h, USmall(i), name, Small(std::size(name)), &nameLength, &type, &size,
                                         &digits, &nullable)))
            RaiseOdbcError(h, nullptr);
        // The calls to Vars::FindMember below are qualified to pass by this class's own version,
        // which reserves Status and Next. A column named Status therefore gets an element, but a
        // script reaches it by index only.
        const std::string key = Narrow(name, WideLength(name, std::size(name)));
        uint32_t element;
        // A name taken already, or too long for a script name: an unnamed
        // element at the end, reached by its index.
        if (key.size() > VarName::kMaxLength || Vars::FindMember(key.c_str(), false) >= 0) {
            // Count() is the next free index. With two columns named ID the first becomes element
            // 0 by name and the second element 1 without one.
            element = Count();
            SetElement(element, Val::Undefined());
        } else {
            element = uint32_t(Vars::FindMember(key.c_str(), true));
        }
        const Kind kind = KindOf(type);
        // ODBC 3 drivers may name the date types by their newer codes.
        const int16_t dateType = kind != Kind::Date ? 0 : type > 90 ? int16_t(type - 82) : type;
        // dateType is the older code, which ReadColumn passes as the C type and DateStub tests:
        // 91, 92 and 93 become 9, 10 and 11, while 9 to 11 stay as they are.
        columns.push_back(Column{element, kind, dateType, {}, 0, 0, {}});
    }
    if (count > 0) {
        // The first row is read at once, so a script can use the columns before it calls Next. A
        // result without rows raises 600.
        if (!statement.Fetch()) ThrowError(kOdbcFailed);
        ReadRow();
        current = true;
        return;
    }
    Len rows = 0;
    if (!Succeeded(odbc.rowCount(h, &rows))) RaiseOdbcError(h, nullptr);
    // No changed row raises an error; a driver that does not know the number reports -1, which
    // passes. The connection is then dropped, as there is nothing to fetch, and Status stays true
    // until the first Next.
    if (rows == 0) ThrowError(kOdbcFailed);
    DropConnection();
    current = true;
}

// ODBC counts columns from 1, and many drivers let SQLGetData read them only in ascending order,
// which this loop keeps.
void ODBCrequest::ReadRow() {
    for (size_t i = 0; i < columns.size(); ++i) ReadColumn(uint16_t(i + 1), columns[i]);
}

void ODBCrequest::ReadColumn(uint16_t number, Column& column) {
    OdbcLibrary& odbc = OdbcLibrary::Instance();
    Handle h = connection->Statement().Get();
    // Emptied first, so a NULL does not show the value of the row before.
    column.Clear();
    Len indicator = 0;
    // False for SQL NULL and when the value is read to its end.
    auto get = [&](Small cType, void* buffer, Len length) {
        indicator = 0;
        const Return code = odbc.getData(h, number, cType, buffer, length, &indicator);
        if (code == kNoData) return false;
        if (!Succeeded(code)) RaiseOdbcError(h, nullptr);
        return indicator != kNullData;
    };
    switch (column.kind) {
    case Kind::Integer: {
        // Integer types are asked for as 64 bits whatever their width, and SetWide later chooses
        // the form a script gets.
        int64_t value = 0;
        if (get(kCSBigInt, &value, sizeof value)) column.integer = value;
        return;
    }
    case Kind::Real: {
        double value = 0;
        if (get(kCDouble, &value, sizeof value)) column.real = value;
        return;
    }
    case Kind::Date: {
        // A date or time is shorter than a timestamp and fills just the front; the rest stays
        // zero.
        uint8_t value[16] = {};
        if (get(column.dateType, value, sizeof value)) memcpy(column.date, value, sizeof value);
        return;
    }
    case Kind::Exact: {
        // The last byte is kept from the driver and stays zero, so the text has an end.
        char digits[128] = {};
        if (get(kCChar, digits, sizeof digits - 1)) column.text.assign(digits, strnlen(digits, sizeof digits));
        return;
    }
    case Kind::Binary: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::vector<uint8_t>& bytes = readBuffer;
        // Two hex digits stand for a byte, so half the limit is read: 32499 bytes make 64998
        // characters.
        bytes.resize(kMaxText / 2);
        if (!get(kCBinary, bytes.data(), Len(bytes.size()))) return;
        // The indicator gives the full size of the value, or kNoTotal, and not what fitted: for
        // 40000 bytes it says 40000 while the buffer holds 32499.
        const size_t got = indicator == kNoTotal || indicator > Len(bytes.size()) ? bytes.size() : size_t(indicator);
        column.text.reserve(got * 2);
        for (size_t i = 0; i < got; ++i) {
            column.text += kHex[bytes[i] >> 4];
            column.text += kHex[bytes[i] & 15];
        }
        return;
    }
    case Kind::Text: {
        // One call for the whole value: a driver manager that converts a
        // narrow driver's text counts its length in the driver's bytes, and
        // a piece could end inside a character. The text ends at its zero.
        readBuffer.resize((kMaxText + 1) * sizeof(WChar));
        auto* wide = reinterpret_cast<WChar*>(readBuffer.data());
        wide[0] = 0;
        if (!get(kCWChar, wide, Len(readBuffer.size()))) return;
        column.text = Narrow(wide, WideLength(wide, kMaxText));
        return;
    }
    }
}

// Empties the columns before anything else, so after the last row they read like NULL and not like
// the old row. A request that has dropped its connection answers false without asking the driver.
bool ODBCrequest::Next() {
    for (Column& column : columns) column.Clear();
    if (!current) return false;
    if (!connection) {
        current = false;
        return false;
    }
    try {
        if (connection->Statement().Fetch()) {
            ReadRow();
            return true;
        }
    } catch (...) {
        for (Column& column : columns) column.Clear();
        DropConnection();
        throw;
    }
    // At the end the connection is let go at once, so it can close although the script still holds
    // this request.
    DropConnection();
    current = false;
    return false;
}

int32_t ODBCrequest::FindMember(const char* name, bool create) {
    if (strcmp(name, "Status") == 0) return kIdStatus;
    if (strcmp(name, "Next") == 0) return kIdNext;
    return Vars::FindMember(name, create);
}

// The lookup by key must give the same two numbers as FindMember, or Status and Next would depend
// on how the script reaches them.
int32_t ODBCrequest::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    if (strcmp(name, "Status") == 0) return kIdStatus;
    if (strcmp(name, "Next") == 0) return kIdNext;
    return Vars::FindVarName(key, name, create, hint);
}

namespace {

// The bits travel as unsigned and NumericObj casts them back: -1 is stored as 4294967295 and read
// as -1 again.
void SetInteger(int32_t value, Val& out) {
    auto* number = new NumericObj(uint32_t(value));
    out.SetObject(number);
    number->Release();
}

// NaN and the infinities have tags of their own in script values and are not stored as doubles.
void SetReal(double value, Val& out) {
    if (std::isnan(value))
        out.SetSpecial(kTagNaN);
    else if (std::isinf(value))
        out.SetSpecial(value > 0 ? kTagPosInf : kTagNegInf);
    else
        out.SetDouble(value);
}

// Integers beyond 2^53 lose digits as doubles.
constexpr int64_t kExactInDouble = int64_t(1) << 53;

// Picks the narrowest form that keeps all digits: 5 becomes a number object, 3000000000 a double,
// and 9007199254740993, one past 2^53, a text.
void SetWide(int64_t value, Val& out) {
    if (value >= INT32_MIN && value <= INT32_MAX) {
        SetInteger(int32_t(value), out);
    } else if (value >= -kExactInDouble && value <= kExactInDouble) {
        out.SetDouble(double(value));
    } else {
        out.SetString(std::to_string(value).c_str());
    }
}

}  // namespace

// A double holds 15 decimal digits exactly.
void ODBCrequest::ExactValue(const std::string& text, Val& out) {
    // An empty text is what NULL leaves behind, so it reads as 0 like the other number kinds.
    if (text.empty()) {
        SetInteger(0, out);
        return;
    }
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    // from_chars takes a minus sign but no plus.
    if (*begin == '+') ++begin;
    const char* p = begin;
    if (p < end && *p == '-') ++p;
    // Counts the digits that matter. Zeros in front are skipped, and zeros at the end are set
    // aside only after the point: "0012.3400" has 6 digits, 2 of them trailing, so 4 count. point
    // holds the position plus one, so 0 means no point seen.
    size_t digits = 0, point = 0;
    bool leading = true;
    size_t trailingZeros = 0;
    for (; p < end; ++p) {
        if (*p == '.' && !point) {
            point = size_t(p - begin) + 1;
            continue;
        }
        if (*p < '0' || *p > '9') break;
        if (leading && *p == '0') continue;
        leading = false;
        ++digits;
        trailingZeros = *p == '0' && point ? trailingZeros + 1 : 0;
    }
    // Anything that is not a plain decimal number, such as "1,5", goes to the script as the text
    // it came as.
    if (p != end || (!point && p == begin)) {
        out.SetString(text.c_str());
        return;
    }
    if (!point) {
        // Whole numbers that fit 32 bits become number objects; larger ones go on to the test
        // below, where 3000000000 with its 10 digits becomes a double.
        int64_t value = 0;
        if (std::from_chars(begin, end, value).ec == std::errc() && value >= INT32_MIN && value <= INT32_MAX) {
            SetInteger(int32_t(value), out);
            return;
        }
    }
    double value = 0;
    // A number of 17 digits stays text, because a double could change its last ones. from_chars
    // reads the point the same way in any locale.
    if (digits - trailingZeros > 15 || std::from_chars(begin, end, value).ec != std::errc()) {
        out.SetString(text.c_str());
        return;
    }
    out.SetDouble(value);
}

// Converts afresh at each read. The temporary DateStub just decodes the bytes and is gone after
// the statement.
void ODBCrequest::Value(const Column& column, Val& out) const {
    out.Clear();
    switch (column.kind) {
    case Kind::Text:
    case Kind::Binary: out.SetString(column.text.c_str()); return;
    case Kind::Integer: SetWide(column.integer, out); return;
    case Kind::Exact: ExactValue(column.text, out); return;
    case Kind::Real: SetReal(column.real, out); return;
    case Kind::Date: DateStub(column.dateType, column.date).ToDate(out); return;
    }
}

void ODBCrequest::GetMember(int32_t id, Val& out) {
    if (id == kIdStatus) {
        out.SetBool(current);
        return;
    }
    for (const Column& column : columns) {
        // The sign is tested before the cast, since a negative number would turn into a large
        // index. Column values live in columns; the elements in Vars serve for names and indexes.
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
    // Goes straight to ValObj and skips the version of Vars. Other methods are refused, not passed
    // on.
    if (id == kIdToString) {
        ValObj::CallMethod(id, ex);
        return;
    }
    ThrowError(kErrUnknownMethod);
}

// ---- Values

NumericObj::NumericObj(uint32_t value) : ValObj(NumericClass.GetClass()), value(value) {}

// Lets the object stand in where a plain int or double is wanted. The cast through int32_t
// restores the sign before the value is widened.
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

// The driver's struct is a row of 16-bit words: six for a timestamp (year, month, day, hour,
// minute, second), whose fraction is not taken, and three for a date or a time. A time's words go
// to the back, so 14:30:05 fills parts 3 to 5 with 14, 30 and 5.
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
    // Zero bytes, as Column::Clear leaves them for NULL, give an empty value and no date.
    if (time ? (parts[3] | parts[4] | parts[5]) == 0 : (parts[0] | parts[1] | parts[2]) == 0) return;
    // A time alone gets the day that year 0, month 0, day 0 stands for in
    // script dates (31 December 1899); our Date refuses day 0 itself.
    auto* date = time ? new DateObj(1899, 11, 31, parts[3], parts[4], parts[5], 0)
                      : new DateObj(int16_t(parts[0]), int(parts[1]) - 1, parts[2], parts[3], parts[4], parts[5], 0);
    // Months count from 0 in DateObj, hence the minus one above: a driver's 3 for March is passed
    // as 2.
    out.SetObject(date);
    date->Release();
}
