// The ODBC driver manager, bound at run time by name (unixODBC's
// "libodbc.so.2", found the way the system finds shared libraries, not by
// the program-folder rule of our own modules). Callers take the entry
// points they need by name and call them with the ODBC 2 conventions
// declared here; length indicators are 64-bit.
//
// A library that cannot be loaded means ODBC is unavailable.
#pragma once

#include <cstdint>

namespace platform::odbc {

using Handle = void*;       // environment, connection or statement
using Return = int16_t;     // SQLRETURN
using Small = int16_t;      // SQLSMALLINT
using USmall = uint16_t;    // SQLUSMALLINT
using Integer = int32_t;    // SQLINTEGER
using Len = int64_t;        // SQLLEN
using ULen = uint64_t;      // SQLULEN
using Char = unsigned char; // SQLCHAR
using WChar = unsigned short;  // SQLWCHAR: one UTF-16 unit

constexpr Return kSuccess = 0;
constexpr Return kSuccessWithInfo = 1;
constexpr Return kNoData = 100;
constexpr Return kError = -1;
constexpr Return kInvalidHandle = -2;
constexpr Integer kNts = -3;  // the text ends with a zero
constexpr USmall kClose = 0, kDrop = 1, kUnbind = 2;  // SQLFreeStmt options
constexpr USmall kFetchNext = 1, kFetchFirst = 2;      // SQLDataSources directions
constexpr USmall kDriverNoPrompt = 0;
constexpr Len kNullData = -1, kNoTotal = -4;         // length indicators
constexpr Small kCChar = 1, kCULong = -18, kCDate = 9, kCTime = 10, kCTimestamp = 11, kCWChar = -8,
                kCSBigInt = -25, kCDouble = 8, kCBinary = -2;
constexpr Small kTypeChar = 1, kTypeNumeric = 2, kTypeDecimal = 3, kTypeInteger = 4, kTypeSmallInt = 5,
                kTypeFloat = 6, kTypeReal = 7, kTypeDouble = 8, kTypeDate = 9, kTypeTime = 10, kTypeTimestamp = 11,
                kTypeVarChar = 12, kTypeLongVarChar = -1, kTypeBinary = -2, kTypeVarBinary = -3,
                kTypeLongVarBinary = -4, kTypeBigInt = -5, kTypeTinyInt = -6, kTypeBit = -7, kTypeDateOf3 = 91,
                kTypeTimeOf3 = 92, kTypeTimestampOf3 = 93;

// The entry points, by the names the driver manager exports.
using AllocEnvFn = Return (*)(Handle* environment);
using AllocConnectFn = Return (*)(Handle environment, Handle* connection);
using AllocStmtFn = Return (*)(Handle connection, Handle* statement);
using FreeEnvFn = Return (*)(Handle environment);
using FreeConnectFn = Return (*)(Handle connection);
using FreeStmtFn = Return (*)(Handle statement, USmall option);
using DataSourcesFn = Return (*)(Handle environment, USmall direction, Char* name, Small nameMax, Small* nameLength,
                                 Char* description, Small descriptionMax, Small* descriptionLength);
using DriverConnectFn = Return (*)(Handle connection, void* window, Char* in, Small inLength, Char* out, Small outMax,
                                   Small* outLength, USmall completion);
using ExecDirectFn = Return (*)(Handle statement, Char* text, Integer length);
using NumResultColsFn = Return (*)(Handle statement, Small* count);
using DescribeColFn = Return (*)(Handle statement, USmall column, Char* name, Small nameMax, Small* nameLength,
                                 Small* type, ULen* size, Small* digits, Small* nullable);
using BindColFn = Return (*)(Handle statement, USmall column, Small cType, void* buffer, Len bufferLength,
                             Len* indicator);
using FetchFn = Return (*)(Handle statement);
using RowCountFn = Return (*)(Handle statement, Len* count);
using TablesFn = Return (*)(Handle statement, Char* catalog, Small catalogLength, Char* schema, Small schemaLength,
                            Char* table, Small tableLength, Char* type, Small typeLength);
using ErrorFn = Return (*)(Handle environment, Handle connection, Handle statement, Char* state, Integer* native,
                           Char* message, Small messageMax, Small* messageLength);
using GetDataFn = Return (*)(Handle statement, USmall column, Small cType, void* buffer, Len bufferLength,
                             Len* indicator);
// The wide forms: texts in UTF-16, lengths in units.
using DriverConnectWFn = Return (*)(Handle connection, void* window, WChar* in, Small inLength, WChar* out,
                                    Small outMax, Small* outLength, USmall completion);
using ExecDirectWFn = Return (*)(Handle statement, WChar* text, Integer length);
using DescribeColWFn = Return (*)(Handle statement, USmall column, WChar* name, Small nameMax, Small* nameLength,
                                  Small* type, ULen* size, Small* digits, Small* nullable);
using ErrorWFn = Return (*)(Handle environment, Handle connection, Handle statement, WChar* state, Integer* native,
                            WChar* message, Small messageMax, Small* messageLength);
using GetConnectOptionFn = Return (*)(Handle connection, USmall option, void* value);
using GetInfoFn = Return (*)(Handle connection, USmall type, void* value, Small valueMax, Small* valueLength);

// Held around a connect: the driver manager turns the wide texts of a
// driver that takes only narrow ones into the encoding of the caller's
// locale, chosen when the connection is made; this makes that UTF-8, the
// narrow encoding of drivers on this system, for the calling thread.
class NarrowTextsInUtf8 {
public:
    NarrowTextsInUtf8();
    ~NarrowTextsInUtf8();
    NarrowTextsInUtf8(const NarrowTextsInUtf8&) = delete;
    NarrowTextsInUtf8& operator=(const NarrowTextsInUtf8&) = delete;

private:
    void* utf8 = nullptr;      // locale_t
    void* previous = nullptr;  // locale_t
};

// Loads the driver manager; null when it cannot be loaded.
void* OpenDriverManager();
// The entry point of that name; null when the library lacks it.
void* EntryPoint(void* library, const char* name);
void CloseDriverManager(void* library);
// The library name OpenDriverManager loads (tests point it elsewhere);
// null restores "libodbc.so.2".
void SetDriverManagerName(const char* name);

}  // namespace platform::odbc
