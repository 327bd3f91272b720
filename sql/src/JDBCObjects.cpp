// The script objects of SQL queries over the document database, named after the JDBC interfaces: "DriverManager"
// (JDBCManagerObj), its connections, statements and result sets.
#include "sql/JDBCObjects.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/VirtualText.h"
#include "database/wordindex/SplitWords.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"
#include "sql/SQLParser.h"

// Gives scripts SQL over the document database. DriverManager hands out a connection, the
// connection makes statements, and a statement compiles its text, runs it and keeps one
// JDBCResult, which is both a script object and the scanner that moves over the rows. FindMember
// turns a name into a number and CallMethod switches on that number, so the name lists and the
// enum of numbers have to agree. Answers go back through the JdbcAnswer helpers. getResultSet has
// a result to give only after an execute that answered true, and the next execute lets that result
// go.
ClassPtr JDBCConnectionClass("JDBCconnection", nullptr);
ClassPtr JDBCStatementClass("JDBCstatement", nullptr);
ClassPtr JDBCPreparedStatementClass("JDBCPreparedStatment", nullptr);
ClassPtr JDBCResultClass("JDBCresult", nullptr);
ClassPtr SQLJSStreamClass("SQLJSStream", nullptr);

namespace {

using Text = std::unique_ptr<char, FreeDeleter>;

// In these lists a name's place, counted from 1, is its number: createStatement is fourth in the
// connection list and so is Id(4). A name put in the middle shifts the ones behind it, and the
// enum below must follow.
constexpr char kManagerMembers[] = "getConnection\0";
constexpr char kConnectionMembers[] =
    "clearWarnings\0close\0commit\0createStatement\0prepareStatement\0getAutoCommit\0getCatalog\0getMetaData\0"
    "getTransactionIsolation\0getWarnigs\0isClosed\0isReadOnly\0nativeSQL\0prepareCall\0rollback\0"
    "setAutoCommit\0setCatalog\0setReadOnly\0setTransactionIsolation\0";
constexpr char kStatementMembers[] =
    "cancel\0clearWarnings\0close\0execute\0executeQuery\0executeUpdate\0getMaxFieldSize\0getMaxRows\0"
    "getMoreResults\0getQueryTimeout\0getResultSet\0getUpdateCount\0getWarnings\0getCursorName\0"
    "setEscapeProcessing\0setMaxFieldSize\0setMaxRows\0setQueryTimeout\0_ShowQueryPlan\0";
// Numbered from a base of their own, because a prepared statement also answers to the names of
// kStatementMembers and one CallMethod must tell the two groups apart.
constexpr char kPreparedMembers[] = "clearParameters\0setBoolean\0setDate\0setString\0setBigDecimal\0";
constexpr char kResultMembers[] =
    "clearWarnings\0close\0findColumn\0getAsciiStream\0getString\0next\0prev\0afterLast\0isAfterLast\0"
    "beforeFirst\0isBeforeFirst\0";

constexpr int32_t Id(int32_t position) { return kJDBCMemberBase + position; }

// Numbers repeat between classes: kCreateStatement, kExecute and kGetAsciiStream are all Id(4).
// They do not clash, since an object's CallMethod gets numbers that its own FindMember gave out.
enum : int32_t {
    kGetConnection = Id(1),
    kCreateStatement = Id(4),
    kPrepareStatement = Id(5),
    kExecute = Id(4),
    kGetResultSet = Id(11),
    kShowQueryPlan = Id(19),
    kClearParameters = kJDBCPreparedBase + 1,
    kSetBoolean = kJDBCPreparedBase + 2,
    kSetDate = kJDBCPreparedBase + 3,
    kSetString = kJDBCPreparedBase + 4,
    kSetBigDecimal = kJDBCPreparedBase + 5,
    kGetAsciiStream = Id(4),
    kGetString = Id(5),
    kNext = Id(6),
    kPrev = Id(7),
    kAfterLast = Id(8),
    kIsAfterLast = Id(9),
    kBeforeFirst = Id(10),
    kIsBeforeFirst = Id(11),
};

// Position 0 means that the list lacks the name; it becomes kIdUnknown so that callers can go on
// to the base class.
int32_t FindIn(const char* list, const char* name, int32_t base) {
    const int32_t position = FindMemberName(list, name);
    return position ? base + position : kIdUnknown;
}

void JdbcAnswer(Executor& ex, const Val& value) {
    ex.Push(value);
    ex.ReturnFromCall();
}

// Takes over the caller's reference: value holds its own, so the one from new is given up here. An
// object the caller wants to keep must not be passed, which is why getResultSet sets its value
// itself.
void JdbcAnswerObject(Executor& ex, ValObj* object) {
    Val value;
    value.SetObject(object);
    object->Release();
    JdbcAnswer(ex, value);
}

void JdbcAnswerBool(Executor& ex, bool b) {
    Val value;
    value.SetBool(b);
    JdbcAnswer(ex, value);
}

// The SQL text of argument i: a string object, else 7002.
Text SqlArgument(const NativeArgs& args, uint32_t i) {
    if (args.Get(i).Tag() != kTagObject) ThrowError(kErrCannotCast);
    return Text(args.GetString(i));
}

// Table and column names are resolved during the parse, so an unknown name fails here and not at
// the run. If the parser throws, the unique_ptr frees the half-built query.
std::unique_ptr<SQLQuery> Compile(DataBase* database, const char* sql) {
    auto query = std::make_unique<SQLQuery>(database);
    SQLParser(sql, *query).ParseStatement();
    return query;
}

// The JDBC member list first, then the base script object's names.
int32_t FindJDBC(ValObj& self, const char* list, const char* name, bool create) {
    const int32_t id = FindIn(list, name, kJDBCMemberBase);
    // The qualified call bypasses virtual dispatch. A plain self.FindMember would enter the
    // override that called this function and recurse without end.
    return id != kIdUnknown ? id : self.ValObj::FindMember(name, create);
}

JDBCManagerObj* managerInstance = nullptr;  // the one "DriverManager", kept to the end

ValObj* MakeManager() { return JDBCManagerObj::Acquire(); }

ObjGlobal driverManagerGlobal("DriverManager", MakeManager);

}  // namespace

// Empty on purpose of linking: a reference to it makes a linker take this object file out of a
// static library, and with it driverManagerGlobal, whose constructor runs at start-up.
void LinkJDBCObjects() {}

// ---- DriverManager

JDBCManagerObj::JDBCManagerObj() = default;

// The reference from new stays with managerInstance and is never released, so callers giving back
// theirs cannot destroy the object.
JDBCManagerObj* JDBCManagerObj::Acquire() {
    if (!managerInstance) managerInstance = new JDBCManagerObj();
    managerInstance->AddRef();
    return managerInstance;
}

int32_t JDBCManagerObj::FindMember(const char* name, bool create) {
    const int32_t id = FindIn(kManagerMembers, name, kJDBCMemberBase);
    return id != kIdUnknown ? id : Vars::FindMember(name, create);
}

// The second way to look up a name, by key. It tests the native list first just as FindMember
// does; otherwise a script could create a variable that hides getConnection on one path and not on
// the other.
int32_t JDBCManagerObj::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    const int32_t id = FindIn(kManagerMembers, name, kJDBCMemberBase);
    return id != kIdUnknown ? id : Vars::FindVarName(key, name, create, hint);
}

// Reading getConnection without calling it gives a cleared value; its number is not one of a
// variable and must not reach Vars.
void JDBCManagerObj::GetMember(int32_t id, Val& out) {
    if (id == kGetConnection) {
        out.Clear();
        return;
    }
    Vars::GetMember(id, out);
}

void JDBCManagerObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kGetConnection) {
        Vars::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    Text url(args.Count() > 0 ? args.Get(0).ToString(&ex) : strdup(""));
    if (!url) ThrowError(652);
    // A URL with any text in it is answered with undefined, not with an error, so a script has to
    // test what it got.
    if (url.get()[0] != 0) {
        JdbcAnswer(ex, Val::Undefined());
        return;
    }
    JdbcAnswerObject(ex, new JDBC_TavrixConnection(ex.Context().database));
}

// ---- Connections

int32_t JDBCConnection::FindMember(const char* name, bool create) {
    return FindJDBC(*this, kConnectionMembers, name, create);
}

// The statements made later get this database pointer and no link to the connection, so they go on
// working after the script has dropped the connection.
JDBC_TavrixConnection::JDBC_TavrixConnection(DataBase* database)
    : JDBCConnection(JDBCConnectionClass.GetClass()), database(database) {}

void JDBC_TavrixConnection::CallMethod(int32_t id, Executor& ex) {
    if (id == kCreateStatement) {
        NativeArgs args(ex);
        JdbcAnswerObject(ex, new JDBCStatement(database));
        return;
    }
    if (id == kPrepareStatement) {
        NativeArgs args(ex);
        Text sql = SqlArgument(args, 0);
        // The constructor compiles the text, so a syntax error shows at prepareStatement and not
        // at execute.
        JdbcAnswerObject(ex, new JDBCPreparedStatement(database, sql.get()));
        return;
    }
    ValObj::CallMethod(id, ex);
}

// ---- Statements

JDBCStatement::~JDBCStatement() { ReleaseKept(); }

// The member is cleared before the release, so nothing that runs during the release can find the
// old pointer here. A second call does nothing.
void JDBCStatement::ReleaseKept() {
    if (!kept) return;
    JDBCResult* old = kept;
    kept = nullptr;
    old->Release();
}

int32_t JDBCStatement::FindMember(const char* name, bool create) {
    return FindJDBC(*this, kStatementMembers, name, create);
}

// Answers whether there are rows, and sets kept only then. The caller must have called ReleaseKept
// before, because kept is overwritten without releasing what it held.
bool JDBCStatement::RunQuery(SQLExecuter& executer, const SQLQuery& query) {
    // A query without operations (an empty text) has nothing to run.
    if (query.Count() == 0) return false;
    executer.Run();
    std::unique_ptr<SQLResult> result = executer.TakeResult();
    // One table without documents makes the whole answer false: with lists of 5 and 0 documents
    // the result is dropped and kept stays null.
    for (uint32_t i = 0; i < result->Count(); ++i) {
        const DocArray* documents = (*result)[i].documents.get();
        if (!documents || documents->Count() == 0) return false;
    }
    kept = new JDBCResult(std::move(result));
    return true;
}

// Compiles the text anew for each call and runs it without parameters. The query dies at the end,
// but the result may live on, since it shares the select list and does not point into the query.
bool JDBCStatement::Execute(NativeArgs& args) {
    Text sql = SqlArgument(args, 0);
    std::unique_ptr<SQLQuery> query = Compile(database, sql.get());
    ParamSet none;
    SQLOperatorExecuter executer(database, query.get(), &none);
    return RunQuery(executer, *query);
}

void JDBCStatement::CallMethod(int32_t id, Executor& ex) {
    switch (id) {
    case kExecute: {
        NativeArgs args(ex);
        // Released before the new text is compiled, so after a failed execute getResultSet answers
        // undefined and not the rows of an earlier query. A script that still holds the old result
        // keeps it through its own reference.
        ReleaseKept();
        JdbcAnswerBool(ex, Execute(args));
        return;
    }
    case kGetResultSet: {
        NativeArgs args(ex);
        if (!kept) {
            JdbcAnswer(ex, Val::Undefined());
            return;
        }
        // The statement keeps its reference and the script gets another. Calls between two
        // executes return the same object, so they share one row position.
        Val value;
        value.SetObject(kept);
        JdbcAnswer(ex, value);
        return;
    }
    case kShowQueryPlan: {
        NativeArgs args(ex);
        Text sql = SqlArgument(args, 0);
        // Compiled but not run, and the kept result is left alone. An error in the SQL is reported
        // before the stream argument is looked at.
        std::unique_ptr<SQLQuery> query = Compile(database, sql.get());
        auto* stream = args.Get(1).Tag() == kTagObject ? dynamic_cast<StreamObj*>(args.Get(1).Object()) : nullptr;
        if (!stream) ThrowError(kErrCannotCast);
        KString plan;
        WriteQueryPlan(*query, plan);
        ObjStream out(stream, ex);
        out.Write(plan.CStr(), plan.Length());
        JdbcAnswer(ex, Val::Undefined());
        return;
    }
    default: ValObj::CallMethod(id, ex);
    }
}

// The executer gets pointers to the query and the parameters. Members are initialised in the order
// of their declaration, so query has to be declared before executer.
JDBCPreparedStatement::JDBCPreparedStatement(DataBase* database, const char* sql)
    : JDBCStatement(database, JDBCPreparedStatementClass.GetClass()),
      query(Compile(database, sql)),
      executer(database, query.get(), &parameters) {}

int32_t JDBCPreparedStatement::FindMember(const char* name, bool create) {
    const int32_t id = FindIn(kPreparedMembers, name, kJDBCPreparedBase);
    return id != kIdUnknown ? id : JDBCStatement::FindMember(name, create);
}

// The executer points at parameters, so values set since the last run are used without compiling
// again. The argument is ignored.
bool JDBCPreparedStatement::Execute(NativeArgs&) { return RunQuery(executer, *query); }

void JDBCPreparedStatement::CallMethod(int32_t id, Executor& ex) {
    // Other numbers go to the base class before a NativeArgs is made here, as the base makes its
    // own for the same call.
    if (id < kClearParameters || id > kSetBigDecimal) {
        JDBCStatement::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    if (id == kClearParameters) {
        parameters.Clear();
        JdbcAnswer(ex, Val::Undefined());
        return;
    }
    if (args.Get(0).Tag() != kTagInt) ThrowError(kErrCannotCast);
    const int32_t number = args.Get(0).Int();
    const Val& value = args.Get(1);
    switch (id) {
    case kSetBoolean:
        if (value.Tag() != kTagBool) ThrowError(kErrCannotCast);
        parameters.Set(number, StackResult::Boolean(value.Int()));
        break;
    case kSetDate: {
        Text text(value.ToString(&ex));
        PackedDate date = 0;
        // A text that the parser rejects and one that gives the zero date end in the same cast
        // error.
        try {
            date = PackedDateFromMaskText(text.get());
        } catch (const Error&) {
            date = 0;
        }
        if (date == 0) ThrowError(kErrCannotCast);
        parameters.Set(number, StackResult::Date(date));
        break;
    }
    case kSetString: {
        Text text(value.ToString(&ex));
        parameters.Set(number, StackResult::String(text.get(), true));
        break;
    }
    // Reached by kSetBigDecimal alone: the range test and the cases above take the other numbers.
    default: {
        // Numbers as they are; a number or string object by its numeric value.
        double d = 0;
        if (value.Tag() == kTagInt)
            d = value.Int();
        else if (value.Tag() == kTagDouble)
            d = value.Double();
        else if (value.Tag() != kTagObject)
            ThrowError(kErrCannotCast);
        else if (!value.GetDouble(d)) {
            Text text(value.ToString(&ex));
            char* end = nullptr;
            d = strtod(text.get(), &end);
            // The whole text must be a number: "12.5" passes, while "12x" fails because end stops
            // at the x. The empty text needs its own test, since there end already points at the
            // closing zero.
            if (!text.get()[0] || !end || *end) ThrowError(kErrCannotCast);
        }
        parameters.Set(number, StackResult::Number(d));
        break;
    }
    }
    JdbcAnswer(ex, Val::Undefined());
}

// ---- Results

JDBCResult::JDBCResult(std::unique_ptr<SQLResult> result)
    : ValObj(JDBCResultClass.GetClass()), SQLResultScanner(std::move(result)) {}

int32_t JDBCResult::FindMember(const char* name, bool create) {
    return FindJDBC(*this, kResultMembers, name, create);
}

// Turns a column argument into an item number counted from 0. The subtraction is done in 64 bits
// so that the smallest int cannot overflow. A number may come out negative or too large, which the
// callers handle; an unknown name raises 600.
int64_t JDBCResult::Item(const Val& column, int32_t base) const {
    if (column.Tag() == kTagInt) return int64_t(column.Int()) - base;
    if (column.Tag() == kTagObject) {
        Text name(column.ToString(nullptr));
        const int32_t item = FindItem(name.get());
        if (item < 0) ThrowError(600);
        return item;
    }
    ThrowError(kErrCannotCast);
}

void JDBCResult::CallMethod(int32_t id, Executor& ex) {
    switch (id) {
    case kGetAsciiStream: {
        NativeArgs args(ex);
        // Numbers count from 0 here and from 1 in getString, so the first item is 0 here and 1
        // there.
        const int64_t item = Item(args.Get(0), 0);
        std::unique_ptr<VirtualText> text = item < 0 ? nullptr : GetColumnStream(uint32_t(item));
        if (!text) {
            JdbcAnswer(ex, Val::Undefined());
            return;
        }
        JdbcAnswerObject(ex, new SQLJSStream(std::move(text)));
        return;
    }
    case kGetString: {
        NativeArgs args(ex);
        const int64_t item = Item(args.Get(0), 1);
        KString text;
        // Column 0 gives item -1, which is not read, and the script gets an empty text.
        if (item >= 0) GetColumnText(uint32_t(item), text);
        Val value;
        value.SetString(text.CStr());
        JdbcAnswer(ex, value);
        return;
    }
    case kNext: {
        NativeArgs args(ex);
        JdbcAnswerBool(ex, Next());
        return;
    }
    case kPrev: {
        NativeArgs args(ex);
        JdbcAnswerBool(ex, Prev());
        return;
    }
    case kAfterLast:
    case kBeforeFirst: {
        NativeArgs args(ex);
        if (id == kAfterLast)
            AfterLast();
        else
            BeforeFirst();
        JdbcAnswer(ex, Val::Undefined());
        return;
    }
    case kIsAfterLast: {
        NativeArgs args(ex);
        JdbcAnswerBool(ex, IsAfterLast());
        return;
    }
    case kIsBeforeFirst: {
        NativeArgs args(ex);
        JdbcAnswerBool(ex, IsBeforeFirst());
        return;
    }
    default: ValObj::CallMethod(id, ex);
    }
}

// ---- SQLJSStream

SQLJSStream::SQLJSStream(std::unique_ptr<VirtualText> taken)
    : StreamObj(SQLJSStreamClass.GetClass()), text(std::move(taken)) {
    // Reading starts at the beginning wherever the text's position was left. The parameter has a
    // name of its own because it is empty after the move, and text here must mean the member.
    text->Seek(0);
}

SQLJSStream::~SQLJSStream() = default;

// A null buffer skips instead of reading: at position 90 of 100, a skip of 20 moves to 100 and
// returns 10. With a buffer, a return below n is allowed as well.
uint32_t SQLJSStream::ReadRaw(void* buffer, uint32_t n) {
    if (!buffer) {
        const uint32_t left = text->Size() - text->Tell();
        const uint32_t k = n < left ? n : left;
        text->Seek(text->Tell() + k);
        return k;
    }
    return text->Read(buffer, n, MustFill::No);
}
