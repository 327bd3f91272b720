// SQLErrorExeption and its kinds SQLSyntaxError and SQLEscapeError: an SQLSTATE text with a numeric code.
#include "SQLErrors.h"

#include <cstdio>

SQLErrorExeption::SQLErrorExeption(const char* state, int32_t errorCode) : code(errorCode) {
    snprintf(sqlstate, sizeof sqlstate, "%s", state ? state : "");
}

SQLSyntaxError::SQLSyntaxError(int32_t errorCode, int32_t at) : SQLErrorExeption("42000", errorCode), offset(at) {}

SQLEscapeError::SQLEscapeError(int32_t errorCode, const char* keyword) : SQLErrorExeption("22025", errorCode) {
    snprintf(escape, sizeof escape, "%s", keyword ? keyword : "");
}
