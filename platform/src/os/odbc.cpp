// The ODBC driver manager bound at run time by name ("libodbc.so.2"), and NarrowTextsInUtf8 for the drivers'
// narrow texts.
#include "platform/odbc.h"

#include <dlfcn.h>
#include <locale.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <type_traits>

namespace platform::odbc {

// Our declarations must be the driver manager's own.
static_assert(sizeof(Len) == sizeof(SQLLEN) && sizeof(ULen) == sizeof(SQLULEN));
// EntryPoint returns an untyped pointer that has to be cast to one of these types, where the
// compiler can't notice a wrong signature. Comparing each type with the system header's
// declaration turns such a mismatch into a build error.
static_assert(std::is_same_v<AllocEnvFn, decltype(&::SQLAllocEnv)>);
static_assert(std::is_same_v<AllocConnectFn, decltype(&::SQLAllocConnect)>);
static_assert(std::is_same_v<AllocStmtFn, decltype(&::SQLAllocStmt)>);
static_assert(std::is_same_v<FreeEnvFn, decltype(&::SQLFreeEnv)>);
static_assert(std::is_same_v<FreeConnectFn, decltype(&::SQLFreeConnect)>);
static_assert(std::is_same_v<FreeStmtFn, decltype(&::SQLFreeStmt)>);
static_assert(std::is_same_v<DataSourcesFn, decltype(&::SQLDataSources)>);
static_assert(std::is_same_v<DriverConnectFn, decltype(&::SQLDriverConnect)>);
static_assert(std::is_same_v<ExecDirectFn, decltype(&::SQLExecDirect)>);
static_assert(std::is_same_v<NumResultColsFn, decltype(&::SQLNumResultCols)>);
static_assert(std::is_same_v<DescribeColFn, decltype(&::SQLDescribeCol)>);
static_assert(std::is_same_v<BindColFn, decltype(&::SQLBindCol)>);
static_assert(std::is_same_v<FetchFn, decltype(&::SQLFetch)>);
static_assert(std::is_same_v<RowCountFn, decltype(&::SQLRowCount)>);
static_assert(std::is_same_v<TablesFn, decltype(&::SQLTables)>);
static_assert(std::is_same_v<ErrorFn, decltype(&::SQLError)>);
static_assert(std::is_same_v<GetConnectOptionFn, decltype(&::SQLGetConnectOption)>);
static_assert(std::is_same_v<GetInfoFn, decltype(&::SQLGetInfo)>);
static_assert(std::is_same_v<WChar, SQLWCHAR>);
static_assert(std::is_same_v<GetDataFn, decltype(&::SQLGetData)>);
static_assert(std::is_same_v<DriverConnectWFn, decltype(&::SQLDriverConnectW)>);
static_assert(std::is_same_v<ExecDirectWFn, decltype(&::SQLExecDirectW)>);
static_assert(std::is_same_v<DescribeColWFn, decltype(&::SQLDescribeColW)>);
static_assert(std::is_same_v<ErrorWFn, decltype(&::SQLErrorW)>);
// The constants are declared separately from the ODBC headers, so each is checked against the
// header's value here.
static_assert(kCWChar == SQL_C_WCHAR && kCSBigInt == SQL_C_SBIGINT && kCDouble == SQL_C_DOUBLE &&
              kCBinary == SQL_C_BINARY && kNullData == SQL_NULL_DATA && kNoTotal == SQL_NO_TOTAL &&
              kTypeLongVarChar == SQL_LONGVARCHAR && kTypeBigInt == SQL_BIGINT && kTypeBit == SQL_BIT &&
              kTypeLongVarBinary == SQL_LONGVARBINARY && kTypeTimestampOf3 == SQL_TYPE_TIMESTAMP);
static_assert(kNts == SQL_NTS && kNoData == SQL_NO_DATA && kUnbind == SQL_UNBIND && kCULong == SQL_C_ULONG &&
              kDriverNoPrompt == SQL_DRIVER_NOPROMPT && kFetchFirst == SQL_FETCH_FIRST);

namespace {
// A function-local static is created on first use, so the name is ready even for a call made while
// other globals are being initialised.
std::string& LibraryName() {
    static std::string name = "libodbc.so.2";
    return name;
}
}  // namespace

// Returns null when the library can't be loaded. RTLD_NODELETE keeps the code mapped after the
// last dlclose.
void* OpenDriverManager() {
    void* library = dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // Drivers load the manager's profile library for every connection and
    // let it go again; held here, it is loaded once.
    if (library) dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // The profile library's handle is dropped on purpose, so its reference is never given back.
    // Failing to load it doesn't fail the call.
    return library;
}

// A null library or an unknown name both give null, so the result of a failed open may be passed
// in directly.
void* EntryPoint(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void CloseDriverManager(void* library) {
    if (library) dlclose(library);
}

// uselocale switches the calling thread only, so the object must be destroyed on the thread that
// made it. Only LC_CTYPE is UTF-8; the other categories are those of the "C" locale meanwhile. If
// C.UTF-8 isn't available, the thread's locale stays as it was.
NarrowTextsInUtf8::NarrowTextsInUtf8() {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!made) return;
    utf8 = made;
    previous = uselocale(made);
}

// The old locale goes back before the new one is freed, since freeing a locale still in use is
// undefined. Nested objects must therefore end in reverse order.
NarrowTextsInUtf8::~NarrowTextsInUtf8() {
    if (!utf8) return;
    uselocale(static_cast<locale_t>(previous));
    freelocale(static_cast<locale_t>(utf8));
}

// Takes effect at the next OpenDriverManager; a library already open is not replaced. Null
// restores the default name.
void SetDriverManagerName(const char* name) { LibraryName() = name ? name : "libodbc.so.2"; }

}  // namespace platform::odbc
