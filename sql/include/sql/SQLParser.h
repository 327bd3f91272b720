// The SQL parser: one SELECT statement into a compiled query, names resolved
// on the way, then rewritten into search conditions.
//
// Grammar (keywords in capitals; "=>" and "=<" are the greater-or-equal and
// less-or-equal operators):
//   SELECT [ALL | DISTINCT] (* | item {, item}) FROM ref {, ref}
//     [WHERE expression] [ORDER BY order {, order}]
//   item  = expression [AS name]
//   ref   = (name [AS alias] | "(" ref ")") [join]
//   join  = CROSS JOIN ref | [NATURAL] (INNER | UNION | (LEFT | RIGHT | FULL) [OUTER]) JOIN ref
//   order = (name | name . name | number) [ASC | DESC]
// The select list is read after FROM and WHERE, from its saved tokens, so
// that its names resolve against the tables. Tokens after a complete
// statement are ignored.
#pragma once

#include <cstdint>

#include "sql/SQLLexer.h"
#include "sql/SQLQuery.h"

// One expression (a WHERE condition or a select-list item) into a query.
class SQLConditionParser {
public:
    // Requires: lexer and query outlive the parser.
    SQLConditionParser(SQLLexer& lexer, SQLQuery& query) : lexer(lexer), query(query) {}

    // Errors: SQLSyntaxError 1, 3, 4, 5, 6, 10 at the offending token; the
    // name errors of SQLQuery; 617, 652.
    void ParseExpression();

private:
    void ParseTerm();
    void ParseFactor();
    void ParseComparison();
    void ParseSum();
    void ParseProduct();
    void ParsePrimary();
    void ParseDate(const char* text, int32_t offset);

    SQLLexer& lexer;
    SQLQuery& query;
    uint32_t depth = 0;  // nesting of parentheses and NOT, bounded to keep the stack
};

class SQLParser {
public:
    // Requires: query outlives the parser. The text is copied.
    SQLParser(const char* statement, SQLQuery& query) : lexer(statement), query(query) {}

    // Parses the statement into the query (an empty text leaves it empty) and
    // rewrites it. Errors: SQLSyntaxError (13 when the text does not begin
    // with SELECT, 11, 12, 16, and those of the expressions); the name errors;
    // 600 for a missing FROM, BY, JOIN or ")" in FROM or a bad ORDER BY item;
    // 617, 652.
    void ParseStatement();

private:
    void ParseSelect();
    void ParseFromList();
    void ParseTableReference();
    void ParseJoins();
    void ParseSelectList(SQLLexer& replay);
    void ParseOrderBy();

    SQLLexer lexer;
    SQLQuery& query;
    uint32_t depth = 0;  // nesting of table references
};

// Deepest nesting of parenthesised expressions, NOT and table references;
// deeper text is refused with SQLSyntaxError 4 rather than exhausting the stack.
constexpr uint32_t kMaxSQLNesting = 200;
