// The exceptions through which every stage of the SQL engine reports SQL
// errors: {SQLSTATE text, numeric code}, thrown by value. Everything else the
// engine raises is an `Error`.
//
// Codes: syntax errors (SQLSTATE "42000") 1 bad date text in a date escape,
// 3 ")" missing after an expression, 4 a token that cannot start an operand
// (also a quoted text or escape over 255 characters), 5 ")" missing after
// function arguments, 6 no name or OID after a qualifier and ".", 7 a table
// name or alias given twice, 8 a qualifier naming no table, 9 a word that
// starts with a digit and is no number, 10 BETWEEN without AND, 11 AS in the
// select list without a name, 12 tokens left over in the select list, 13 no
// SELECT, 16 AS in FROM without a name, 17 ASCII or RTF over no text field;
// "42S02" 14 unknown table; "42S22" 15 unknown column; escape errors
// ("22025") 1 a malformed escape clause, 2 an escape keyword other than d.
#pragma once

#include <cstdint>

class SQLErrorExeption {
public:
    // sqlstate is copied (at most 255 characters).
    SQLErrorExeption(const char* sqlstate, int32_t code);

    char sqlstate[256];  // NUL-terminated SQLSTATE
    int32_t code;        // the engine's error code
};

class SQLSyntaxError : public SQLErrorExeption {
public:
    SQLSyntaxError(int32_t code, int32_t offset);

    int32_t offset;  // offset into the statement text the raising stage had at hand
};

class SQLEscapeError : public SQLErrorExeption {
public:
    // escape is copied (at most 255 characters).
    SQLEscapeError(int32_t code, const char* escape);

    char escape[256];  // keyword of the offending escape clause
};
